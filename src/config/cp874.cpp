/*
 * Turns a QString into single-byte code page 874 text, one byte per character. ASCII passes
 * through, the two Thai blocks are shifted by a fixed offset, a few single code points have bytes
 * of their own, and anything else becomes '?'.
 */
#include "myxml.h"

namespace kgw {

static char cp874Byte(char16_t c)
{
    if (c < 0x80)
        return char(c);
    // U+0E01 gives 0xA1 and U+0E3A gives 0xA1 + 0x39 = 0xDA; the next block gives 0xDF for U+0E3F
    // up to 0xFB for U+0E5B.
    if (c >= 0x0E01 && c <= 0x0E3A)
        return char(0xA1 + (c - 0x0E01));
    if (c >= 0x0E3F && c <= 0x0E5B)
        return char(0xDF + (c - 0x0E3F));
    switch (c) {
    case 0x20AC:
        return char(0x80);
    case 0x2026:
        return char(0x85);
    case 0x2018:
        return char(0x91);
    case 0x2019:
        return char(0x92);
    case 0x201C:
        return char(0x93);
    case 0x201D:
        return char(0x94);
    case 0x2022:
        return char(0x95);
    case 0x2013:
        return char(0x96);
    case 0x2014:
        return char(0x97);
    case 0x00A0:
        return char(0xA0);
    default:
        return '?';
    }
}

QByteArray EncodeCp874(const QString &text)
{
    QByteArray bytes;
    // Reserves one byte per UTF-16 unit, an upper bound, since a surrogate pair yields a single
    // byte.
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // For a pair, c is still the high surrogate, which no case maps, so the default '?' is
        // appended.
        bytes.append(cp874Byte(c.unicode()));
    }
    return bytes;
}

} // namespace kgw
