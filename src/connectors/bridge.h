#pragma once

// The seven bridge operations. Each loads its connector library (program folder first), runs the connection test of
// its database, calls the export when all went well, and unloads the library again; nothing survives a call.
// A skipped call (library or export missing, connection test failed) yields an empty result silently: an empty
// QByteArray (SetData on it raises "Invalid data packet"), an empty text, or nothing. KovraGetSerialNumber is the
// exception: a skipped serial raises, because a serial that was never drawn must not be stored as one.
// An error inside an export is thrown as std::runtime_error carrying the export's message.

#include <QByteArray>
#include <QString>

namespace kgw {

QByteArray KovraGetDataSet(const QString &sql);
int KovraUpdateDelta(const QByteArray &delta, const QString &sql);
qint64 KovraGetSerialNumber(const QString &name);
QByteArray GatewayGetDataSet(const QString &sql);
int GatewayUpdateDelta(const QByteArray &delta, const QString &sql);
QString GetLabOrderNumber(const QString &orderNumber, int trackId, const QString &hospitalCode);
QString GetLabOrderType(const QString &trackType, int trackId, const QString &hospitalCode);

} // namespace kgw
