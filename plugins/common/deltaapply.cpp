#include "deltaapply.h"

#include "config/error.h"
#include "dataset/deltapacket.h"
#include "preparedstatement.h"
#include "sqltablename.h"
#include "statementcache.h"
#include "tablecatalog.h"
#include "valuefit.h"

#include <mysql.h>

#include <algorithm>
#include <optional>

namespace kgw::plugin {

namespace {

// A change packet field and the table column it writes.
struct MappedField {
    int field = 0;
    const TableColumn *column = nullptr;
};

[[noreturn]] void badValue(const TableColumn &column, const QVariant &value)
{
    throw RecordError(QStringLiteral("Value '%1' does not suit column '%2'").arg(value.toString(), column.name),
                      QString(), column.name);
}

QDateTime dateTimeOf(const TableColumn &column, const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    QDateTime parsed = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime(QDate::fromString(value.toString().trimmed(), Qt::ISODate), QTime(0, 0));
    if (!parsed.isValid())
        badValue(column, value);
    return parsed;
}

void bindValue(Parameters &parameters, const TableColumn &column, const QVariant &value)
{
    if (value.isNull()) {
        parameters.addNull();
        return;
    }
    requireExactFit(column, value);
    bool ok = true;
    switch (column.mysqlType) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT: {
        const qint64 number = value.typeId() == QMetaType::Bool ? value.toBool() : value.toLongLong(&ok);
        if (!ok)
            badValue(column, value);
        parameters.addInteger(number);
        return;
    }
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: {
        const double number = value.toDouble(&ok);
        if (!ok)
            badValue(column, value);
        if (column.mysqlType == MYSQL_TYPE_FLOAT)
            parameters.addFloat(static_cast<float>(number));
        else
            parameters.addDouble(number);
        return;
    }
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        parameters.addDecimal(value.toString());
        return;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        parameters.addDate(dateTimeOf(column, value).date());
        return;
    case MYSQL_TYPE_TIME: {
        const QTime time = value.typeId() == QMetaType::QTime
                               ? value.toTime()
                               : QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        if (!time.isValid())
            badValue(column, value);
        parameters.addTime(time);
        return;
    }
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        parameters.addDateTime(dateTimeOf(column, value));
        return;
    default:
        if (column.binary)
            parameters.addBytes(value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                        : value.toString().toUtf8());
        else
            parameters.addText(value.toString());
        return;
    }
}

bool isDateColumn(const TableColumn &column)
{
    return column.mysqlType == MYSQL_TYPE_DATE || column.mysqlType == MYSQL_TYPE_NEWDATE ||
           column.mysqlType == MYSQL_TYPE_DATETIME || column.mysqlType == MYSQL_TYPE_TIMESTAMP;
}

// The most rows one INSERT carries; fewer when the row is wide, to stay within the placeholders a statement may hold.
constexpr int rowsPerInsert = 1000;
constexpr int placeholdersPerStatement = 65535;

class DeltaApplier {
public:
    DeltaApplier(MySqlSession &session, const TableName &table, const DeltaPacket &delta)
        : m_session(session), m_delta(delta), m_table(table)
    {
        mapFields();
        // A field that no column takes: the description may predate a column added since.
        if (m_unmapped) {
            m_session.tables().forget(m_table);
            mapFields();
        }
    }

    int apply()
    {
        const auto all = [&](DeltaChange::Kind kind) {
            return std::all_of(m_delta.changes.cbegin(), m_delta.changes.cend(),
                               [&](const DeltaChange &c) { return c.kind == kind; });
        };
        if (all(DeltaChange::Insert))
            return insertAll();
        if (all(DeltaChange::Modify) && updatesGoTogether())
            return updateAll();
        return applyEach();
    }

private:
    void mapFields()
    {
        m_columns = m_session.tables().columns(m_table);
        const QHash<QString, int> &columnIndexes = m_session.tables().columnIndexes(m_table);
        m_mapped.clear();
        m_unmapped = false;
        for (int f = 0; f < m_delta.fields.size(); ++f) {
            const int column = columnIndexes.value(m_delta.fields[f].name.toLower(), -1);
            if (column >= 0)
                m_mapped.append({f, &m_columns.at(column)});
            m_unmapped = m_unmapped || column < 0;
        }
        bool hasKey = false;
        bool keyComplete = true;
        for (const TableColumn &column : std::as_const(m_columns)) {
            if (!column.key)
                continue;
            hasKey = true;
            const auto found = std::find_if(m_mapped.cbegin(), m_mapped.cend(),
                                            [&](const MappedField &m) { return m.column == &column; });
            keyComplete = keyComplete && found != m_mapped.cend();
        }
        m_byKey = hasKey && keyComplete;
    }

