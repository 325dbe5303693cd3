/*
 * Turns decimal text into one canonical plain form and decodes little-endian UTF-16 bytes into a
 * QString. The functions share no state and can be called in any order.
 */
#include "valueformat.h"

#include <QStringDecoder>

#include <cmath>

namespace kgw::packet {

namespace {

// True when no digit from 1 to 9 appears, so "0.000" counts as zero.
bool allZero(const QString &digits)
{
    for (QChar c : digits) {
        if (c >= u'1' && c <= u'9')
            return false;
    }
    return true;
}

} // namespace

QString normalizeDecimal(const QString &input)
{
    QString text = input.trimmed();
    // Exponent forms go through a double, printed with 15 fraction digits and then trimmed:
    // "1.5e2" gives "150.000000000000000", then "150.", then "150".
    if (text.contains(u'e') || text.contains(u'E')) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return QString();
        text = QString::number(v, 'f', 15);
        while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
            text.chop(1);
    }
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    const qsizetype dot = text.indexOf(u'.');
    QString whole = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return QString();
    // Only ASCII digits pass, because isDigit alone also accepts other scripts' digits. A second
    // sign or a second '.' ends up here and fails.
    for (const QString &part : {whole, fraction}) {
        for (QChar c : part) {
            if (!c.isDigit() || c.unicode() > u'9')
                return QString();
        }
    }
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString result = whole;
    if (!fraction.isEmpty())
        result += u'.' + fraction;
    // A negative zero loses its sign: "-0.00" gives "0.00".
    const bool zero = allZero(result);
    if (negative && !zero)
        result.prepend(u'-');
    return result;
}

QString textFromUtf16(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf16LE,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // An odd trailing byte is dropped by rounding the length down to an even count.
    return decoder.decode(QByteArrayView(bytes.constData(), bytes.size() / 2 * 2));
}

} // namespace kgw::packet
