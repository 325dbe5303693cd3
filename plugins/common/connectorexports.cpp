#include "connectorexports.h"

#include "deltaapply.h"
#include "exportguard.h"
#include "mysqlsession.h"
#include "resultpacket.h"
#include "serials.h"

namespace kgw::plugin {

int getDataSet(ConfigSection section, KgwOut *packet, const char *sql, KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        MySqlSession session(ReadConnectionSettings(section));
        writeOut(packet, selectToPacket(session, textArgument(sql)));
    });
}

int updateDelta(ConfigSection section, const unsigned char *delta, size_t size, const char *sql, int *result,
                KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        if (!delta && size > 0)
            throw std::runtime_error("Invalid data packet");
        const QByteArray packet(reinterpret_cast<const char *>(delta), static_cast<qsizetype>(size));
        MySqlSession session(ReadConnectionSettings(section));
        const int applied = applyDelta(session, packet, textArgument(sql));
        if (result)
            *result = applied;
    });
}

int getSerialNumber(const char *name, long long *value, KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        MySqlSession session(ReadConnectionSettings(ConfigSection::Kovra));
        const qint64 serial = drawSerial(session, textArgument(name));
        if (value)
            *value = serial;
    });
}

} // namespace kgw::plugin