    // Change by change from `first`, each its own statement; a single statement needs no transaction of its own.
    int applyEach(int first = 0)
    {
        std::optional<Transaction> transaction;
        if (m_delta.changes.size() - first > 1)
            transaction.emplace(m_session);
        int applied = first;
        for (int i = first; i < m_delta.changes.size(); ++i)
            applied += applyChange(i);
        if (transaction)
            transaction->commit();
        return applied;
    }

    // Runs of changes that go in one statement each, and what to do when one of them fails: the rows go again one at a
    // time from the first change of the run that failed (the runs before it stand within the transaction they share;
    // a failed statement leaves nothing), so that the error is the one of the first row that fails, worded as for
    // that row alone (the server counts rows within a statement).
    // `checkedAfter`: a run is found wanting after its statement ran (so even one run needs a transaction).
    template <typename WriteRun>
    int writeInRuns(const QList<QPair<int, int>> &runs, bool checkedAfter, WriteRun writeRun)
    {
        int failedRun = 0;
        try {
            std::optional<Transaction> transaction;
            if (runs.size() > 1 || checkedAfter)
                transaction.emplace(m_session);
            for (const auto &[first, count] : runs) {
                failedRun = first;
                writeRun(first, count);
            }
            if (transaction)
                transaction->commit();
            return int(m_delta.changes.size());
        } catch (const MySqlError &e) {
            if (isConnectionLoss(e.code()))
                throw;
        } catch (const std::exception &) {
        }
        // Without a transaction held for the event, the packet's own transaction took every run back.
        return applyEach(m_session.holdsTransaction() ? failedRun : 0);
    }

    int applyChange(int index)
    {
        const DeltaChange &change = m_delta.changes[index];
        switch (change.kind) {
        case DeltaChange::Insert:
            insertRows(index, 1);
            return 1;
        case DeltaChange::Modify:
            return update(change);
        case DeltaChange::Delete:
            return remove(change);
        }
        return 0;
    }

    // Inserts only: consecutive rows that set the same columns go in one multi-row INSERT. A table that cannot roll
    // back gets one row per statement: a multi-row INSERT that the server refuses part-way keeps the rows before the
    // one refused there, and no one could tell which.
    int insertAll()
    {
        if (!m_session.tables().rollsBack(m_table))
            return applyEach();
        QList<QPair<int, int>> batches; // first change, row count
        for (int i = 0; i < m_delta.changes.size();) {
            const QList<int> columns = insertedColumns(m_delta.changes[i]);
            const int most = qMax(1, qMin(rowsPerInsert, placeholdersPerStatement / qMax(1, int(columns.size()))));
            int count = 1;
            while (i + count < m_delta.changes.size() && count < most &&
                   insertedColumns(m_delta.changes[i + count]) == columns)
                ++count;
            batches.append({i, count});
            i += count;
        }
        return writeInRuns(batches, false, [&](int first, int count) { insertRows(first, count); });
    }

    // Updates of rows found by their key, none of them changing it, in a table that rolls back: a run of them goes in
    // one UPDATE (a refresh of a whole table changes thousands, a lab order's results a handful).
    bool updatesGoTogether() const
    {
        if (!m_byKey || m_delta.changes.size() < 2)
            return false;
        for (const MappedField &key : keyFields()) {
            for (const DeltaChange &change : m_delta.changes) {
                if (change.changed[key.field])
                    return false;
            }
        }
        return m_session.tables().rollsBack(m_table);
    }

    // The mapped fields of the table's key (all of it when m_byKey), in the packet's order.
    QList<MappedField> keyFields() const
    {
        QList<MappedField> keys;
        for (const MappedField &m : m_mapped) {
            if (m.column->key)
                keys.append(m);
        }
        return keys;
    }

