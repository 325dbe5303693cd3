/*
 * Answers questions about a table from the information_schema of the Kovra or gateway database,
 * through the connector's raising selects. Both columns and table trim the name and return the
 * answer kept under it when there is one; otherwise they build a select whose where clause comes
 * from whereTable, read it with ClientDataSet and keep the result under the trimmed name. A
 * skipped or failed select raises before anything is kept, so the next call asks again.
 */
#include "catalog.h"

#include "bridge.h"
#include "dataset/clientdataset.h"
#include "sqltext.h"

namespace kgw {

namespace {

// "t.table_schema = database() and t.table_name = 'name'", or the database the name gives before its dot.
QString whereTable(const QString &alias, const QString &table)
{
    const QString name = table.trimmed();
    // Only the first dot splits the name: "lab.orders" gives schema 'lab' and table 'orders',
    // while "orders" keeps database(), the connection's own.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString schema =
        dot < 0 ? QStringLiteral("database()") : QLatin1Char('\'') + escapeSqlText(name.left(dot)) + QLatin1Char('\'');
    return QStringLiteral("%1.table_schema = %2 and %1.table_name = '%3'")
        .arg(alias, schema, escapeSqlText(dot < 0 ? name : name.mid(dot + 1)));
}

} // namespace

QByteArray Catalog::ask(const QString &sql) const
{
    // Any database other than Kovra is read through the gateway library.
    return m_database == ConfigSection::Kovra ? KovraGetDataSetOrRaise(sql) : GatewayGetDataSetOrRaise(sql);
}

const QList<CatalogColumn> &Catalog::columns(const QString &table)
{
    const QString key = table.trimmed();
    if (const auto known = m_columns.constFind(key); known != m_columns.constEnd())
        return *known;
    ClientDataSet rows;
    rows.SetData(ask(QStringLiteral("select c.column_name as name, c.data_type as type, c.column_type as full_type, "
                                    "c.character_maximum_length as max_chars, c.numeric_precision as digits, "
                                    "c.numeric_scale as scale, c.datetime_precision as fractions, "
                                    "c.character_set_name as charset, c.column_key as column_key from "
                                    "information_schema.columns c where %1 "
                                    "order by c.ordinal_position")
                         .arg(whereTable(QStringLiteral("c"), key))));
    QList<CatalogColumn> columns;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        CatalogColumn column;
        column.name = rows.FieldByName(QStringLiteral("name")).AsString();
        column.type = rows.FieldByName(QStringLiteral("type")).AsString().toLower();
        column.columnType = rows.FieldByName(QStringLiteral("full_type")).AsString();
        const Field maxChars = rows.FieldByName(QStringLiteral("max_chars"));
        // A null length, as for a column without one, becomes -1.
        column.maxChars = maxChars.IsNull() ? -1 : maxChars.AsString().toLongLong();
        column.precision = rows.FieldByName(QStringLiteral("digits")).AsString().toInt();
        column.scale = rows.FieldByName(QStringLiteral("scale")).AsString().toInt();
        column.fractions = rows.FieldByName(QStringLiteral("fractions")).AsString().toInt();
        column.charset = rows.FieldByName(QStringLiteral("charset")).AsString().toLower();
        // column_key is "PRI" only for a primary-key column; "UNI" and "MUL" count as not.
        column.primaryKey = rows.FieldByName(QStringLiteral("column_key")).AsString() == QLatin1String("PRI");
        columns.append(column);
    }
    // An empty list is kept as well, so a table that does not exist is not asked about again.
    return *m_columns.insert(key, columns);
}

const std::optional<CatalogTable> &Catalog::table(const QString &table)
{
    const QString key = table.trimmed();
    if (const auto known = m_tables.constFind(key); known != m_tables.constEnd())
        return *known;
    ClientDataSet rows;
    rows.SetData(ask(QStringLiteral("select t.engine as engine, coalesce(e.transactions, 'NO') as transactions from "
                                    "information_schema.tables t left join information_schema.engines e on "
                                    "e.engine = t.engine where %1")
                         .arg(whereTable(QStringLiteral("t"), key))));
    std::optional<CatalogTable> found;
    // No row leaves found empty: the catalog does not list the table.
    if (rows.RecordCount() > 0) {
        rows.First();
        // coalesce turns a missing engines row into 'NO'; the flag compares trimmed, upper-cased
        // text with "YES", so "yes" counts but "DEFAULT" does not.
        found = CatalogTable{rows.FieldByName(QStringLiteral("engine")).AsString(),
                             rows.FieldByName(QStringLiteral("transactions")).AsString().trimmed().toUpper() ==
                                 QLatin1String("YES")};
    }
    return *m_tables.insert(key, found);
}

} // namespace kgw
