#include "opdscreen.h"

#include "config/error.h"
#include "connectors/bridge.h"
#include "dataset/clientdataset.h"
#include "engine/delivery/writegate.h"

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

// The select that reads, and names for its change, the screening row of visit `vn`.
QString screeningRowSql(const QString &vn)
{
    return QStringLiteral("select * from opdscreen where vn=") + doubleQuoted(vn);
}

// The line stands in the error pane without a time stamp.
void reportMissingColumn(PassHost &host, const QString &column)
{
    const QString line = QStringLiteral("Fields ") + column + QStringLiteral(" ในตาราง opdscreen ไม่มี ");
    host.logUnstamped(LogPane::Error, line);
}

// The screening row of the lab order's visit, found through lab_head in the same read; false when the order has no
// visit or the visit no screening row. Where the two vn columns cannot be compared in one statement (collations that
// the server will not mix), the visit is read first and its row after it. A read that could not be made raises
// rather than counting as "no row": the value would be lost silently.
bool readScreeningRow(qint64 order, ClientDataSet &screen)
{
    try {
        screen.SetData(KovraGetDataSetOrRaise(
            QStringLiteral("select opdscreen.* from lab_head join opdscreen on opdscreen.vn=trim(lab_head.vn) where "
                           "lab_head.lab_order_number=") +
            QString::number(order)));
        return screen.RecordCount() > 0;
    } catch (const Outage &) {
        throw;
    } catch (const Error &) {
        // The server would not run it (the columns' collations, say): the two reads below need no comparison.
    }
    ClientDataSet visit;
    visit.SetData(KovraGetDataSetOrRaise(QStringLiteral("select vn from lab_head where lab_order_number=") +
                                         QString::number(order)));
    if (visit.RecordCount() == 0)
        return false;
    visit.First();
    const QString vn = visit.FieldByName(QStringLiteral("vn")).AsString().trimmed();
    screen.SetData(KovraGetDataSetOrRaise(screeningRowSql(vn)));
    return screen.RecordCount() > 0;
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

void UpdateOpdScreens(PassHost &host, ScreeningLinks &links, const QList<ScreeningOffer> &offers)
{
    QList<qint64> orders;
    QList<qint64> items;
    for (const ScreeningOffer &offer : offers) {
        if (!orders.contains(offer.labOrderNumber))
            orders.append(offer.labOrderNumber);
        items.append(offer.labItemsCode);
    }
    links.learn(items);
    for (const qint64 order : orders) {
        // An item counts when exactly one link names it.
        QList<QPair<QString, QString>> values; // column, result text
        for (const ScreeningOffer &offer : offers) {
            if (offer.labOrderNumber != order)
                continue;
            const QList<qint64> linked = links.codesOf(offer.labItemsCode);
            if (linked.size() != 1)
                continue;
            const QString column = OpdScreenColumn(linked.first());
            if (!column.isEmpty())
                values.append({column, offer.result});
        }
        if (values.isEmpty())
            continue;

        ClientDataSet screen;
        if (!readScreeningRow(order, screen))
            continue;

        screen.First();
        const QString vn = screen.FieldByName(QStringLiteral("vn")).AsString();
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
            screen, screeningRowSql(vn),
            {Database::Kovra, QStringLiteral("opdscreen"), QStringLiteral("lab_order"), QStringLiteral("opdscreen")});
    }
}

void UpdateOpdScreen(PassHost &host, qint64 LabOrderNumber, qint64 LabItemsCode, const QString &ResultText)
{
    ScreeningLinks links;
    UpdateOpdScreens(host, links, {{LabOrderNumber, LabItemsCode, ResultText}});
}

} // namespace kgw
