#include "mysqlsession.h"
#include "preparedstatement.h"
#include "resultrows.h"

#include <QByteArrayView>

#include <mysql.h>

#include <limits>
#include <memory>
#include <vector>

namespace kgw::plugin {

namespace {

constexpr unsigned long firstCursorBuffer = 4096;

// The fetch buffer of one column.
struct ColumnBuffer {
    ColumnType type;
    long long integer = 0;
    float single = 0;
    double floating = 0;
    MYSQL_TIME time{};
    QByteArray bytes;
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool error = 0;
};

QVariant temporalValue(const ColumnBuffer &c)
{
    const MYSQL_TIME &t = c.time;
    const QTime time(static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second),
                     static_cast<int>(t.second_part / 1000));
    switch (c.type.field.type) {
    case FieldType::Date:
        return isZeroDate(t.year, t.month, t.day) ? QVariant() : QVariant(QDate(t.year, t.month, t.day));
    case FieldType::Time:
        if (t.neg || t.day != 0 || t.hour > 23)
            valueError(c.type, QStringLiteral("a time outside one day"));
        return QVariant(time);
    default:
        return isZeroDate(t.year, t.month, t.day) ? QVariant()
                                                  : QVariant(QDateTime(QDate(t.year, t.month, t.day), time));
    }
}

QVariant valueOf(const ColumnBuffer &c)
{
    if (c.isNull)
        return {};
    switch (c.type.fetch) {
    case FetchKind::Integer:
        if (c.type.field.type == FieldType::LargeInt)
            return QVariant(static_cast<qlonglong>(c.integer));
        return QVariant(static_cast<int>(c.integer));
    case FetchKind::Unsigned: {
        const auto value = static_cast<unsigned long long>(c.integer);
        if (value > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
            valueError(c.type, QStringLiteral("%1, above the largest 64-bit integer").arg(value));
        return QVariant(static_cast<qlonglong>(value));
    }
    case FetchKind::Bits: {
        quint64 value = 0;
        for (qsizetype i = 0; i < qMin(qsizetype(c.length), c.bytes.size()); ++i)
            value = (value << 8) | static_cast<quint8>(c.bytes[i]);
        return QVariant(static_cast<qlonglong>(value));
    }
    case FetchKind::Single:
        return QVariant(static_cast<double>(c.single));
    case FetchKind::Double:
        return QVariant(c.floating);
    case FetchKind::Temporal:
        return temporalValue(c);
    case FetchKind::Bytes:
        break;
    }
    // The buffer is the column's and is filled again by the next row: the value is copied out of it once.
    const QByteArrayView bytes(c.bytes.constData(), qMin(static_cast<qsizetype>(c.length), c.bytes.size()));
    if (c.type.field.type == FieldType::Blob)
        return QVariant(bytes.toByteArray());
    return QVariant(QString::fromUtf8(bytes)); // text and decimals alike
}

void bindColumn(ColumnBuffer &c, const MYSQL_FIELD &field, MYSQL_BIND &bind)
{
    bind.is_null = &c.isNull;
    bind.length = &c.length;
    bind.error = &c.error;
    switch (c.type.fetch) {
    case FetchKind::Integer:
    case FetchKind::Unsigned:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &c.integer;
        bind.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
        return;
    case FetchKind::Single:
        bind.buffer_type = MYSQL_TYPE_FLOAT;
        bind.buffer = &c.single;
        return;
    case FetchKind::Double:
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &c.floating;
        return;
    case FetchKind::Temporal:
        bind.buffer_type = field.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : field.type;
        bind.buffer = &c.time;
        bind.buffer_length = sizeof(MYSQL_TIME);
        return;
    case FetchKind::Bytes:
    case FetchKind::Bits:
        // A stored result knows its longest value (STMT_ATTR_UPDATE_MAX_LENGTH); a cursor's starts from the column's
        // width, but no larger than a page: a longer value is fetched again into a buffer of its size.
        c.bytes.resize(static_cast<qsizetype>(qMax<unsigned long>(
            field.max_length > 0 ? field.max_length : qMin<unsigned long>(field.length, firstCursorBuffer), 1)));
        bind.buffer_type = MYSQL_TYPE_BLOB;
        bind.buffer = c.bytes.data();
        bind.buffer_length = static_cast<unsigned long>(c.bytes.size());
        return;
    }
}

// After a fetch: each value longer than its buffer is fetched again whole, into a buffer grown to its length, which
// the rows after it are fetched into too.
void fetchTruncated(PreparedStatement &statement, std::vector<ColumnBuffer> &columns, std::vector<MYSQL_BIND> &binds)
{
    MYSQL_STMT *stmt = statement.handle();
    bool grown = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        ColumnBuffer &c = columns[i];
        const bool bytes = c.type.fetch == FetchKind::Bytes || c.type.fetch == FetchKind::Bits;
        if (!bytes || c.isNull || c.length <= binds[i].buffer_length)
            continue;
        c.bytes.resize(static_cast<qsizetype>(c.length));
        binds[i].buffer = c.bytes.data();
        binds[i].buffer_length = c.length;
        if (mysql_stmt_fetch_column(stmt, &binds[i], static_cast<unsigned>(i), 0) != 0)
            statement.raise();
        c.error = 0;
        grown = true;
    }
    if (grown && mysql_stmt_bind_result(stmt, binds.data()) != 0)
        statement.raise();
}

// Packs the rows of a statement that has run; `total` is how many there are.
void packRows(MySqlSession &session, PreparedStatement &statement, MYSQL_RES *metadata, quint64 total,
              PacketWriter &out)
{
    MYSQL_STMT *stmt = statement.handle();
    const unsigned count = mysql_num_fields(metadata);
    const MYSQL_FIELD *fields = mysql_fetch_fields(metadata);
    out.start(session, fields, count, total);
    const QList<ColumnType> &types = out.columns();
    std::vector<ColumnBuffer> columns(count);
    std::vector<MYSQL_BIND> binds(count, MYSQL_BIND{});
    for (unsigned i = 0; i < count; ++i) {
        columns[i].type = types[int(i)];
        bindColumn(columns[i], fields[i], binds[i]);
    }
    if (count > 0 && mysql_stmt_bind_result(stmt, binds.data()) != 0)
        statement.raise();

    for (;;) {
        const int status = mysql_stmt_fetch(stmt);
        if (status == MYSQL_NO_DATA)
            break;
        if (status == 1)
            statement.raise();
        // Whether the client library reports truncation is an option of the connection; a value's length is always
        // there.
        fetchTruncated(statement, columns, binds);
        // A value that still did not fit would show in its error flag.
        QList<QVariant> &into = out.newRow();
        for (unsigned i = 0; i < count; ++i) {
            if (columns[i].error && !columns[i].isNull && columns[i].type.fetch != FetchKind::Temporal)
                valueError(columns[i].type, QStringLiteral("a value that does not fit its fetch buffer"));
            const QVariant value = valueOf(columns[i]);
            if (!value.isNull())
                into[qsizetype(i)] = value;
        }
        out.rowDone();
    }
}

using Metadata = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

Metadata metadataOf(PreparedStatement &statement)
{
    Metadata metadata(mysql_stmt_result_metadata(statement.handle()), &mysql_free_result);
    if (!metadata)
        noRowsToCarry();
    return metadata;
}

} // namespace

void readBinaryResult(MySqlSession &session, const QByteArray &sql, PacketWriter &out)
{
    // Select texts carry their values and seldom repeat: prepared and run in one exchange, not kept.
    PreparedStatement statement(session);
    const my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(statement.handle(), STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    statement.runDirect(sql);
    const Metadata metadata = metadataOf(statement);
    if (mysql_stmt_store_result(statement.handle()) != 0)
        statement.raise();
    packRows(session, statement, metadata.get(), mysql_stmt_num_rows(statement.handle()), out);
}

void readCursorResult(MySqlSession &session, PreparedStatement &statement, ServerCursor cursor, PacketWriter &out)
{
    const unsigned long type = CURSOR_TYPE_READ_ONLY;
    mysql_stmt_attr_set(statement.handle(), STMT_ATTR_CURSOR_TYPE, &type);
    mysql_stmt_attr_set(statement.handle(), STMT_ATTR_PREFETCH_ROWS, &cursor.rowsPerFetch);
    statement.execute();
    const Metadata metadata = metadataOf(statement);
    packRows(session, statement, metadata.get(), cursor.total, out);
}

} // namespace kgw::plugin
