/*
 * Checks one value against one column before it is sent, choosing the check by the column's MySQL
 * type and throwing ValueDoesNotFit through refuse when the stored value would differ from it.
 * Null values and types outside the switch always pass. The number checks lean on the exactnumbers
 * helpers for decimal text and rounding, while the date and time checks parse text as ISO 8601 and
 * look only at the time of day or its milliseconds.
 */
#include "valuefit.h"

#include "dataset/exactnumbers.h"
#include "dataset/valueconversion.h"

#include <QDateTime>

#include <mysql.h>

#include <cmath>

namespace kgw::plugin {

namespace {

[[noreturn]] void refuse(const TableColumn &column, const QString &value, const QString &why)
{
    throw ValueDoesNotFit(
        QStringLiteral("Value '%1' does not fit column '%2' exactly: %3").arg(value, column.name, why), QString(),
        column.name);
}

bool isWhole(const QVariant &value)
{
    // Only the four integer meta types count; a bool, a string of digits or a double holding 3.0
    // is not whole here.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

void requireWholeNumber(const TableColumn &column, const QVariant &value)
{
    if (!numbers::isFloating(value))
        return; // text that is not a whole number fails to bind; other values are whole
    // Example: 2.5 is refused and 3.0 passes; infinities and NaN pass because the finiteness test
    // comes first.
    const double number = value.toDouble();
    if (std::isfinite(number) && number != std::trunc(number))
        refuse(column, numbers::shortestDecimal(number), QStringLiteral("the column holds whole numbers only"));
}

void requireScale(const TableColumn &column, const QVariant &value)
{
    const QString text = numbers::decimalTextOf(value);
    const int places = numbers::decimalPlaces(text);
    // Example: "1.234" has 3 places, so a column with decimals 2 refuses it and one with 3 or more
    // keeps it.
    if (places > column.decimals)
        refuse(column, text,
               QStringLiteral("it has %1 decimal places and the column keeps %2").arg(places).arg(column.decimals));
}

void requireSingle(const TableColumn &column, const QVariant &value)
{
    const QString text = numbers::decimalTextOf(value);
    double number = value.toDouble();
    // Text and other non-numeric values are parsed from their decimal text, and refused already
    // when the text would not survive even as a double, since the FLOAT check below works on that
    // double.
    if (!numbers::isFloating(value) && !isWhole(value)) {
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok)
            return; // not a number: it fails to bind
        if (numbers::roundedAsDouble(text))
            refuse(column, text,
                   QStringLiteral("a FLOAT column would store it as %1")
                       .arg(numbers::shortestDecimal(static_cast<float>(number))));
    }
    if (const auto stored = numbers::roundedAsSingle(number))
        refuse(column, text, QStringLiteral("a FLOAT column would store it as %1").arg(*stored));
}

void requireDouble(const TableColumn &column, const QVariant &value)
{
    // Doubles are stored as they are; integers go through the 64-bit overload and other values
    // through their decimal text.
    if (numbers::isFloating(value))
        return;
    const std::optional<QString> stored = isWhole(value) ? numbers::roundedAsDouble(value.toLongLong())
                                                         : numbers::roundedAsDouble(numbers::decimalTextOf(value));
    if (stored)
        refuse(column, numbers::decimalTextOf(value),
               QStringLiteral("a DOUBLE column would store it as %1").arg(*stored));
}

QDateTime dateTimeOf(const QVariant &value)
{
    // A QDate becomes midnight; text tries a full ISO date-time with milliseconds first, then a
    // bare date at midnight, and is invalid when neither reads.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    return parsed;
}

QTime timeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime)
        return value.toTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().time();
    return QTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
}

void requireFractions(const TableColumn &column, const QTime &time, const QVariant &value)
{
    // QTime keeps milliseconds only, so a column with 3 or more digits cuts nothing; an invalid
    // time is not checked.
    if (!time.isValid() || column.decimals >= 3)
        return;
    int step = 1;
    // step is 10^(3 - decimals): with decimals 1 it is 100, so 12:00:00.250 is refused (250 % 100
    // = 50) and 12:00:00.200 passes.
    for (int digits = column.decimals; digits < 3; ++digits)
        step *= 10;
    if (time.msec() % step != 0)
        refuse(column, values::shownInMessage(value),
               QStringLiteral("the column keeps %1 digits of a second").arg(column.decimals));
}

} // namespace

void requireExactFit(const TableColumn &column, const QVariant &value)
{
    if (value.isNull())
        return;
    switch (column.mysqlType) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        requireWholeNumber(column, value);
        return;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        requireScale(column, value);
        return;
    case MYSQL_TYPE_FLOAT:
        requireSingle(column, value);
        return;
    case MYSQL_TYPE_DOUBLE:
        requireDouble(column, value);
        return;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: {
        const QDateTime when = dateTimeOf(value);
        // A date-time at exactly midnight counts as a plain date and passes; an unreadable value
        // passes too.
        if (when.isValid() && when.time() != QTime(0, 0))
            refuse(column, values::shownInMessage(value),
                   QStringLiteral("the column holds a date without a time of day"));
        return;
    }
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        requireFractions(column, dateTimeOf(value).time(), value);
        return;
    case MYSQL_TYPE_TIME:
        requireFractions(column, timeOf(value), value);
        return;
    default:
        return;
    }
}

} // namespace kgw::plugin
