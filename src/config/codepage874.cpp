/*
 * Converts between QString and single-byte code page 874 text, one unit at a time: values below
 * 0x80 map to themselves and the upper half goes through a table built at compile time. Decoding
 * yields U+FFFD for bytes the table leaves unassigned. Encoding writes '?' for any character
 * without a byte, each half of a surrogate pair included, so the output has exactly one byte per
 * UTF-16 unit.
 */
#include "codepage874.h"

#include <array>

namespace kgw {
namespace {

constexpr char16_t kNone = 0xFFFD;

// Upper half of the code page: 0x80-0xFF. Thai letters sit at U+0E01.. in the same order as the bytes 0xA1..
constexpr std::array<char16_t, 128> buildUpperHalf()
{
    std::array<char16_t, 128> table{};
    for (auto &c : table)
        c = kNone;
    table[0x80 - 0x80] = 0x20AC; // euro sign
    table[0x85 - 0x80] = 0x2026; // ellipsis
    const char16_t quotes[] = {0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014};
    for (int i = 0; i < 7; ++i)
        table[0x91 - 0x80 + i] = quotes[i];
    table[0xA0 - 0x80] = 0x00A0;
    for (int b = 0xA1; b <= 0xDA; ++b)
        table[b - 0x80] = char16_t(0x0E01 + (b - 0xA1));
    for (int b = 0xDF; b <= 0xFB; ++b)
        table[b - 0x80] = char16_t(0x0E3F + (b - 0xDF));
    return table;
}

constexpr std::array<char16_t, 128> kUpperHalf = buildUpperHalf();

char encodeOne(char16_t c)
{
    if (c < 0x80)
        return char(c);
    // The two Thai ranges are inverted arithmetically, e.g. U+0E01 gives 0xA1, so only the
    // remaining characters need the linear search.
    if (c >= 0x0E01 && c <= 0x0E3A)
        return char(0xA1 + (c - 0x0E01));
    if (c >= 0x0E3F && c <= 0x0E5B)
        return char(0xDF + (c - 0x0E3F));
    for (int i = 0; i < 128; ++i) {
        // Without the kNone test, U+FFFD would match the first unassigned slot instead of becoming
        // '?'.
        if (kUpperHalf[i] == c && c != kNone)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QString fromCp874(const char *data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out[i] = QChar(b < 0x80 ? char16_t(b) : kUpperHalf[b - 0x80]);
    }
    return text;
}

QString fromCp874(const QByteArray &bytes)
{
    return fromCp874(bytes.constData(), bytes.size());
}

QByteArray toCp874(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const QChar *in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = encodeOne(in[i].unicode());
    return bytes;
}

} // namespace kgw
