/*
 * Converts field values between what callers hand in and the form each FieldType keeps in memory,
 * and back. coerce is the way in: it parses text, rounds and range-checks integers, normalizes BCD
 * text, turns numbers into dates and dates into numbers, and refuses text too wide for its field.
 * toString, toInteger, toFloat, toDateTime and toBytes read a stored value back as a requested
 * kind. A null reads as an empty or zero value, and a kind the field cannot give raises an access
 * error. Dates cross to numbers as OLE day counts from 1899-12-30. appendKey, keyValue, sameValue
 * and compare give values one spelling for keys, equality and ordering.
 */
#include "valueconversion.h"

#include "config/codepage874.h"
#include "config/error.h"
#include "exactnumbers.h"
#include "valueformat.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kgw::values {

namespace {

// Marked noreturn so the switch defaults that call it need no return after it.
[[noreturn]] void accessError(const FieldDef &def, const char *typeName)
{
    throw Error(QStringLiteral("Cannot access field '%1' as type %2").arg(def.name, QLatin1String(typeName)));
}

// Blob kinds take empty text as a value; coerce makes it null only for the non-text, non-blob
// types.
bool isBlobKind(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::WideMemo || t == FieldType::Blob || t == FieldType::DataSet;
}

qint64 checkedRange(const FieldDef &def, qint64 v)
{
    qint64 lo = std::numeric_limits<qint64>::min(), hi = std::numeric_limits<qint64>::max();
    // LargeInt and any other type keep the full qint64 range. SmallInt 40000 throws, naming -32768
    // to 32767.
    if (def.type == FieldType::SmallInt)
        lo = -32768, hi = 32767;
    else if (def.type == FieldType::Integer)
        lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    else if (def.type == FieldType::Word)
        lo = 0, hi = 65535;
    if (v < lo || v > hi)
        throw Error(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                        .arg(v)
                        .arg(def.name)
                        .arg(lo)
                        .arg(hi));
    return v;
}

QVariant integerValue(const FieldDef &def, qint64 v)
{
    v = checkedRange(def, v);
    // After the range check every non-LargeInt value fits an int.
    return def.type == FieldType::LargeInt ? QVariant(qlonglong(v)) : QVariant(int(v));
}

qint64 parseInteger(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are allowed, a fraction is not: " 42 " gives 42 and "12.0" throws.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

double parseFloat(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

// Bool is not counted as numeric, so coerce tests for it on its own where it is accepted.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Text is never cut to fit: a value the field cannot hold whole is an error, so no shorter value (another patient's
// number, half a result) can ever be stored or sent in its place. Width and length count characters.
QString fitted(const FieldDef &def, const QString &text)
{
    // A width of 0 sets no limit, and only String and WideString are checked. Memo text is never
    // refused for length.
    if (def.size > 0 && (def.type == FieldType::String || def.type == FieldType::WideString) && text.size() > def.size)
        throw Error(QStringLiteral("Text of %1 characters does not fit field '%2' of width %3")
                        .arg(text.size())
                        .arg(def.name)
                        .arg(def.size));
    return text;
}

QByteArray utf16Bytes(const QString &text)
{
    // Two bytes per UTF-16 code unit, in the order QString holds them in memory.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

qint64 roundHalfEven(double value)
{
    // Values at or beyond ±9.2e18 are refused, which keeps the final conversion within qint64.
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        throw Error(QStringLiteral("%1 is out of the integer range").arg(value));
    const double floor = std::floor(value);
    const double diff = value - floor;
    double result = floor;
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, which
    // is odd, so -2 comes out.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
    return qint64(result);
}

double toOleDate(const QDateTime &value)
{
    // The day count runs from 1899-12-30, and the time of day becomes the fractional part.
    const qint64 days = QDate(1899, 12, 30).daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / double(packet::kMsPerDay);
    // Before the base day the fraction is subtracted, so 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromOleDate(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        throw Error(QStringLiteral("%1 is not a valid date").arg(value));
    // Whole and fraction are split by truncation, and the fraction's magnitude is the time, so
    // -1.25 reads back as 1899-12-29 06:00.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    const int ms = int(std::llround(fraction * double(packet::kMsPerDay)));
    // Rounding a fraction just below 1 could give a full day of milliseconds, which no QTime
    // holds, so it is held at the day's last millisecond.
    return packet::wallClock(date, QTime::fromMSecsSinceStartOfDay(std::min(ms, int(packet::kMsPerDay) - 1)));
}

QDateTime parseDateTimeText(const QString &input)
{
    // Either year-month-day or day/month/year. The date form is anchored only at the start, and
    // whatever follows it must match the time form.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})|^(\\d{1,2})/(\\d{1,2})/(\\d{4})"));
    // The time follows a space or "T": hours and minutes, then optional seconds, then an optional
    // fraction of 1 to 3 digits after "." or ",".
    static const QRegularExpression timeForm(
        QStringLiteral("^[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,3}))?)?$"));
    const QString text = input.trimmed();
    const auto m = form.match(text);
    if (!m.hasMatch())
        return QDateTime();
    QDate date;
    // Slash dates are day first: "03/04/2024" is 3 April 2024.
    if (!m.captured(1).isEmpty())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else
        date = QDate(m.captured(6).toInt(), m.captured(5).toInt(), m.captured(4).toInt());
    if (!date.isValid())
        return QDateTime();
    const QString rest = text.mid(m.capturedLength());
    QTime time(0, 0);
    if (!rest.isEmpty()) {
        const auto t = timeForm.match(rest);
        if (!t.hasMatch())
            return QDateTime();
        // The fraction is padded on the right, so ".5" means 500 ms and ".05" means 50 ms.
        const int ms = t.captured(4).isEmpty() ? 0 : t.captured(4).leftJustified(3, u'0').toInt();
        time = QTime(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt(), ms);
        if (!time.isValid())
            return QDateTime();
    }
    return packet::wallClock(date, time);
}

QVariant coerce(const FieldDef &def, const QVariant &value)
{
    // Null and invalid input both make the field null.
    if (value.isNull() || !value.isValid())
        return QVariant();
    const bool text = value.typeId() == QMetaType::QString;
    const QString str = text ? value.toString() : QString();
    // Blank text clears a numeric, boolean or date field, while text and blob fields keep it as a
    // value.
    if (text && str.trimmed().isEmpty() && !isBlobKind(def.type) && def.type != FieldType::String &&
        def.type != FieldType::WideString)
        return QVariant(); // empty text into a numeric, boolean or date field makes it null

    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Word:
        // Every integer path ends in integerValue, so the range check holds whatever the source.
        // Doubles are rounded half to even first.
        if (text)
            return integerValue(def, parseInteger(str));
        if (value.typeId() == QMetaType::Bool)
            return integerValue(def, value.toBool() ? 1 : 0);
        if (isFloatVariant(value))
            return integerValue(def, roundHalfEven(value.toDouble()));
        if (isNumeric(value))
            return integerValue(def, value.toLongLong());
        break;
    case FieldType::Float:
    case FieldType::Currency:
        if (text)
            return parseFloat(str);
        if (isNumeric(value) || value.typeId() == QMetaType::Bool)
            return value.toDouble();
        // A date given to a float field becomes its OLE day number.
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return toOleDate(value.toDateTime());
        break;
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        QString decimal;
        if (text)
            decimal = packet::normalizeDecimal(str);
        else if (isFloatVariant(value))
            decimal = packet::normalizeDecimal(QString::number(value.toDouble(), 'f', std::clamp(def.decimals, 0, 15)));
        else if (isNumeric(value))
            decimal = QString::number(value.toLongLong());
        // A value of any other type, a Bool for one, leaves the text empty and ends here.
        if (decimal.isEmpty())
            throw Error(QStringLiteral("'%1' is not a valid BCD value").arg(value.toString()));
        return decimal;
    }
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::Bool)
            return value;
        // Any non-zero number is true, so 0.5 is true.
        if (isNumeric(value))
            return value.toDouble() != 0;
        // Text is matched in upper case, so "yes", "Y" and "true" all read as true.
        if (text) {
            const QString t = str.trimmed().toUpper();
            if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("Y") ||
                t == QLatin1String("YES") || t == QLatin1String("1"))
                return true;
            if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("N") ||
                t == QLatin1String("NO") || t == QLatin1String("0"))
                return false;
            throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(str));
        }
        break;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        QDateTime dt;
        if (text) {
            dt = parseDateTimeText(str);
            // A bare time such as "14:30" fails the date forms, so a Time field retries it on the
            // OLE base day.
            if (!dt.isValid() && def.type == FieldType::Time) {
                const QTime t = parseDateTimeText(QStringLiteral("1899-12-30 ") + str.trimmed()).time();
                if (t.isValid())
                    dt = packet::wallClock(QDate(1899, 12, 30), t);
            }
            if (!dt.isValid())
                throw Error(QStringLiteral("'%1' is not a valid date").arg(str));
        } else if (value.typeId() == QMetaType::QDateTime) {
            dt = value.toDateTime();
        } else if (value.typeId() == QMetaType::QDate) {
            dt = packet::wallClock(value.toDate(), QTime(0, 0));
        } else if (value.typeId() == QMetaType::QTime) {
            dt = packet::wallClock(QDate(1899, 12, 30), value.toTime());
        } else if (isNumeric(value)) {
            dt = fromOleDate(value.toDouble());
        } else {
            break;
        }
        // A date-time variant that is itself invalid makes the field null rather than raising an
        // error.
        if (!dt.isValid())
            return QVariant();
        if (def.type == FieldType::Date)
            return dt.date();
        if (def.type == FieldType::Time)
            return dt.time();
        return packet::wallClock(dt.date(), dt.time());
    }
    case FieldType::String:
    case FieldType::WideString:
        // Byte input is decoded with fromCp874 and is subject to the same width check.
        if (value.typeId() == QMetaType::QByteArray)
            return fitted(def, fromCp874(value.toByteArray()));
        // Dates, times and doubles are rendered through toString under a matching source type. A
        // double thus shows at most 15 significant digits before the width check.
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate ||
            value.typeId() == QMetaType::QTime || value.typeId() == QMetaType::Double) {
            FieldDef source;
            source.type = value.typeId() == QMetaType::QDate    ? FieldType::Date
                          : value.typeId() == QMetaType::QTime  ? FieldType::Time
                          : value.typeId() == QMetaType::Double ? FieldType::Float
                                                                : FieldType::DateTime;
            return fitted(def, toString(source, value));
        }
        return fitted(def, value.toString());
    case FieldType::Memo:
        if (value.typeId() == QMetaType::QByteArray)
            return fromCp874(value.toByteArray());
        return value.toString();
    case FieldType::WideMemo:
        if (value.typeId() == QMetaType::QByteArray)
            return packet::textFromUtf16(value.toByteArray());
        return value.toString();
    case FieldType::Blob:
    case FieldType::DataSet:
    case FieldType::Unknown:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        // Text stored in a byte field is encoded with toCp874.
        if (text)
            return toCp874(str);
        break;
    case FieldType::ADT:
        // Any assignment to an ADT field is refused, null and empty text excepted, since those
        // return earlier.
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(def.name));
    }
    // Reached by every type a branch above did not accept, such as a date for an integer field or
    // a Bool for a blob.
    throw Error(QStringLiteral("Cannot assign a value of type %1 to field '%2'")
                    .arg(QString::fromLatin1(value.typeName()), def.name));
}

