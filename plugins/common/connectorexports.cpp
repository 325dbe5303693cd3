#include "connectorexports.h"

#include "deltaapply.h"
#include "exportguard.h"
#include "mysqlsession.h"
#include "resultpacket.h"
#include "serials.h"
#include "threadsessions.h"

namespace kgw::plugin {

int getDataSet(ConfigSection section, KgwOut *packet, const char *sql, KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        const QString text = textArgument(sql);
        QByteArray bytes;
        withReadSession(section, [&](MySqlSession &session) { bytes = selectToPacket(session, text); });
        writeOut(packet, bytes);
    });
}

int updateDelta(ConfigSection section, const unsigned char *delta, size_t size, const char *sql, int *result,
                KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        if (!delta && size > 0)
            throw std::runtime_error("Invalid data packet");
        const QByteArray packet(reinterpret_cast<const char *>(delta), static_cast<qsizetype>(size));
        const QString text = textArgument(sql);
        int applied = 0;
        withWriteSession(section, [&](MySqlSession &session) { applied = applyDelta(session, packet, text); });
        if (result)
            *result = applied;
    });
}

int getSerialNumber(const char *name, long long *value, KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        const QString text = textArgument(name);
        qint64 serial = 0;
        withWriteSession(ConfigSection::Kovra, [&](MySqlSession &session) { serial = drawSerial(session, text); });
        if (value)
            *value = serial;
    });
}

} // namespace kgw::plugin
