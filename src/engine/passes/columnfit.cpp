#include "columnfit.h"

#include "dataset/exactnumbers.h"
#include "dataset/valueconversion.h"

#include <cmath>

namespace kgw {

namespace {

[[noreturn]] void refuse(const FieldDef &into, const QVariant &value, const QString &why)
{
    throw ValueDoesNotFit(QStringLiteral("Value '%1' does not fit field '%2' exactly: %3")
                              .arg(values::shownInMessage(value), into.name, why));
}

bool isWhole(const QVariant &value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

bool isDecimalField(FieldType type)
{
    return type == FieldType::BCD || type == FieldType::FMTBcd;
}

// A number into a whole-number field: a double or a decimal with a fraction does not fit; a decimal without one goes
// as the whole number it is ("12.00" as 12).
QVariant wholeNumber(const FieldDef &into, FieldType fromType, const QVariant &value)
{
    if (numbers::isFloating(value)) {
        const double number = value.toDouble();
        if (std::isfinite(number) && number != std::trunc(number))
            refuse(into, numbers::decimalTextOf(value), QStringLiteral("the field holds whole numbers only"));
        return value;
    }
    if (isDecimalField(fromType)) {
        const std::optional<QString> normal = numbers::normalDecimal(value.toString());
        if (normal && normal->contains(QLatin1Char('.')))
            refuse(into, value.toString(), QStringLiteral("the field holds whole numbers only"));
        if (normal)
            return *normal;
    }
    return value;
}

// A number into a decimal field of `into.decimals` places: a double goes as its shortest text, never rounded.
QVariant scaledNumber(const FieldDef &into, const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool || isWhole(value))
        return value;
    const QString text = numbers::decimalTextOf(value);
    const int places = numbers::decimalPlaces(text);
    if (places > into.decimals)
        refuse(into, text,
               QStringLiteral("it has %1 decimal places and the field keeps %2").arg(places).arg(into.decimals));
    return numbers::isFloating(value) ? QVariant(text) : value;
}

// A number into a double: a whole number beyond 2^53 or a decimal text with more digits than a double holds would be
// another number.
QVariant doubleNumber(const FieldDef &into, const QVariant &value)
{
    std::optional<QString> stored;
    if (isWhole(value))
        stored = numbers::roundedAsDouble(value.toLongLong());
    else if (value.typeId() == QMetaType::QString)
        stored = numbers::roundedAsDouble(value.toString());
    if (stored)
        refuse(into, value.toString(), QStringLiteral("a floating-point field would hold it as %1").arg(*stored));
    return value;
}

QDateTime dateTimeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QString)
        return values::parseDateTimeText(value.toString());
    return QDateTime();
}

QVariant dateOnly(const FieldDef &into, const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime)
        refuse(into, value, QStringLiteral("the field holds a date, not a time of day"));
    const QDateTime when = dateTimeOf(value);
    if (when.isValid() && when.time() != QTime(0, 0))
        refuse(into, value, QStringLiteral("the field holds a date without a time of day"));
    return value;
}

// A time of day goes with the date that stands for none (30 December 1899), or with none at all.
QVariant timeOnly(const FieldDef &into, const QVariant &value)
{
    const QDate date = value.typeId() == QMetaType::QDate ? value.toDate() : dateTimeOf(value).date();
    if (date.isValid() && date != QDate(1899, 12, 30))
        refuse(into, value, QStringLiteral("the field holds a time of day without a date"));
    return value;
}

QVariant fitted(const FieldDef &into, FieldType fromType, const QVariant &value)
{
    switch (into.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Word:
        return wholeNumber(into, fromType, value);
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return scaledNumber(into, value);
    case FieldType::Float:
    case FieldType::Currency:
        return doubleNumber(into, value);
    case FieldType::Date:
        return dateOnly(into, value);
    case FieldType::Time:
        return timeOnly(into, value);
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo:
        // A double as text would otherwise keep only 15 digits.
        return numbers::isFloating(value) ? QVariant(numbers::shortestDecimal(value.toDouble())) : value;
    default:
        return value;
    }
}

} // namespace

void PutExactly(Field into, FieldType fromType, const QVariant &value)
{
    into.SetAsVariant(value.isNull() ? value : fitted(into.Def(), fromType, value));
}

} // namespace kgw