QString toString(const FieldDef &def, const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (def.type) {
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Currency:
        // At most 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time: {
        const QTime t = value.toTime();
        // Milliseconds are shown only when there are some, so 10:15:00.000 prints as "10:15:00".
        return t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
    }
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case FieldType::Blob:
    case FieldType::DataSet:
    case FieldType::Unknown:
        // Byte kinds are shown as their bytes decoded with fromCp874.
        return fromCp874(value.toByteArray());
    default:
        return value.toString();
    }
}

QString shownInMessage(const QVariant &value)
{
    const auto as = [&value](FieldType type) {
        FieldDef def;
        def.type = type;
        return toString(def, value);
    };
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Messages show a double's shortest exact text, unlike toString's 15 significant digits,
        // so a refused value appears exactly as it was.
        return numbers::shortestDecimal(value.toDouble());
    case QMetaType::QDateTime:
        return as(FieldType::DateTime);
    case QMetaType::QDate:
        return as(FieldType::Date);
    case QMetaType::QTime:
        return as(FieldType::Time);
    default:
        return value.toString();
    }
}

qint64 toInteger(const FieldDef &def, const QVariant &value)
{
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Word:
        // Null counts as 0 for every convertible type, Boolean included, since a null bool reads
        // false.
        return value.isNull() ? 0 : value.toLongLong();
    case FieldType::Boolean:
        return value.toBool() ? 1 : 0;
    case FieldType::Float:
    case FieldType::Currency:
        return value.isNull() ? 0 : roundHalfEven(value.toDouble());
    case FieldType::BCD:
    case FieldType::FMTBcd:
        // BCD text goes through a double before rounding half to even.
        return value.isNull() ? 0 : roundHalfEven(value.toString().toDouble());
    case FieldType::String:
    case FieldType::WideString:
        // Empty text counts as 0. Any other text must be a whole number, or parseInteger throws.
        return value.isNull() || value.toString().isEmpty() ? 0 : parseInteger(value.toString());
    default:
        accessError(def, "Integer");
    }
}

