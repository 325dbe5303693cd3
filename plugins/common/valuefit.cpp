#include "valuefit.h"

#include <QDateTime>
#include <QLocale>

#include <mysql.h>

#include <cmath>

namespace kgw::plugin {

namespace {

[[noreturn]] void refuse(const TableColumn &column, const QString &value, const QString &why)
{
    throw ValueDoesNotFit(
        QStringLiteral("Value '%1' does not fit column '%2' exactly: %3").arg(value, column.name, why).toStdString());
}

bool isFloating(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The shortest decimal text that reads back as the same double, without an exponent.
QString decimalText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// The digits after the point that a decimal text needs (trailing zeros need none).
int decimalsOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype point = trimmed.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    qsizetype end = trimmed.size();
    while (end > point + 1 && trimmed[end - 1] == QLatin1Char('0'))
        --end;
    return int(end - point - 1);
}

// The value as a number and as the text it stands for; false when it is no number.
bool numberOf(const QVariant &value, double &number, QString &text)
{
    if (isFloating(value)) {
        number = value.toDouble();
        text = decimalText(number);
        return std::isfinite(number);
    }
    bool ok = false;
    text = value.toString().trimmed();
    number = text.toDouble(&ok);
    return ok && std::isfinite(number);
}

void requireWholeNumber(const TableColumn &column, const QVariant &value)
{
    if (!isFloating(value))
        return; // text that is not a whole number fails to bind; other values are whole
    const double number = value.toDouble();
    if (std::isfinite(number) && number != std::trunc(number))
        refuse(column, decimalText(number), QStringLiteral("the column holds whole numbers only"));
}

void requireScale(const TableColumn &column, const QVariant &value)
{
    double number = 0;
    QString text;
    if (!numberOf(value, number, text))
        return; // not a number: the server refuses it
    if (decimalsOf(text) > column.decimals)
        refuse(column, text,
               QStringLiteral("it has %1 decimal places and the column keeps %2")
                   .arg(decimalsOf(text))
                   .arg(column.decimals));
}

// A FLOAT keeps about seven digits: a value fits when the single-precision number is the same number, or reads as
// the same shortest decimal text (0.1 goes into a FLOAT as 0.1).
void requireSingle(const TableColumn &column, const QVariant &value)
{
    double number = 0;
    QString text;
    if (!numberOf(value, number, text))
        return;
    const float single = static_cast<float>(number);
    if (static_cast<double>(single) == number)
        return;
    const QString singleText = QString::number(single, 'f', QLocale::FloatingPointShortest);
    if (singleText == decimalText(number))
        return;
    refuse(column, text, QStringLiteral("a FLOAT column would store it as %1").arg(singleText));
}

// A decimal text as the shortest text of its number would read: no sign "+", no leading zeros before the units, no
// trailing zeros after the point ("+01.50" is "1.5"). Empty for a text in exponent form.
QString normalDecimal(QString text)
{
    text = text.trimmed();
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return QString();
    QString sign;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        sign = text.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString();
        text.remove(0, 1);
    }
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    while (text.size() > 1 && text.startsWith(QLatin1Char('0')) && text[1] != QLatin1Char('.'))
        text.remove(0, 1);
    return text == QLatin1String("0") ? text : sign + text;
}

// A DOUBLE holds about 16 digits: a whole number beyond 2^53, or a decimal text with more digits than that, would be
// stored as a neighbouring number.
void requireDouble(const TableColumn &column, const QVariant &value)
{
    if (isFloating(value))
        return;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
        value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt) {
        const qint64 whole = value.toLongLong();
        if (static_cast<qint64>(static_cast<double>(whole)) != whole)
            refuse(column, QString::number(whole),
                   QStringLiteral("a DOUBLE column would store it as %1").arg(decimalText(double(whole))));
        return;
    }
    double number = 0;
    QString text;
    if (!numberOf(value, number, text))
        return;
    const QString normal = normalDecimal(text);
    const QString stored = normalDecimal(decimalText(number));
    if (!normal.isEmpty() && normal != stored)
        refuse(column, text, QStringLiteral("a DOUBLE column would store it as %1").arg(stored));
}

QDateTime dateTimeOf(const QVariant &value)
{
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
    if (!time.isValid() || column.decimals >= 3)
        return;
    int step = 1;
    for (int digits = column.decimals; digits < 3; ++digits)
        step *= 10;
    if (time.msec() % step != 0)
        refuse(column, value.toString(), QStringLiteral("the column keeps %1 digits of a second").arg(column.decimals));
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
        if (when.isValid() && when.time() != QTime(0, 0))
            refuse(column, value.toString(), QStringLiteral("the column holds a date without a time of day"));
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
