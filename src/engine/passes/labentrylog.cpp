#include "labentrylog.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "dataset/clientdataset.h"
#include "engine/delivery/eventreads.h"
#include "engine/delivery/writegate.h"

#include <QDateTime>

namespace kgw {

namespace {

// One text reads both images.
QString orderSql(qint64 labOrderNumber)
{
    return QStringLiteral("select * from lab_order where lab_order_number=") + QString::number(labOrderNumber);
}

QString logSql(qint64 logNumber)
{
    return QStringLiteral("select * from lab_entry_log where log_number=") + QString::number(logNumber);
}

} // namespace

std::optional<QString> ReadLabEntryOldImage(qint64 LabOrderNumber)
{
    ClientDataSet image;
    image.SetData(ReadKovraRows(orderSql(LabOrderNumber)));
    if (image.RecordCount() == 0)
        return std::nullopt;
    return image.XMLData();
}

QString ReadLabEntryNewImage(qint64 LabOrderNumber)
{
    ClientDataSet image;
    image.SetData(ReadGatewayRows(orderSql(LabOrderNumber)));
    return image.XMLData();
}

void WriteLabEntryRow(qint64 LabOrderNumber, qint64 logNumber, const std::optional<QString> &oldImage,
                      const QString &newImage)
{
    const QString sql = logSql(logNumber);
    ClientDataSet log;
    log.SetData(KovraGetDataSetOrRaise(sql));
    // An audit row is never overwritten: a serial that is already taken means the serial and the table disagree.
    if (log.RecordCount() > 0)
        throw Error(QStringLiteral("lab_entry_log already holds log_number %1").arg(logNumber));

    log.Append();
    if (oldImage)
        log.FieldByName(QStringLiteral("old_delta")).SetAsString(*oldImage);
    log.FieldByName(QStringLiteral("new_delta")).SetAsString(newImage);
    log.FieldByName(QStringLiteral("lab_order_number")).SetAsInteger(LabOrderNumber);
    // To the second, as the column keeps it: a value the column would have to round is refused on the way.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    log.FieldByName(QStringLiteral("log_date_time")).SetAsDateTime(now);
    log.FieldByName(QStringLiteral("log_number")).SetAsInteger(logNumber);
    log.Post();
    SendChanges(log, sql,
                {Database::Kovra, QStringLiteral("lab_entry_log"), QStringLiteral("lab_order"),
                 QStringLiteral("lab_entry_log")});
}

bool HoldsLabEntryRow(qint64 LabOrderNumber, qint64 logNumber, const QString &newImage)
{
    ClientDataSet log;
    log.SetData(KovraGetDataSetOrRaise(logSql(logNumber)));
    if (log.RecordCount() == 0)
        return false;
    log.First();
    return log.FieldByName(QStringLiteral("lab_order_number")).AsInteger() == LabOrderNumber &&
           log.FieldByName(QStringLiteral("new_delta")).AsString() == newImage;
}

void WriteLabEntryLog(qint64 LabOrderNumber)
{
    const std::optional<QString> oldImage = ReadLabEntryOldImage(LabOrderNumber);
    const QString newImage = ReadLabEntryNewImage(LabOrderNumber);
    // A serial that cannot be drawn raises instead of giving a number.
    const qint64 logNumber = DrawSerial(QStringLiteral("lab_log_number"));
    WriteLabEntryRow(LabOrderNumber, logNumber, oldImage, newImage);
}

} // namespace kgw
