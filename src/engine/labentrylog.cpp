/*
 * Writes the audit row of a result write-back into Kovra's lab_entry_log. WriteLabEntryLog reads
 * the lab order's lab_order rows from Kovra and from the gateway with the same query, then draws a
 * lab_log_number serial. It hands everything to WriteLabEntryRow, which appends and sends the new
 * row. A log number already present in the table is refused, unless the caller says that row was
 * its own earlier write.
 */
#include "labentrylog.h"

#include "connectors/bridge.h"
#include "dataset/clientdataset.h"
#include "writegate.h"

#include <QDateTime>

#include <stdexcept>

namespace kgw {

namespace {

// One text reads both images.
QString orderSql(qint64 labOrderNumber)
{
    // The same select runs against both databases, so the old and new images hold the same set of
    // columns for the same order.
    return QStringLiteral("select * from lab_order where lab_order_number=") + QString::number(labOrderNumber);
}

} // namespace

// Returns no image when Kovra has no lab_order row for the number, and WriteLabEntryRow then
// leaves old_delta unset.
std::optional<QString> ReadLabEntryOldImage(qint64 LabOrderNumber)
{
    ClientDataSet image;
    image.SetData(KovraGetDataSetOrRaise(orderSql(LabOrderNumber)));
    if (image.RecordCount() == 0)
        return std::nullopt;
    return image.XMLData();
}

// Gives the XML packet even when the gateway holds no row, so new_delta is always written.
QString ReadLabEntryNewImage(qint64 LabOrderNumber)
{
    ClientDataSet image;
    image.SetData(GatewayGetDataSetOrRaise(orderSql(LabOrderNumber)));
    return image.XMLData();
}

void WriteLabEntryRow(qint64 LabOrderNumber, qint64 logNumber, const std::optional<QString> &oldImage,
                      const QString &newImage, bool ownEarlierWrite)
{
    const QString logSql = QStringLiteral("select * from lab_entry_log where log_number=") + QString::number(logNumber);
    ClientDataSet log;
    log.SetData(KovraGetDataSetOrRaise(logSql));
    // When ownEarlierWrite is true, an existing row with this number ends the call quietly. When
    // it is false, the same row raises.
    if (log.RecordCount() > 0) {
        if (ownEarlierWrite)
            return;
        // An audit row is never overwritten: a serial that is already taken means the serial and the table disagree.
        throw std::runtime_error(
            QStringLiteral("lab_entry_log already holds log_number %1").arg(logNumber).toStdString());
    }

    log.Append();
    if (oldImage)
        log.FieldByName(QStringLiteral("old_delta")).SetAsString(*oldImage);
    log.FieldByName(QStringLiteral("new_delta")).SetAsString(newImage);
    log.FieldByName(QStringLiteral("lab_order_number")).SetAsInteger(LabOrderNumber);
    log.FieldByName(QStringLiteral("log_date_time")).SetAsDateTime(QDateTime::currentDateTime());
    log.FieldByName(QStringLiteral("log_number")).SetAsInteger(logNumber);
    log.Post();
    SendChanges(log, logSql,
                {Database::Kovra, QStringLiteral("lab_entry_log"), QStringLiteral("lab_order"),
                 QStringLiteral("lab_entry_log")});
}

void WriteLabEntryLog(qint64 LabOrderNumber)
{
    // Both images are read before the serial is drawn, so a read that raises consumes no
    // lab_log_number.
    const std::optional<QString> oldImage = ReadLabEntryOldImage(LabOrderNumber);
    const QString newImage = ReadLabEntryNewImage(LabOrderNumber);
    // A serial that cannot be drawn raises instead of giving a number.
    const qint64 logNumber = DrawSerial(QStringLiteral("lab_log_number"));
    // False here means any row already holding the fresh serial raises.
    WriteLabEntryRow(LabOrderNumber, logNumber, oldImage, newImage, false);
}

} // namespace kgw
