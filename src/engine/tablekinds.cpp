/*
 * Tells whether a table's storage engine supports transactions by asking information_schema,
 * caching each answer in m_known under the database and table name.
 */
#include "tablekinds.h"

#include "connectors/bridge.h"
#include "passcommon.h"

namespace kgw {

bool TableKinds::rollsBack(Database database, const QString &table)
{
    const QString name = table.trimmed();
    const QString key = databaseName(database) + QLatin1Char(':') + name.toLower();
    // The key lower-cases the trimmed name, so Orders and orders on one database share a single
    // cached answer.
    if (const auto known = m_known.constFind(key); known != m_known.constEnd())
        return *known;

    // A name given as database.table is looked for in that database, any other in the connection's own.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // Without a dot the schema is the connection's current database(); with one, the part before
    // the dot is quoted as the schema and the rest is the table.
    const QString schema =
        dot < 0 ? QStringLiteral("database()") : QLatin1Char('\'') + escapeSqlText(name.left(dot)) + QLatin1Char('\'');
    const QString sql = QStringLiteral("select coalesce(e.transactions, 'NO') as transactions from "
                                       "information_schema.tables t left join information_schema.engines e on "
                                       "e.engine = t.engine where t.table_schema = %1 and t.table_name = '%2'")
                            .arg(schema, escapeSqlText(dot < 0 ? name : name.mid(dot + 1)));
    ClientDataSet answer;
    answer.SetData(database == Database::Kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql));
    // A table the catalog does not list (no row) counts as rolling back, while one whose engine
    // has no entry in engines reads 'NO' through coalesce and does not.
    bool rollsBack = true;
    if (answer.RecordCount() > 0) {
        answer.First();
        rollsBack =
            answer.FieldByName(QStringLiteral("transactions")).AsString().trimmed().toUpper() == QLatin1String("YES");
    }
    m_known.insert(key, rollsBack);
    return rollsBack;
}

} // namespace kgw