double toFloat(const FieldDef &def, const QVariant &value)
{
    if (value.isNull())
        return 0.0;
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Word:
    case FieldType::Float:
    case FieldType::Currency:
        return value.toDouble();
    case FieldType::Boolean:
        return value.toBool() ? 1.0 : 0.0;
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return value.toString().toDouble();
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        // Date kinds go through toDateTime, so a Time becomes its fraction of a day on the OLE
        // base day.
        return toOleDate(toDateTime(def, value));
    case FieldType::String:
    case FieldType::WideString:
        return value.toString().isEmpty() ? 0.0 : parseFloat(value.toString());
    default:
        accessError(def, "Float");
    }
}

QDateTime toDateTime(const FieldDef &def, const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    switch (def.type) {
    case FieldType::Date:
        // Every branch rebuilds the result from date and time alone, with a Date at midnight and a
        // Time on 1899-12-30.
        return QDateTime(value.toDate(), QTime(0, 0));
    case FieldType::Time:
        return QDateTime(QDate(1899, 12, 30), value.toTime());
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        return QDateTime(dt.date(), dt.time());
    }
    case FieldType::Float:
    case FieldType::Currency: {
        const QDateTime dt = fromOleDate(value.toDouble());
        return QDateTime(dt.date(), dt.time());
    }
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo: {
        // Blank text reads as a null date-time, while other text that does not parse throws.
        if (value.toString().trimmed().isEmpty())
            return QDateTime();
        const QDateTime dt = parseDateTimeText(value.toString());
        if (!dt.isValid())
            throw Error(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
        return QDateTime(dt.date(), dt.time());
    }
    default:
        accessError(def, "DateTime");
    }
}

