/*
 * Fills a cache of sys_lab_link screening codes for each lab item during a pass, reading only
 * items not met before and reading them in one select.
 */
#include "screeninglinks.h"

#include "connectors/bridge.h"
#include "dataset/clientdataset.h"

#include <QStringList>

namespace kgw {

void ScreeningLinks::learn(const QList<qint64> &items)
{
    QList<qint64> unknown;
    for (const qint64 item : items) {
        // Duplicates collapse: for items [7, 7, 9] with 9 already known, only 7 is asked for.
        if (!m_codes.contains(item) && !unknown.contains(item))
            unknown.append(item);
    }
    if (unknown.isEmpty())
        return;
    QStringList codes;
    for (const qint64 item : unknown)
        codes << QString::number(item);
    ClientDataSet links;
    links.SetData(KovraGetDataSetOrRaise(QStringLiteral("select * from sys_lab_link where lab_items_code in (") +
                                         codes.join(QLatin1Char(',')) + QLatin1Char(')')));
    QHash<qint64, QList<qint64>> found;
    for (const qint64 item : unknown)
        found.insert(item, {});
    for (links.First(); !links.Eof(); links.Next())
        found[links.FieldByName(QStringLiteral("lab_items_code")).AsInteger()].append(
            links.FieldByName(QStringLiteral("sys_lab_code_id")).AsInteger());
    // The cache changes only after the read succeeds, so a read that raises keeps nothing.
    m_codes.insert(found);
}

} // namespace kgw
