/*
 * Runs a statement over the text protocol and turns each cell's text into a QVariant chosen by its
 * column's fetch kind, handing rows to a PacketWriter as they are fetched. readTextResult either
 * buffers the whole result or streams it, depending on whether the caller gives a row total. It
 * returns false, before writing anything, when the result has a FLOAT column. The parsers below
 * read the text forms of numbers, dates and times by hand and report text they cannot read with
 * the column's type.
 */
#include "mysqlsession.h"
#include "resultrows.h"

#include <QByteArrayView>

#include <mysql.h>

#include <limits>
#include <memory>
#include <optional>

namespace kgw::plugin {

namespace {

// Reads the digits at `pos` as a number; advances `pos`. -1 when there are none.
qint64 number(QByteArrayView text, qsizetype &pos)
{
    // At most 18 digits are read, so the value stays below 10^18 and cannot overflow qint64; any
    // further digits are left unread at pos.
    const qsizetype start = pos;
    qint64 value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 18)
        value = value * 10 + (text[pos++] - '0');
    return pos == start ? -1 : value;
}

// The milliseconds of a fraction ".678", cut as the binary protocol's microseconds are.
int milliseconds(QByteArrayView text, qsizetype pos)
{
    if (pos >= text.size() || text[pos] != '.')
        return 0;
    // Missing digits count as zeros and digits past the third are ignored: ".5" gives 500 and
    // ".678912" gives 678.
    int value = 0;
    for (int digit = 0; digit < 3; ++digit) {
        ++pos;
        value = value * 10 + (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : 0);
    }
    return value;
}

[[noreturn]] void unreadable(const ColumnType &type, QByteArrayView text)
{
    valueError(type, QStringLiteral("'%1', which is not a value of its type").arg(QString::fromUtf8(text)));
}

QTime timeOf(const ColumnType &type, QByteArrayView text, qsizetype &pos)
{
    // Hours, minutes and seconds must all be present, separated by colons, and pos is left after
    // the seconds, where milliseconds looks for a fraction; "12:34:56.7" gives 12:34:56.700.
    const qint64 hour = number(text, pos);
    const qint64 minute = pos < text.size() && text[pos] == ':' ? number(text, ++pos) : -1;
    const qint64 second = pos < text.size() && text[pos] == ':' ? number(text, ++pos) : -1;
    if (hour < 0 || minute < 0 || second < 0)
        unreadable(type, text);
    // A QTime covers one day only, so a TIME of 24 hours or more is refused.
    if (hour > 23)
        valueError(type, QStringLiteral("a time outside one day"));
    return QTime(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second), milliseconds(text, pos));
}

QVariant temporalValue(const ColumnType &type, QByteArrayView text)
{
    qsizetype pos = 0;
    if (type.field.type == FieldType::Time) {
        if (text.startsWith('-'))
            valueError(type, QStringLiteral("a time outside one day"));
        return QVariant(timeOf(type, text, pos));
    }
    // Other temporal values start with year-month-day; "2024-03-05 07:08:09.250" gives 2024, 3 and
    // 5, then the time after the single space.
    const qint64 year = number(text, pos);
    const qint64 month = pos < text.size() && text[pos] == '-' ? number(text, ++pos) : -1;
    const qint64 day = pos < text.size() && text[pos] == '-' ? number(text, ++pos) : -1;
    if (year < 0 || month < 0 || day < 0)
        unreadable(type, text);
    // A zero date becomes a null QVariant, which readTextResult does not store in the row.
    if (isZeroDate(unsigned(year), unsigned(month), unsigned(day)))
        return {};
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    if (type.field.type == FieldType::Date)
        return QVariant(date);
    if (pos >= text.size() || text[pos] != ' ')
        unreadable(type, text);
    ++pos;
    return QVariant(QDateTime(date, timeOf(type, text, pos)));
}

