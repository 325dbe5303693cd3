#include "labentrylog.h"

#include "connectors/bridge.h"
#include "dataset/clientdataset.h"

#include <QDateTime>

#include <stdexcept>

namespace kgw {

void WriteLabEntryLog(qint64 LabOrderNumber)
{
    // One text reads both images.
    const QString orderSql =
        QStringLiteral("select * from lab_order where lab_order_number=") + QString::number(LabOrderNumber);
    ClientDataSet oldImage;
    oldImage.SetData(KovraGetDataSetOrRaise(orderSql));
    ClientDataSet newImage;
    newImage.SetData(GatewayGetDataSetOrRaise(orderSql));

    // Drawn on every call; a serial that cannot be drawn raises instead of giving a number.
    const qint64 logNumber = KovraGetSerialNumber(QStringLiteral("lab_log_number"));
    const QString logSql = QStringLiteral("select * from lab_entry_log where log_number=") + QString::number(logNumber);
    ClientDataSet log;
    log.SetData(KovraGetDataSetOrRaise(logSql));
    // An audit row is never overwritten: a serial that is already taken means the serial and the table disagree.
    if (log.RecordCount() > 0)
        throw std::runtime_error(
            QStringLiteral("lab_entry_log already holds log_number %1").arg(logNumber).toStdString());

    log.Append();
    if (oldImage.RecordCount() > 0)
        log.FieldByName(QStringLiteral("old_delta")).SetAsString(oldImage.XMLData());
    log.FieldByName(QStringLiteral("new_delta")).SetAsString(newImage.XMLData());
    log.FieldByName(QStringLiteral("lab_order_number")).SetAsInteger(LabOrderNumber);
    log.FieldByName(QStringLiteral("log_date_time")).SetAsDateTime(QDateTime::currentDateTime());
    log.FieldByName(QStringLiteral("log_number")).SetAsInteger(logNumber);
    log.Post();
    if (log.ChangeCount() > 0)
        KovraUpdateDelta(log.Delta(), logSql);
}

} // namespace kgw
