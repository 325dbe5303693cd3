/*
 * Keeps three caches per session, keyed by "database.table": a table's columns, their positions by
 * lower-case name, and whether its engine rolls back. columns() fills the first two together from
 * a prepared select that never runs, and rollsBack() asks information_schema once per table.
 * check() compares the columns of each select's result with the descriptions held and drops any
 * that disagree, with their other entries. It also remembers the result's signature so the same
 * result shape is not checked again. Every drop empties that memory, since agreement was judged
 * against the old descriptions.
 */
#include "tablecatalog.h"

#include "columntypes.h"
#include "mysqlsession.h"
#include "preparedstatement.h"

#include <mysql.h>

#include <algorithm>
#include <memory>

namespace kgw::plugin {

namespace {

TableColumn tableColumnOf(const MYSQL_FIELD &field)
{
    const ColumnType type = columnTypeOf(field);
    const QString quoted =
        QLatin1Char('`') + QString(type.field.name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
    return {type.field.name,
            quoted,
            type.mysqlType,
            type.field.type == FieldType::Blob,
            type.blob,
            (field.flags & PRI_KEY_FLAG) != 0,
            static_cast<int>(field.decimals)};
}

// Names are left out: check() matches a column by name before comparing, and the quoted name
// follows from the name.
bool sameColumn(const TableColumn &a, const TableColumn &b)
{
    return a.mysqlType == b.mysqlType && a.binary == b.binary && a.blob == b.blob && a.key == b.key &&
           a.decimals == b.decimals;
}

QString text(const char *bytes, unsigned length)
{
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

} // namespace

TableCatalog::TableCatalog(MySqlSession &session) : m_session(session) {}

QString TableCatalog::keyOf(const TableName &table) const
{
    // A table named without a database falls under the session's current one: orders in database
    // shop keys as shop.orders.
    return (table.database.isEmpty() ? m_session.database() : table.database) + QLatin1Char('.') + table.table;
}

const QList<TableColumn> &TableCatalog::columns(const TableName &table)
{
    const QString key = keyOf(table);
    if (auto known = m_tables.find(key); known != m_tables.end())
        return known->second;

    // Prepared, never executed: the server answers with the result's columns and reads no row.
    PreparedStatement statement(
        m_session, (QStringLiteral("SELECT * FROM ") + table.quoted() + QStringLiteral(" LIMIT 0")).toUtf8());
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(statement.handle()),
                                                                      &mysql_free_result);
    if (!metadata)
        statement.raise();
    QList<TableColumn> columns;
    const MYSQL_FIELD *fields = mysql_fetch_fields(metadata.get());
    for (unsigned i = 0; i < mysql_num_fields(metadata.get()); ++i)
        columns.append(tableColumnOf(fields[i]));
    QHash<QString, int> &index = m_columnIndexes[key];
    index.clear();
    for (qsizetype i = 0; i < columns.size(); ++i)
        index.insert(columns[i].name.toLower(), int(i));
    return m_tables.emplace(key, std::move(columns)).first->second;
}

const QHash<QString, int> &TableCatalog::columnIndexes(const TableName &table)
{
    // Called first so that the positions for this key exist before they are looked up.
    columns(table);
    return m_columnIndexes[keyOf(table)];
}

bool TableCatalog::rollsBack(const TableName &table)
{
    const QString key = keyOf(table);
    if (auto known = m_rollsBack.find(key); known != m_rollsBack.end())
        return known->second;
    const QString database = table.database.isEmpty() ? m_session.database() : table.database;
    const QByteArray sql = QByteArrayLiteral("SELECT COALESCE(e.TRANSACTIONS, 'NO') = 'YES' FROM "
                                             "information_schema.TABLES t LEFT JOIN information_schema.ENGINES e ON "
                                             "e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = ") +
                           m_session.quoted(database.toUtf8()) + QByteArrayLiteral(" AND t.TABLE_NAME = ") +
                           m_session.quoted(table.table.toUtf8());
    const std::optional<quint64> answer = m_session.numberOf(sql);
    // The query gives 1 or 0 for a listed table, and an engine missing from ENGINES reads as NO.
    // An empty answer counts as a table that rolls back.
    const bool rollsBack = !answer || *answer == 1;
    m_rollsBack.emplace(key, rollsBack);
    return rollsBack;
}

void TableCatalog::forget(const TableName &table)
{
    m_tables.erase(keyOf(table));
    m_columnIndexes.erase(keyOf(table));
    m_rollsBack.erase(keyOf(table));
    // Any remembered signature may have agreed only with the dropped description.
    m_agreed.clear();
}

QByteArray TableCatalog::resultSignature(const MYSQL_FIELD *fields, unsigned count)
{
    QByteArray signature;
    signature.reserve(qsizetype(count) * 96);
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD &field = fields[i];
        signature.append(field.name, qsizetype(field.name_length)).append('\0');
        signature.append(field.db, qsizetype(field.db_length)).append('.');
        signature.append(field.org_table, qsizetype(field.org_table_length)).append('.');
        signature.append(field.org_name, qsizetype(field.org_name_length)).append('\0');
        const unsigned long shape[] = {unsigned(field.type), field.flags, field.decimals, field.charsetnr,
                                       field.length};
        // The five numbers go in as raw bytes. Two results share a signature only when names,
        // origins, types, flags, scale, character set and length all match.
        signature.append(reinterpret_cast<const char *>(shape), sizeof shape);
    }
    return signature;
}

void TableCatalog::check(const QByteArray &signature, const MYSQL_FIELD *fields, unsigned count)
{
    // With no description held there is nothing to contradict, and the signature is not recorded
    // either.
    if (m_tables.empty() || m_agreed.contains(signature))
        return;
    // A result's columns mostly come from one table or two: each table is looked for once, not once per column.
    QByteArray lastTable;
    auto described = m_tables.end();
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD &field = fields[i];
        if (field.org_table_length == 0)
            continue; // an expression, not a column of a table
        const QByteArray table = QByteArray(field.db, qsizetype(field.db_length)) + '.' +
                                 QByteArray(field.org_table, qsizetype(field.org_table_length));
        if (table != lastTable) {
            lastTable = table;
            // Names are compared ignoring case: a description dropped once too often is only read again.
            const QString name = QString::fromUtf8(table);
            described = std::find_if(m_tables.begin(), m_tables.end(), [&](const auto &entry) {
                return entry.first.compare(name, Qt::CaseInsensitive) == 0;
            });
        }
        // A column of a table not described here says nothing against the catalog.
        if (described == m_tables.end())
            continue;
        const QString column = text(field.org_name, field.org_name_length);
        const TableColumn seen = tableColumnOf(field);
        bool agrees = false;
        for (const TableColumn &known : described->second) {
            if (known.name.compare(column, Qt::CaseInsensitive) == 0) {
                // A column that the description lacks leaves agrees false, so the table's
                // description is dropped as well.
                agrees = sameColumn(known, seen);
                break;
            }
        }
        if (!agrees) {
            // The stored key is used because the match ignored case. lastTable is kept, so the
            // table's remaining columns find described at the end and are skipped.
            m_rollsBack.erase(described->first);
            m_columnIndexes.erase(described->first);
            m_tables.erase(described);
            described = m_tables.end();
            m_agreed.clear();
        }
    }
    // When every description went, the signature is not recorded.
    if (!m_tables.empty())
        m_agreed.insert(signature);
}

} // namespace kgw::plugin