QByteArray toBytes(const FieldDef &def, const QVariant &value)
{
    if (value.isNull())
        return QByteArray();
    switch (def.type) {
    case FieldType::Blob:
    case FieldType::DataSet:
    case FieldType::Unknown:
        return value.toByteArray();
    case FieldType::Memo:
    case FieldType::String:
        // Narrow text becomes bytes with toCp874, and wide text its UTF-16 units.
        return toCp874(value.toString());
    case FieldType::WideMemo:
    case FieldType::WideString:
        return utf16Bytes(value.toString());
    default:
        // Other types give their toString text in UTF-8.
        return toString(def, value).toUtf8();
    }
}

// Each value is written as tag, length, ":" and text, so concatenated keys cannot run together:
// the string "1:" gives "S2:1:", 42 gives "I2:42" and null gives "N0:".
void appendKey(QString &key, const QVariant &value)
{
    QString image;
    QChar tag;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        tag = u'N';
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    // Bool shares the integer tag, so true and 1 make the same key.
    case QMetaType::Bool:
        tag = u'I';
        image = QString::number(value.toLongLong());
        break;
    case QMetaType::Double: {
        tag = u'F';
        const double d = value.toDouble();
        // Negative zero is folded into 0, and 17 significant digits keep distinct doubles
        // distinct.
        image = QString::number(d == 0.0 ? 0.0 : d, 'g', 17);
        break;
    }
    case QMetaType::QDate:
        tag = u'D';
        // Dates and times are keyed by their Julian day and milliseconds, never by text that
        // depends on a format.
        image = QString::number(value.toDate().toJulianDay());
        break;
    case QMetaType::QTime:
        tag = u'T';
        image = QString::number(value.toTime().msecsSinceStartOfDay());
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        tag = u'M';
        image = QString::number(dt.date().toJulianDay()) + u'.' + QString::number(dt.time().msecsSinceStartOfDay());
        break;
    }
    case QMetaType::QByteArray:
        tag = u'B';
        // Latin-1 maps each byte to one character, so the length counts bytes.
        image = QString::fromLatin1(value.toByteArray());
        break;
    default:
        tag = u'S';
        image = value.toString();
        break;
    }
    key += tag;
    key += QString::number(image.size());
    key += u':';
    key += image;
}

QVariant keyValue(const FieldDef &def, const QVariant &value)
{
    if ((def.type != FieldType::BCD && def.type != FieldType::FMTBcd) || value.isNull())
        return value;
    QString text = value.toString();
    // Only text with a point is trimmed, so "100" keeps its zeros while "1.50" becomes "1.5" and
    // "2.00" becomes "2".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // "-0.0" trims to "-0", which is keyed as "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Different types never match, so an int 1 and a double 1.0 differ.
    if (a.typeId() != b.typeId())
        return false;
    return a == b;
}

int compare(const QVariant &a, const QVariant &b)
{
    // Nulls sort before every value and equal each other.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (a.typeId()) {
    case QMetaType::QString:
        // Strings compare by UTF-16 code units, case-sensitive.
        return a.toString().compare(b.toString());
    case QMetaType::QByteArray:
        return a.toByteArray().compare(b.toByteArray());
    default: {
        // Values that QVariant cannot order, unordered comparisons included, count as equal.
        const QPartialOrdering order = QVariant::compare(a, b);
        if (order == QPartialOrdering::Less)
            return -1;
        if (order == QPartialOrdering::Greater)
            return 1;
        return 0;
    }
    }
}

} // namespace kgw::values
