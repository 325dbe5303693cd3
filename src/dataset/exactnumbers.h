#pragma once

// Whether a number keeps its value when it is held another way: as a decimal text with so many places, as a double,
// as a single-precision float. The passes and the connector libraries ask before they write a value into a column
// of another type, so that no value is rounded on its way.

#include <QString>
#include <QVariant>

#include <optional>

namespace kgw::numbers {

// The shortest decimal text that reads back as the same double, without an exponent ("0.1", "123456789").
QString shortestDecimal(double value);
QString shortestDecimal(float value); // as a single-precision float reads

// True for a value held as a double or a float.
bool isFloating(const QVariant &value);

// The value as the decimal text it stands for: a double as its shortest text, anything else as its text.
QString decimalTextOf(const QVariant &value);

// A decimal text as the shortest text of its number reads: no "+", no leading zeros before the units, no trailing
// zeros after the point ("+01.50" is "1.5", "-0.0" is "0"). Nothing for text that is no plain decimal number (an
// exponent included).
std::optional<QString> normalDecimal(const QString &text);

// The digits after the point that a decimal text needs (trailing zeros need none).
int decimalPlaces(const QString &decimalText);

// The double nearest to a decimal text or a whole number, as its shortest text, when that is another number than
// the one given ("12345678901234567890" is stored as "12345678901234567000"); nothing when the double holds it
// exactly.
std::optional<QString> roundedAsDouble(const QString &decimalText);
std::optional<QString> roundedAsDouble(qint64 whole);

// The same for a single-precision float: nothing when the float holds the number or reads as the same shortest text
// (0.1 as a float reads "0.1").
std::optional<QString> roundedAsSingle(double value);

} // namespace kgw::numbers
