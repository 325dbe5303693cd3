/*
 * Turns calls into the connector libraries' C exports into C++ calls. Each call builds a
 * ConnectorCall for one ConnectorExport and checks skipReason before touching the export. It then
 * calls the export through function<Fn>, with OutBuffer objects receiving its outputs. After the
 * call, skippedBy checks whether the status and error text mean a skip, and checkExportStatus
 * handles the remaining status. A skip returns an empty result in the plain variants; it goes to
 * raiseSkip in the OrRaise variants, and to ConnectorSkipped in the delta and serial calls. In the
 * packet read, exceptions from the caller's receiver are held across the C boundary and rethrown
 * after the export returns.
 */
#include "connectors/bridge.h"

#include "connectors/connector_abi.h"
#include "connectors/connectorcall.h"
#include "connectors/kgwoutbuffer.h"
#include "dataset/clientdataset.h"

#include <exception>

namespace kgw {

namespace {

// Each entry gives the library, the export in it, and the database it is counted against. The
// lab-order exports of LISEncryptionUtilsLIB count as Kovra.
const ConnectorExport kovraGetDataSet{"kovracon", "Kovra_gwGetDataSet", ConnectorDatabase::Kovra};
const ConnectorExport kovraUpdateDelta{"kovracon", "Kovra_gwUpdateDelta", ConnectorDatabase::Kovra};
const ConnectorExport kovraGetSerialNumber{"kovracon", "Kovra_gwGetSerialNumber", ConnectorDatabase::Kovra};
const ConnectorExport gatewayGetDataSet{"extcon", "Kovra_extGetDataSet", ConnectorDatabase::Gateway};
const ConnectorExport gatewayUpdateDelta{"extcon", "Kovra_extUpdateDelta", ConnectorDatabase::Gateway};
const ConnectorExport getLabOrderNumber{"LISEncryptionUtilsLIB", "Kovra_gwGetLabOrderNumber", ConnectorDatabase::Kovra};
const ConnectorExport getLabOrderType{"LISEncryptionUtilsLIB", "Kovra_gwGetLabOrderType", ConnectorDatabase::Kovra};
const ConnectorExport kovraGetDataSetChunks{"kovracon", "Kovra_gwGetDataSetChunks", ConnectorDatabase::Kovra};
const ConnectorExport kovraTransaction{"kovracon", "Kovra_gwTransaction", ConnectorDatabase::Kovra};
const ConnectorExport gatewayTransaction{"extcon", "Kovra_extTransaction", ConnectorDatabase::Gateway};

// The libraries take C strings: a NUL inside the text would end the statement early, so it never gets that far.
QByteArray sqlText(const QString &sql)
{
    if (sql.contains(QChar(0)))
        throw Error(QStringLiteral("The SQL text holds a NUL character and is not sent: %1").arg(sql.left(200)));
    // Callers keep the result in a local so that its constData stays valid for the whole export
    // call.
    return sql.toUtf8();
}

QByteArray getDataSet(const ConnectorExport &target, const QString &sql, bool raiseOnSkip)
{
    // The text is checked before the skip test, so a NUL throws even when the export would be
    // skipped.
    const QByteArray text = sqlText(sql);
    ConnectorCall call(target);
    if (call.skipReason()) {
        if (raiseOnSkip)
            call.raiseSkip();
        return {};
    }
    OutBuffer packet, error;
    const int status = call.function<KgwGetDataSetFn>()(packet.out(), text.constData(), error.out());
    // The export itself can report a skip through its status and error text, so this is checked
    // before the status is taken as a failure.
    if (call.skippedBy(status, error.text())) {
        if (raiseOnSkip)
            call.raiseSkip();
        return {};
    }
    checkExportStatus(status, error.text(), target.exportName);
    return packet.bytes();
}

int updateDelta(const ConnectorExport &target, const QByteArray &delta, const QString &sql)
{
    const QByteArray text = sqlText(sql);
    ConnectorCall call(target);
    // A skip before the call always throws here, because a caller must not take an unwritten delta
    // as written.
    if (call.skipReason())
        throw ConnectorSkipped(*call.skipReason(), call.skipSource(),
                               QStringLiteral("The changes were not written: %1").arg(call.skipMessage()));
    OutBuffer error;
    int applied = 0;
    const int status =
        call.function<KgwUpdateDeltaFn>()(reinterpret_cast<const unsigned char *>(delta.constData()),
                                          static_cast<size_t>(delta.size()), text.constData(), &applied, error.out());
    if (call.skippedBy(status, error.text()))
        throw ConnectorSkipped(*call.skipReason(), call.skipSource(),
                               *call.skipReason() == SkipReason::DatabaseUnreachable
                                   ? QStringLiteral("Whether the changes were written is not "
                                                    "known: %1")
                                         .arg(call.skipMessage())
                                   : QStringLiteral("The changes were not written: %1").arg(call.skipMessage()));
    checkExportStatus(status, error.text(), target.exportName);
    // This is the count the export wrote through its out parameter.
    return applied;
}

// Both lab-order exports take the same arguments (text, track id, hospital code, answer and
// error), so one body serves both function types.
template <typename Fn>
QString labOrderText(const ConnectorExport &target, const QString &text, int trackId, const QString &hospitalCode,
                     bool raiseOnSkip)
{
    ConnectorCall call(target);
    if (call.skipReason()) {
        if (raiseOnSkip)
            call.raiseSkip();
        return {};
    }
    OutBuffer answer, error;
    // The toUtf8 temporaries live until the end of the full expression, which includes the call.
    const int status = call.function<Fn>()(text.toUtf8().constData(), trackId, hospitalCode.toUtf8().constData(),
                                           answer.out(), error.out());
    if (call.skippedBy(status, error.text())) {
        if (raiseOnSkip)
            call.raiseSkip();
        return {};
    }
    checkExportStatus(status, error.text(), target.exportName);
    return answer.text();
}

// One call of a transaction export; false when the library has none.
bool transactionCall(const ConnectorExport &target, int action)
{
    ConnectorCall call(target);
    // A library without the export is not an error; false lets the caller go on without a
    // transaction.
    if (call.skipReason() == SkipReason::ExportMissing)
        return false;
    if (call.skipReason())
        call.raiseSkip();
    OutBuffer error;
    const int status = call.function<KgwTransactionFn>()(action, error.out());
    if (call.skippedBy(status, error.text()))
        call.raiseSkip();
    checkExportStatus(status, error.text(), target.exportName);
    return true;
}

} // namespace

QByteArray KovraGetDataSet(const QString &sql)
{
    return getDataSet(kovraGetDataSet, sql, false);
}

QByteArray GatewayGetDataSet(const QString &sql)
{
    return getDataSet(gatewayGetDataSet, sql, false);
}

QByteArray KovraGetDataSetOrRaise(const QString &sql)
{
    return getDataSet(kovraGetDataSet, sql, true);
}

QByteArray GatewayGetDataSetOrRaise(const QString &sql)
{
    return getDataSet(gatewayGetDataSet, sql, true);
}

int KovraUpdateDelta(const QByteArray &delta, const QString &sql)
{
    return updateDelta(kovraUpdateDelta, delta, sql);
}

int GatewayUpdateDelta(const QByteArray &delta, const QString &sql)
{
    return updateDelta(gatewayUpdateDelta, delta, sql);
}

qint64 KovraGetSerialNumber(const QString &name)
{
    ConnectorCall call(kovraGetSerialNumber);
    if (call.skipReason())
        throw ConnectorSkipped(*call.skipReason(), call.skipSource(),
                               QStringLiteral("Serial '%1' could not be drawn: %2").arg(name, call.skipMessage()));
    OutBuffer error;
    long long value = 0;
    const int status = call.function<KgwGetSerialNumberFn>()(name.toUtf8().constData(), &value, error.out());
    if (call.skippedBy(status, error.text()))
        throw ConnectorSkipped(*call.skipReason(), call.skipSource(),
                               QStringLiteral("Serial '%1' could not be drawn: %2").arg(name, call.skipMessage()));
    checkExportStatus(status, error.text(), kovraGetSerialNumber.exportName);
    return value;
}

QString GetLabOrderNumber(const QString &orderNumber, int trackId, const QString &hospitalCode)
{
    return labOrderText<KgwGetLabOrderNumberFn>(getLabOrderNumber, orderNumber, trackId, hospitalCode, false);
}

QString GetLabOrderNumberOrRaise(const QString &orderNumber, int trackId, const QString &hospitalCode)
{
    return labOrderText<KgwGetLabOrderNumberFn>(getLabOrderNumber, orderNumber, trackId, hospitalCode, true);
}

QString GetLabOrderType(const QString &trackType, int trackId, const QString &hospitalCode)
{
    return labOrderText<KgwGetLabOrderTypeFn>(getLabOrderType, trackType, trackId, hospitalCode, false);
}

QString GetLabOrderTypeOrRaise(const QString &trackType, int trackId, const QString &hospitalCode)
{
    return labOrderText<KgwGetLabOrderTypeFn>(getLabOrderType, trackType, trackId, hospitalCode, true);
}

void KovraGetDataSetInPackets(const QString &sql, int rowsPerPacket,
                              const std::function<bool(const QByteArray &packet, qint64 total)> &packet)
{
    const QByteArray text = sqlText(sql);
    ConnectorCall call(kovraGetDataSetChunks);
    if (call.skipReason() == SkipReason::ExportMissing) {
        // Fallback: the whole result is read at once (a skip here raises), counted through
        // ClientDataSet and handed over as a single packet whose total is its own record count;
        // the receiver's return value is not looked at.
        const QByteArray whole = KovraGetDataSetOrRaise(sql);
        ClientDataSet counted;
        counted.SetData(whole);
        packet(whole, counted.RecordCount());
        return;
    }
    if (call.skipReason())
        call.raiseSkip();

    // Nothing may be thrown through the library: the receiver's error waits here until the export has returned.
    struct Receiver {
        const std::function<bool(const QByteArray &, qint64)> &packet;
        std::exception_ptr error;
        bool enough = false;
    } receiver{packet, nullptr};
    // The lambda captures nothing, so it converts to the plain function pointer the C struct
    // needs; it returns 0 to go on and 1 to stop.
    KgwChunks chunks{[](void *ctx, const char *bytes, size_t size, long long total) -> int {
                         auto *to = static_cast<Receiver *>(ctx);
                         try {
                             if (to->packet(QByteArray(bytes, static_cast<qsizetype>(size)), total))
                                 return 0;
                             to->enough = true;
                             return 1;
                         } catch (...) { // the C boundary: whatever the receiver threw waits for the export's return
                             to->error = std::current_exception();
                             return 1;
                         }
                     },
                     &receiver};
    OutBuffer error;
    const int status = call.function<KgwGetDataSetChunksFn>()(&chunks, text.constData(), rowsPerPacket, error.out());
    // The receiver's own exception takes precedence over whatever status the export returned after
    // being stopped.
    if (receiver.error)
        std::rethrow_exception(receiver.error);
    if (receiver.enough)
        return; // the library's complaint that the reading was stopped is the answer to this very request
    if (call.skippedBy(status, error.text()))
        call.raiseSkip();
    checkExportStatus(status, error.text(), kovraGetDataSetChunks.exportName);
}

bool KovraBeginTransaction()
{
    return transactionCall(kovraTransaction, KGW_TRANSACTION_BEGIN);
}

void KovraEndTransaction(bool commit)
{
    // With no transaction export this does nothing, as transactionCall returns false without
    // calling.
    transactionCall(kovraTransaction, commit ? KGW_TRANSACTION_COMMIT : KGW_TRANSACTION_ROLLBACK);
}

bool GatewayBeginTransaction()
{
    return transactionCall(gatewayTransaction, KGW_TRANSACTION_BEGIN);
}

void GatewayEndTransaction(bool commit)
{
    transactionCall(gatewayTransaction, commit ? KGW_TRANSACTION_COMMIT : KGW_TRANSACTION_ROLLBACK);
}

} // namespace kgw
