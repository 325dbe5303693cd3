/*
 * Tells whether a number keeps its value when held as a double, as a single-precision float or as
 * decimal text, by comparing shortest round-trip texts. shortestText renders a double or float in
 * fixed form, and the public functions build on it. normalDecimal turns decimal text into one
 * canonical spelling. decimalPlaces, and the text form of roundedAsDouble, compare against that
 * spelling. Each rounding check returns the text of the stored value only when it differs from the
 * number given, and nothing otherwise.
 */
#include "exactnumbers.h"

#include <charconv>
#include <cmath>

namespace kgw::numbers {

namespace {

// The shortest fixed-point text that reads back as the same number of its own precision.
template <typename Number> QString shortestText(Number value)
{
    // Returning early keeps negative zero from being written with a sign.
    if (value == 0)
        return QStringLiteral("0"); // -0 as well
    // The longest fixed-form shortest text of any finite double, with its fraction digits, stays
    // well under 400 characters.
    char text[400];
    // With a format and no precision, to_chars writes the fewest digits that read back as the same
    // value, so 0.1 gives "0.1" and not its full binary expansion.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QString::fromLatin1(text, result.ptr - text);
}

} // namespace

QString shortestDecimal(double value)
{
    return shortestText(value);
}

QString shortestDecimal(float value)
{
    return shortestText(value);
}

bool isFloating(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

QString decimalTextOf(const QVariant &value)
{
    // Floating values go through the shortest text, so a double 0.1 yields "0.1". Any other
    // variant yields its own text, trimmed.
    return isFloating(value) ? shortestDecimal(value.toDouble()) : value.toString().trimmed();
}

std::optional<QString> normalDecimal(const QString &input)
{
    QString text = input.trimmed();
    bool negative = false;
    // Only one sign is taken off. A second sign is left in the text and fails the digit check
    // below, so "--5" gives nothing.
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // A lone "." or an empty string (a sign alone included) is no number.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    for (const QString &part : {whole, fraction}) {
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
    }
    // "007" becomes "7", and "0" keeps its single zero.
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    // ".5" has an empty whole part, which becomes "0" so the result reads "0.5".
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // "5." and "5.00" both lose the whole fraction and come out as "5".
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString normal = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    // Zero is returned before the sign is put back, so "-0.00" gives "0" and not "-0".
    if (normal == QLatin1String("0"))
        return normal;
    return negative ? QLatin1Char('-') + normal : normal;
}

int decimalPlaces(const QString &decimalText)
{
    // Text that is no plain decimal counts as having no places.
    const std::optional<QString> normal = normalDecimal(decimalText);
    if (!normal)
        return 0;
    const qsizetype point = normal->indexOf(QLatin1Char('.'));
    // "1.250" normalizes to "1.25": point at 1, size 4, so 4 - 1 - 1 = 2 places.
    return point < 0 ? 0 : int(normal->size() - point - 1);
}

std::optional<QString> roundedAsDouble(const QString &decimalText)
{
    const std::optional<QString> normal = normalDecimal(decimalText);
    bool ok = false;
    const double value = decimalText.trimmed().toDouble(&ok);
    if (!normal || !ok || !std::isfinite(value))
        return std::nullopt; // not a plain decimal: its reader refuses it or takes it as it is written
    const QString stored = shortestDecimal(value);
    // "12345678901234567890" reads as a double whose shortest text is "12345678901234567000". That
    // differs from the normal text, so it is returned. "0.1" matches and gives nothing.
    return stored == *normal ? std::nullopt : std::optional<QString>(stored);
}

std::optional<QString> roundedAsDouble(qint64 whole)
{
    // 2^53 + 1 (9007199254740993) becomes 9007199254740992 as a double. Converting that back gives
    // a different qint64, so "9007199254740992" is returned.
    const double value = static_cast<double>(whole);
    // 2^63 itself is beyond qint64; every double below it converts back.
    if (value < 9223372036854775808.0 && static_cast<qint64>(value) == whole)
        return std::nullopt;
    // The largest qint64 rounds up to exactly 2^63, which fails the bound check and so lands here
    // as "9223372036854775808".
    return shortestDecimal(value);
}

std::optional<QString> roundedAsSingle(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const float single = static_cast<float>(value);
    // A double that a float holds bit for bit, such as 0.5, needs no report.
    if (static_cast<double>(single) == value)
        return std::nullopt;
    const QString singleText = shortestText(single);
    // 0.1 is not exactly a float, but the float's shortest text "0.1" equals the double's, so
    // nothing is reported. 16777217 becomes the float 16777216 and is reported.
    if (singleText == shortestDecimal(value))
        return std::nullopt;
    return singleText;
}

} // namespace kgw::numbers
