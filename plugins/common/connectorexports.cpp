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

int getDataSetChunks(ConfigSection section, KgwChunks *chunks, const char *sql, int rowsPerChunk,
                     KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        const QString text = textArgument(sql);
        // The whole result is in the client library's hands before the first packet goes out, so a read that is run
        // again on a new session never hands over a packet twice.
        withReadSession(section, [&](MySqlSession &session) {
            selectToPackets(session, text, qMax(1, rowsPerChunk), [&](const QByteArray &packet, quint64 total) {
                if (chunks && chunks->put &&
                    chunks->put(chunks->ctx, packet.constData(), static_cast<size_t>(packet.size()),
                                static_cast<long long>(total)) != 0)
                    throw std::runtime_error("The reading was stopped by the caller");
            });
        });
    });
}

int transaction(ConfigSection section, int action, KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        switch (action) {
        case KGW_TRANSACTION_BEGIN:
            beginHeldTransaction(section);
            return;
        case KGW_TRANSACTION_COMMIT:
        case KGW_TRANSACTION_ROLLBACK:
            endHeldTransaction(section, action == KGW_TRANSACTION_COMMIT);
            return;
        }
        throw std::runtime_error("Unknown transaction action");
    });
}

} // namespace kgw::plugin