    int updateAll()
    {
        const int keys = int(keyFields().size());
        // Each row binds its key and value for every column it changes, and its key once more to be found.
        const int perRow = (keys + 1) * int(m_mapped.size()) + keys;
        int perStatement = rowsPerInsert;
        while (perStatement > 1 && perStatement * perRow > placeholdersPerStatement)
            perStatement /= 2;
        QList<QPair<int, int>> runs;
        for (int first = 0; first < m_delta.changes.size(); first += perStatement)
            runs.append({first, qMin(perStatement, int(m_delta.changes.size()) - first)});
        return writeInRuns(runs, true, [&](int first, int count) { updateRows(first, count); });
    }

    // UPDATE t SET c = CASE k WHEN ? THEN ? ... ELSE c END, ... WHERE k IN (?, ...): each row's changed columns, found
    // by its key. A key of several columns is compared column by column: CASE WHEN k1<=>? AND k2<=>? THEN ? ..., and
    // WHERE (k1<=>? AND k2<=>?) OR ..., which the server finds through the key's index as it finds one row. Every row
    // must be found, as one UPDATE of its own must.
    void updateRows(int first, int count)
    {
        const QList<MappedField> keys = keyFields();
        const bool oneColumn = keys.size() == 1;
        QStringList matches;
        for (const MappedField &key : keys)
            matches << key.column->quotedName + QStringLiteral("<=>?");
        const QString rowMatch = matches.join(QStringLiteral(" AND "));
        const auto bindKey = [&](Parameters &parameters, const DeltaChange &change) {
            for (const MappedField &key : keys)
                bindValue(parameters, *key.column, change.original[key.field]);
        };

        QStringList assignments;
        Parameters parameters;
        for (const MappedField &m : m_mapped) {
            QString cases;
            for (int i = first; i < first + count; ++i) {
                const DeltaChange &change = m_delta.changes[i];
                if (!change.changed[m.field])
                    continue;
                cases += oneColumn ? QStringLiteral(" WHEN ? THEN ?")
                                   : QStringLiteral(" WHEN ") + rowMatch + QStringLiteral(" THEN ?");
                bindKey(parameters, change);
                bindValue(parameters, *m.column, change.current[m.field]);
            }
            if (cases.isEmpty())
                continue;
            const QString name = m.column->quotedName;
            assignments << QStringLiteral("%1=CASE%2%3 ELSE %1 END")
                               .arg(name, oneColumn ? QLatin1Char(' ') + keys.first().column->quotedName : QString(),
                                    cases);
        }
        QStringList rows;
        for (int i = first; i < first + count; ++i) {
            checkWritable(m_delta.changes[i].current, m_delta.changes[i].changed);
            bindKey(parameters, m_delta.changes[i]);
            rows << (oneColumn ? QStringLiteral("?") : QLatin1Char('(') + rowMatch + QLatin1Char(')'));
        }
        if (assignments.isEmpty())
            return;
        const QString where = oneColumn ? keys.first().column->quotedName + QStringLiteral(" IN (") +
                                              rows.join(QLatin1Char(',')) + QLatin1Char(')')
                                        : rows.join(QStringLiteral(" OR "));
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(m_table.quoted(), assignments.join(QLatin1Char(',')), where);
        if (run(sql, parameters) != quint64(count))
            throw Error(RowNotAsReadMessage);
    }

    void checkWritable(const QVariantList &values, const QList<bool> &set) const
    {
        for (int f = 0; f < m_delta.fields.size(); ++f) {
            if (!set.value(f, true) || values[f].isNull())
                continue;
            const auto found =
                std::find_if(m_mapped.cbegin(), m_mapped.cend(), [&](const MappedField &m) { return m.field == f; });
            if (found == m_mapped.cend())
                throw Error(QStringLiteral("Field '%1' is not a column of table %2")
                                .arg(m_delta.fields[f].name, m_table.quoted()));
        }
    }

    // The mapped fields that an insert sets: null fields are left out, so the table's defaults (auto-increment keys
    // among them) apply.
    QList<int> insertedColumns(const DeltaChange &change) const
    {
        QList<int> columns;
        for (int m = 0; m < m_mapped.size(); ++m) {
            if (!change.current[m_mapped[m].field].isNull())
                columns.append(m);
        }
        return columns;
    }