QVariant textValue(const ColumnType &type, QByteArrayView text)
{
    bool ok = true;
    switch (type.fetch) {
    // Integer columns other than LargeInt are narrowed to int.
    case FetchKind::Integer: {
        const qlonglong value = text.toLongLong(&ok);
        if (!ok)
            unreadable(type, text);
        if (type.field.type == FieldType::LargeInt)
            return QVariant(value);
        return QVariant(static_cast<int>(value));
    }
    case FetchKind::Unsigned: {
        const qulonglong value = text.toULongLong(&ok);
        if (!ok)
            unreadable(type, text);
        // Unsigned values are carried as qlonglong, so 18446744073709551615 is refused instead of
        // turning negative.
        if (value > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            valueError(type, QStringLiteral("%1, above the largest 64-bit integer").arg(value));
        return QVariant(static_cast<qlonglong>(value));
    }
    case FetchKind::Bits: {
        // BIT values travel as their bytes, most significant first, in both protocols.
        quint64 value = 0;
        // Example: the bytes 0x01 0x02 give (1 << 8) | 2 = 258.
        for (const char byte : text)
            value = (value << 8) | static_cast<quint8>(byte);
        return QVariant(static_cast<qlonglong>(value));
    }
    case FetchKind::Single: // read over the binary protocol instead
    case FetchKind::Double: {
        // The server writes a DOUBLE as the shortest text that reads back as the same double.
        const double value = text.toDouble(&ok);
        if (!ok)
            unreadable(type, text);
        return QVariant(value);
    }
    case FetchKind::Temporal:
        return temporalValue(type, text);
    case FetchKind::Bytes:
        break;
    }
    // Blob bytes stay bytes; every other Bytes column is read as UTF-8.
    if (type.field.type == FieldType::Blob)
        return QVariant(text.toByteArray());
    return QVariant(QString::fromUtf8(text)); // text and decimals alike
}

} // namespace

bool readTextResult(MySqlSession &session, const QByteArray &sql, PacketWriter &out,
                    std::optional<quint64> streamedTotal)
{
    MYSQL *mysql = session.handle();
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        session.raise();
    // Freeing a streamed result that was not read to its end reads the rest off the connection, so the session is
    // ready for its next statement.
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(
        streamedTotal ? mysql_use_result(mysql) : mysql_store_result(mysql), &mysql_free_result);
    // A field count of zero means the statement returns no result set, which noRowsToCarry
    // reports; otherwise fetching the result itself failed.
    if (!result) {
        if (mysql_field_count(mysql) == 0)
            noRowsToCarry();
        session.raise();
    }
    const unsigned count = mysql_num_fields(result.get());
    const MYSQL_FIELD *fields = mysql_fetch_fields(result.get());
    // Checked before out.start, so a false return leaves out untouched for the caller to read the
    // statement another way.
    for (unsigned i = 0; i < count; ++i) {
        if (fields[i].type == MYSQL_TYPE_FLOAT)
            return false;
    }
    // A streamed result cannot count its rows before they are read, so the caller's total is used
    // then.
    out.start(session, fields, count, streamedTotal ? *streamedTotal : mysql_num_rows(result.get()));
    const QList<ColumnType> &columns = out.columns();
    for (;;) {
        MYSQL_ROW row = mysql_fetch_row(result.get());
        if (!row) {
            // A stored result is whole; a streamed one ends early when the server went away meanwhile.
            if (mysql_errno(mysql) != 0)
                session.raise();
            break;
        }
        // Lengths come from the client rather than a search for a terminating zero, so BIT and
        // binary values containing zero bytes arrive whole.
        const unsigned long *lengths = mysql_fetch_lengths(result.get());
        QList<QVariant> &into = out.newRow();
        for (unsigned i = 0; i < count; ++i) {
            // A SQL NULL has no pointer; that cell, like a zero date's null value, stays as newRow
            // made it.
            if (!row[i])
                continue;
            const QVariant value = textValue(columns[int(i)], QByteArrayView(row[i], qsizetype(lengths[i])));
            if (!value.isNull())
                into[qsizetype(i)] = value;
        }
        out.rowDone();
    }
    return true;
}

} // namespace kgw::plugin
