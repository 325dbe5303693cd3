#pragma once

// The seven bridge operations. Each calls its export in the connector library (program folder first), which is loaded
// by the first call and kept until the process ends; the library keeps a session to its database from one call to
// the next and finds out during the call whether that database answers (a quick check in place of a connection test
// before every call).
// A skipped call (library or export missing, database not answering) yields an empty result silently: an empty
// QByteArray (SetData on it raises "Invalid data packet") or an empty text. Writes are the exception: a skipped
// KovraGetSerialNumber raises, because a serial that was never drawn must not be stored as one, and so does a skipped
// KovraUpdateDelta / GatewayUpdateDelta, because a pass that went on would mark as done an event whose rows were never
// written. Both raise ConnectorSkipped.
// An error inside an export is thrown as kgw::Error carrying the export's message. An SQL text holding a NUL
// character raises before any call: it would reach the library cut short at the NUL.

#include "config/error.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kgw {

QByteArray KovraGetDataSet(const QString &sql);
int KovraUpdateDelta(const QByteArray &delta, const QString &sql);
qint64 KovraGetSerialNumber(const QString &name);
QByteArray GatewayGetDataSet(const QString &sql);
int GatewayUpdateDelta(const QByteArray &delta, const QString &sql);
QString GetLabOrderNumber(const QString &orderNumber, int trackId, const QString &hospitalCode);
QString GetLabOrderType(const QString &trackType, int trackId, const QString &hospitalCode);

// Why a connector call was not made, or not made whole.
// ConnectionTestFailed: no session to the database could be had before the call began (the settings could not be
// read, or the server refused or did not answer); nothing was done.
// DatabaseUnreachable: the database stopped answering during the call; for a write, whether it was applied is then
// unknown.
enum class SkipReason { LibraryNotLoaded, ExportMissing, ConnectionTestFailed, DatabaseUnreachable };

// Raised instead of an empty result where a skip must be told apart: by the serial and the two updates always, and by
// the ...OrRaise selects below. The message names the library, the export or the database concerned; source() is the
// library file or the database ("Kovra", "gateway").
class ConnectorSkipped : public Outage {
public:
    ConnectorSkipped(SkipReason reason, const QString &source, const QString &message)
        : Outage(source, message), m_reason(reason)
    {}
    SkipReason reason() const { return m_reason; }

private:
    SkipReason m_reason;
};

// The calls for callers that report a skip instead of taking it as "no packet" or "no answer" (the passes,
// kovragw-ctl): a skip raises ConnectorSkipped naming the library or the database and why.
QByteArray KovraGetDataSetOrRaise(const QString &sql);
QByteArray GatewayGetDataSetOrRaise(const QString &sql);
QString GetLabOrderNumberOrRaise(const QString &orderNumber, int trackId, const QString &hospitalCode);
QString GetLabOrderTypeOrRaise(const QString &trackType, int trackId, const QString &hospitalCode);

// For a copy of a whole table, which is never held whole: the rows of a select handed to `packet` in packets of at
// most `rowsPerPacket` rows, in order, each with the result's row count (a result without rows makes one packet with
// its fields). `packet` answers whether to read on: false ends the reading quietly. A library without the packet
// export is read with its plain select and makes one packet. A skip raises ConnectorSkipped as the ...OrRaise selects
// do; what `packet` throws ends the reading and reaches the caller.
void KovraGetDataSetInPackets(const QString &sql, int rowsPerPacket,
                              const std::function<bool(const QByteArray &packet, qint64 total)> &packet);

// The writes to one database made on this thread between Begin and End go in one transaction of its library's
// session, so an event's rows (or a table copied in packets) are written whole or not at all. Begin is false for a
// library that cannot hold one (its writes then stand each on its own), and End does nothing after such a Begin. A
// session lost meanwhile takes the transaction with it: the calls until End raise ConnectorSkipped
// (DatabaseUnreachable), and so does a commit whose outcome is not known.
bool KovraBeginTransaction();
void KovraEndTransaction(bool commit);
bool GatewayBeginTransaction();
void GatewayEndTransaction(bool commit);

} // namespace kgw
