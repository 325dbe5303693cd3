#include "deltaapply.h"

#include "columntypes.h"
#include "dataset/deltapacket.h"
#include "preparedstatement.h"
#include "sqltablename.h"

#include <mysql.h>

#include <map>

#include <algorithm>
#include <memory>

namespace kgw::plugin {

namespace {

const char recordNotFound[] = "Record not found or changed by another user";

struct TableColumn {
    QString name;
    int mysqlType = 0;
    bool binary = false;
    bool blob = false;
    bool key = false;
};

// A change packet field and the table column it writes.
struct MappedField {
    int field = 0;
    const TableColumn *column = nullptr;
};

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QList<TableColumn> describeTable(MySqlSession &session, const TableName &table)
{
    PreparedStatement statement(
        session, (QStringLiteral("SELECT * FROM ") + table.quoted() + QStringLiteral(" LIMIT 0")).toUtf8());
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(statement.handle()),
                                                                      &mysql_free_result);
    if (!metadata)
        statement.raise();
    QList<TableColumn> columns;
    const MYSQL_FIELD *fields = mysql_fetch_fields(metadata.get());
    for (unsigned i = 0; i < mysql_num_fields(metadata.get()); ++i) {
        const ColumnType type = columnTypeOf(fields[i]);
        columns.append({type.field.name, type.mysqlType, type.field.type == FieldType::Blob, type.blob,
                        (fields[i].flags & PRI_KEY_FLAG) != 0});
    }
    return columns;
}

[[noreturn]] void badValue(const TableColumn &column, const QVariant &value)
{
    throw std::runtime_error(
        QStringLiteral("Value '%1' does not suit column '%2'").arg(value.toString(), column.name).toStdString());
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

class DeltaApplier {
public:
    DeltaApplier(MySqlSession &session, const QString &selectSql, const DeltaPacket &delta)
        : m_session(session), m_delta(delta), m_table(tableOfSelect(selectSql)),
          m_columns(describeTable(session, m_table))
    {
        for (int f = 0; f < delta.fields.size(); ++f) {
            for (const TableColumn &column : m_columns) {
                if (column.name.compare(delta.fields[f].name, Qt::CaseInsensitive) == 0)
                    m_mapped.append({f, &column});
            }
        }
        bool hasKey = false;
        bool keyComplete = true;
        for (const TableColumn &column : m_columns) {
            if (!column.key)
                continue;
            hasKey = true;
            const auto found = std::find_if(m_mapped.cbegin(), m_mapped.cend(),
                                            [&](const MappedField &m) { return m.column == &column; });
            keyComplete = keyComplete && found != m_mapped.cend();
        }
        m_byKey = hasKey && keyComplete;
    }

    int apply(const DeltaChange &change)
    {
        switch (change.kind) {
        case DeltaChange::Insert:
            return insert(change);
        case DeltaChange::Modify:
            return update(change);
        case DeltaChange::Delete:
            return remove(change);
        }
        return 0;
    }

private:
    void checkWritable(const QVariantList &values, const QList<bool> &set) const
    {
        for (int f = 0; f < m_delta.fields.size(); ++f) {
            if (!set.value(f, true) || values[f].isNull())
                continue;
            const auto found =
                std::find_if(m_mapped.cbegin(), m_mapped.cend(), [&](const MappedField &m) { return m.field == f; });
            if (found == m_mapped.cend())
                throw std::runtime_error(QStringLiteral("Field '%1' is not a column of table %2")
                                             .arg(m_delta.fields[f].name, m_table.quoted())
                                             .toStdString());
        }
    }

    int insert(const DeltaChange &change)
    {
        checkWritable(change.current, {});
        // Null fields are left out, so the table's defaults (auto-increment keys among them) apply.
        QStringList names, marks;
        Parameters parameters;
        for (const MappedField &m : m_mapped) {
            if (change.current[m.field].isNull())
                continue;
            names << quoteIdentifier(m.column->name);
            marks << QStringLiteral("?");
            bindValue(parameters, *m.column, change.current[m.field]);
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_table.quoted(), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        run(sql, parameters);
        return 1;
    }

    int update(const DeltaChange &change)
    {
        checkWritable(change.current, change.changed);
        QStringList assignments;
        Parameters parameters;
        for (const MappedField &m : m_mapped) {
            if (!change.changed[m.field])
                continue;
            assignments << quoteIdentifier(m.column->name) + QStringLiteral("=?");
            bindValue(parameters, *m.column, change.current[m.field]);
        }
        if (assignments.isEmpty())
            return 0;
        const QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(m_table.quoted(), assignments.join(QLatin1Char(',')), rowMatch(change.original, parameters));
        if (run(sql, parameters) == 0)
            throw std::runtime_error(recordNotFound);
        return 1;
    }

    int remove(const DeltaChange &change)
    {
        Parameters parameters;
        const QString sql =
            QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table.quoted(), rowMatch(change.original, parameters));
        if (run(sql, parameters) == 0)
            throw std::runtime_error(recordNotFound);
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
            const QString name = quoteIdentifier(column.name);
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
            throw std::runtime_error(QStringLiteral("The change packet has no field to find rows of table %1 by")
                                         .arg(m_table.quoted())
                                         .toStdString());
        // Without a key, identical rows are alike: change one of them, as the packet holds one.
        return conditions.join(QStringLiteral(" AND ")) + (m_byKey ? QString() : QStringLiteral(" LIMIT 1"));
    }

    quint64 run(const QString &sql, Parameters &parameters)
    {
        const QByteArray text = sql.toUtf8();
        auto &statement = m_statements[text];
        if (!statement)
            statement = std::make_unique<PreparedStatement>(m_session, text);
        statement->execute(parameters);
        return statement->affectedRows();
    }

    MySqlSession &m_session;
    const DeltaPacket &m_delta;
    TableName m_table;
    QList<TableColumn> m_columns;
    QList<MappedField> m_mapped;
    bool m_byKey = false;
    std::map<QByteArray, std::unique_ptr<PreparedStatement>> m_statements;
};

} // namespace

int applyDelta(MySqlSession &session, const QByteArray &packet, const QString &selectSql)
{
    const DeltaPacket delta = readDeltaPacket(packet);
    if (delta.changes.isEmpty())
        return 0;
    Transaction transaction(session);
    int applied = 0;
    {
        DeltaApplier applier(session, selectSql, delta);
        for (const DeltaChange &change : delta.changes)
            applied += applier.apply(change);
    } // statements closed before the commit
    transaction.commit();
    return applied;
}

} // namespace kgw::plugin