    void insertRows(int first, int count)
    {
        const QList<int> columns = insertedColumns(m_delta.changes[first]);
        QStringList names, marks;
        for (int m : columns) {
            names << m_mapped[m].column->quotedName;
            marks << QStringLiteral("?");
        }
        const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList rows;
        Parameters parameters;
        for (int i = first; i < first + count; ++i) {
            const DeltaChange &change = m_delta.changes[i];
            checkWritable(change.current, {});
            for (int m : columns)
                bindValue(parameters, *m_mapped[m].column, change.current[m_mapped[m].field]);
            rows << row;
        }
        run(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                .arg(m_table.quoted(), names.join(QLatin1Char(',')), rows.join(QLatin1Char(','))),
            parameters);
    }

    int update(const DeltaChange &change)
    {
        checkWritable(change.current, change.changed);
        QStringList assignments;
        Parameters parameters;
        for (const MappedField &m : m_mapped) {
            if (!change.changed[m.field])
                continue;
            assignments << m.column->quotedName + QStringLiteral("=?");
            bindValue(parameters, *m.column, change.current[m.field]);
        }
        if (assignments.isEmpty())
            return 0;
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(m_table.quoted(), assignments.join(QLatin1Char(',')), rowMatch(change.original, parameters));
        if (run(sql, parameters) == 0)
            throw Error(RowNotAsReadMessage);
        return 1;
    }

    int remove(const DeltaChange &change)
    {
        Parameters parameters;
        const QString sql =
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table.quoted(), rowMatch(change.original, parameters));
        if (run(sql, parameters) == 0)
            throw Error(RowNotAsReadMessage);
        return 1;
    }

    // The WHERE text that finds the row the change was read from, binding the original values.
    QString rowMatch(const QVariantList &original, Parameters &parameters) const
    {
        QStringList conditions;
        for (const MappedField &m : m_mapped) {
            const TableColumn &column = *m.column;
            if (m_byKey ? !column.key : column.blob)
                continue;
            const QString name = column.quotedName;
            const QVariant &value = original[m.field];
            if (value.isNull() && !m_byKey && isDateColumn(column)) {
                // A zero date was read as null: either finds the row.
                conditions << QStringLiteral("(%1 IS NULL OR YEAR(%1)=0 OR MONTH(%1)=0 OR DAYOFMONTH(%1)=0)").arg(name);
                continue;
            }
            conditions << name + QStringLiteral("<=>?");
            bindValue(parameters, column, value);
        }
        if (conditions.isEmpty())
            throw Error(
                QStringLiteral("The change packet has no field to find rows of table %1 by").arg(m_table.quoted()));
        // Without a key, identical rows are alike: change one of them, as the packet holds one.
        return conditions.join(QStringLiteral(" AND ")) + (m_byKey ? QString() : QStringLiteral(" LIMIT 1"));
    }

    quint64 run(const QString &sql, Parameters &parameters)
    {
        PreparedStatement &statement = m_session.statements().statement(sql.toUtf8());
        statement.execute(parameters);
        refuseChangedValues(statement);
        return statement.affectedRows();
    }

    // A write the server answered with warnings or notes stored something else than it was given (a value rounded or
    // cut in a way the checks before the write did not foresee): it is refused, with the server's own words. Notes
    // that say nothing about the values (how the statement is logged for replication, deprecated syntax) pass.
    void refuseChangedValues(PreparedStatement &statement)
    {
        if (mysql_stmt_warning_count(statement.handle()) == 0)
            return;
        const QStringList warnings = m_session.warnings({1287, 1592});
        if (!warnings.isEmpty())
            throw Error(QStringLiteral("The server would not store the values as given: %1")
                            .arg(warnings.join(QStringLiteral("; "))));
    }

    MySqlSession &m_session;
    const DeltaPacket &m_delta;
    TableName m_table;
    // Shares the catalog's description, which stays alive while this holds it; only ever read, so that the
    // columns the fields are mapped to stay where they are.
    QList<TableColumn> m_columns;
    QList<MappedField> m_mapped;
    bool m_unmapped = false;
    bool m_byKey = false;
};

} // namespace

int applyDelta(MySqlSession &session, const QByteArray &packet, const QString &selectSql)
{
    const DeltaPacket delta = readDeltaPacket(packet);
    if (delta.changes.isEmpty())
        return 0;
    const TableName table = tableOfSelect(selectSql);
    try {
        return DeltaApplier(session, table, delta).apply();
    } catch (const std::exception &) {
        // The table may have changed under the session's description and statements: they are read again.
        session.tables().forget(table);
        session.statements().clear();
        throw;
    }
}

} // namespace kgw::plugin
