/*
 * Every export does its work inside the function handed to guardedExport along with the error
 * out-parameter, and returns the int that guardedExport gives back. Each one turns its C string
 * argument into text with textArgument, then runs the database work on the read or write session
 * of a section through withReadSession or withWriteSession. Results go back to the caller through
 * out-pointers or the chunk callback, and only after the session work has returned. Transactions
 * that span several calls are kept per section by beginHeldTransaction and endHeldTransaction.
 */
#include "connectorexports.h"

#include "config/error.h"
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
        // A null delta passes only when size is zero, which gives an empty packet; a null pointer
        // that claims bytes is refused before anything is read.
        if (!delta && size > 0)
            throw Error("Invalid data packet");
        const QByteArray packet(reinterpret_cast<const char *>(delta), static_cast<qsizetype>(size));
        const QString text = textArgument(sql);
        int applied = 0;
        withWriteSession(section, [&](MySqlSession &session) { applied = applyDelta(session, packet, text); });
        // The result pointer is optional: when it is null the count of applied rows is computed
        // and dropped.
        if (result)
            *result = applied;
    });
}

int getSerialNumber(const char *name, long long *value, KgwOut *error) noexcept
{
    return guardedExport(error, [&] {
        const QString text = textArgument(name);
        qint64 serial = 0;
        // Serial numbers always come from the Kovra section's write session, whatever section the
        // other exports are called with.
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
        // Packets go out while the rows arrive. A read is run again on a new session only while nothing was handed
        // over, so no packet is ever handed over twice.
        bool handedOver = false;
        const auto put = [&](const QByteArray &packet, quint64 total) {
            // The flag is set before the callback runs, so a packet the callback refuses, or one
            // dropped because chunks or put is null, still counts as handed over.
            handedOver = true;
            if (chunks && chunks->put &&
                chunks->put(chunks->ctx, packet.constData(), static_cast<size_t>(packet.size()),
                            static_cast<long long>(total)) != 0)
                throw Error("The reading was stopped by the caller");
        };
        withReadSession(section, [&](MySqlSession &session) {
            try {
                // A rowsPerChunk of zero or less becomes one row per chunk.
                streamSelectToPackets(session, text, qMax(1, rowsPerChunk), put);
            } catch (const MySqlError &e) {
                // After a packet has gone out, a lost connection is raised as SessionLost for this
                // section; any other error, or a loss before the first packet, is rethrown
                // unchanged.
                if (handedOver && isConnectionLoss(e.code()))
                    throw SessionLost(section, e.what());
                throw;
            }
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
            // Commit and rollback share one call and are told apart by the boolean.
            endHeldTransaction(section, action == KGW_TRANSACTION_COMMIT);
            return;
        }
        // Any other action value falls out of the switch to this error.
        throw Error("Unknown transaction action");
    });
}

} // namespace kgw::plugin
