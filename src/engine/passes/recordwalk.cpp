/*
 * Reports what happens to records in both engines. logRecordError builds the error line and notes
 * the skip on the source row. recordFailed counts the failure, writes the line and drops the
 * receiving row being written. recordWalked steps the progress bar and record panel after each
 * record.
 */
#include "recordwalk.h"

#include "config/error.h"
#include "engine/delivery/writegate.h"

namespace kgw {

void logRecordError(PassHost &host, qint64 position, const RecordContext &context, const std::exception &error,
                    ClientDataSet &sourceRows)
{
    QString line = QStringLiteral(" Error (") + QString::number(position) + QStringLiteral(") : ");
    QString where = context.table.trimmed();
    // Only a RecordError with a column adds one, e.g. lab_order and result give lab_order.result.
    // A column without a table stands alone.
    if (const auto *record = dynamic_cast<const RecordError *>(&error); record && !record->column().isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(".")) + record->column();
    if (!where.isEmpty())
        line += where + QStringLiteral(": ");
    line += messageOf(error);
    // The note takes the text after " : ", so it holds the place and the message but not the
    // position. The row label is added after it, so it is left out too.
    NoteSkippedRecord(sourceRows, line.mid(line.indexOf(QStringLiteral(" : ")) + 3));
    if (!context.row.isEmpty())
        line += QStringLiteral(" (") + context.row + QLatin1Char(')');
    host.logError(line);
}

void recordFailed(PassHost &host, qint64 position, const RecordContext &context, const std::exception &error,
                  ClientDataSet &sourceRows, ClientDataSet &receivingRows, RecordOutcome &outcome)
{
    ++outcome.failed;
    logRecordError(host, position, context, error, sourceRows);
    // Cancel is called only while the row is being edited or inserted. A Cancel that raises is
    // swallowed.
    try {
        if (receivingRows.State() == DataSetState::Edit || receivingRows.State() == DataSetState::Insert)
            receivingRows.Cancel();
    } catch (const std::exception &) {
        // The record's own error is the one reported.
    }
}

void recordWalked(PassHost &host, qint64 done, qint64 total)
{
    host.stepProgress();
    if (host.showsRecordInfo())
        host.setRecordInfo(QStringLiteral("  ") + formatCount(done) + QStringLiteral(" / ") + formatCount(total) +
                           QStringLiteral(" records"));
}

} // namespace kgw
