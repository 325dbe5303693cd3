#include "opdscreen.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "dataset/clientdataset.h"
#include "engine/delivery/writegate.h"

#include <QHash>

#include <exception>
#include <iterator>

namespace kgw {

namespace {

// The visit number stands in double quotes in the screening select; quotes and backslashes inside it are escaped
// (a NUL as \0) so that a visit number can never end the literal or the statement.
QString doubleQuoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    escaped.replace(QChar(0), QStringLiteral("\\0"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The line stands in the error pane without a time stamp.
void reportMissingColumn(PassHost &host, const QString &column)
{
    const QString line = QStringLiteral("Fields ") + column + QStringLiteral(" ในตาราง opdscreen ไม่มี ");
    host.logUnstamped(LogPane::Error, line);
}

} // namespace

QString OpdScreenColumn(qint64 screeningCode)
{
    // Indexed by code - 1; codes 11 and 12 feed no column.
    // clang-format off
    static const char *const columns[] = {
        "bun", "fbs", "creatinine", "cholesterol", "tc", "hdl", "ldl", "ast", "alt", "ua", nullptr, nullptr,
        "sodium", "chloride", "potassium", "tco2", "hba1c", "urine_albumin", "urine_creatinine", "macro_albumin",
        "micro_albumin", "hb", "upcr", "bicarb", "phosphate", "pth"};
    // clang-format on
    if (screeningCode < 1 || screeningCode > qint64(std::size(columns)) || !columns[screeningCode - 1])
        return QString();
    return QString::fromLatin1(columns[screeningCode - 1]);
}

void UpdateOpdScreens(PassHost &host, const QList<ScreeningOffer> &offers)
{
    QList<qint64> orders;
    for (const ScreeningOffer &offer : offers) {
        if (!orders.contains(offer.labOrderNumber))
            orders.append(offer.labOrderNumber);
    }
    for (const qint64 order : orders) {
        // A read that could not be made raises rather than counting as "no row": the value would be lost silently.
        ClientDataSet visit;
        visit.SetData(KovraGetDataSetOrRaise(QStringLiteral("select vn from lab_head where lab_order_number=") +
                                             QString::number(order)));
        if (!visit.Active() || visit.RecordCount() == 0)
            continue;

        // The links of all the order's items in one read; an item counts when exactly one link names it.
        QStringList codes;
        for (const ScreeningOffer &offer : offers) {
            if (offer.labOrderNumber == order)
                codes << QString::number(offer.labItemsCode);
        }
        ClientDataSet links;
        links.SetData(KovraGetDataSetOrRaise(QStringLiteral("select * from sys_lab_link where lab_items_code in (") +
                                             codes.join(QLatin1Char(',')) + QLatin1Char(')')));
        QHash<qint64, QList<qint64>> screeningCodes; // lab item -> the screening codes linked to it
        for (links.First(); !links.Eof(); links.Next())
            screeningCodes[links.FieldByName(QStringLiteral("lab_items_code")).AsInteger()].append(
                links.FieldByName(QStringLiteral("sys_lab_code_id")).AsInteger());
        QList<QPair<QString, QString>> values; // column, result text
        for (const ScreeningOffer &offer : offers) {
            if (offer.labOrderNumber != order)
                continue;
            const QList<qint64> linked = screeningCodes.value(offer.labItemsCode);
            if (linked.size() != 1)
                continue;
            const QString column = OpdScreenColumn(linked.first());
            if (!column.isEmpty())
                values.append({column, offer.result});
        }
        if (values.isEmpty())
            continue;

        visit.First();
        const QString vn = visit.FieldByName(QStringLiteral("vn")).AsString().trimmed();
        const QString sql = QStringLiteral("select * from opdscreen where vn=") + doubleQuoted(vn);
        ClientDataSet screen;
        screen.SetData(KovraGetDataSetOrRaise(sql));
        if (screen.RecordCount() == 0)
            continue;

        screen.First();
        for (const auto &[column, result] : values) {
            screen.Edit();
            try {
                screen.FieldByName(column).SetAsString(result);
                screen.Post();
            } catch (const std::exception &e) {
                screen.Cancel();
                reportMissingColumn(host, column);
                // The fixed line blames a missing column; a value the column cannot hold is named as what it is.
                if (screen.FindField(column))
                    host.logError(QStringLiteral(" Error : opdscreen.%1 of vn %2 keeps its value: %3")
                                      .arg(column, vn, messageOf(e)));
            }
        }
        SendChanges(
            screen, sql,
            {Database::Kovra, QStringLiteral("opdscreen"), QStringLiteral("lab_order"), QStringLiteral("opdscreen")});
    }
}

void UpdateOpdScreen(PassHost &host, qint64 LabOrderNumber, qint64 LabItemsCode, const QString &ResultText)
{
    UpdateOpdScreens(host, {{LabOrderNumber, LabItemsCode, ResultText}});
}

} // namespace kgw
