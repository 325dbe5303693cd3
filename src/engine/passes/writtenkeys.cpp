/*
 * Sets and tests the bits of a fixed-size Bloom filter: add sets the probes bits a key hashes to,
 * and mayHold answers true only if all of them are set.
 */
#include "writtenkeys.h"

#include <QHash>

#include <algorithm>
#include <bit>

namespace kgw {

WrittenKeys::WrittenKeys(qint64 expectedKeys)
{
    constexpr size_t mostBits = mostBytes * 8;
    // Example: 1000 keys need 24000 bits, which bit_ceil raises to 32768 bits, giving 512 words
    // and a mask of 32767. The upper clamp keeps keys * bitsPerKey from overflowing.
    const size_t keys = size_t(std::clamp<qint64>(expectedKeys, 1, mostBits / bitsPerKey + 1));
    // The size is a power of two of at least 4096 bits, so the masking in visitBits wraps a probe
    // onto a valid bit.
    const size_t bits = std::clamp(std::bit_ceil(keys * bitsPerKey), size_t(4096), mostBits);
    m_words.assign(bits / 64, 0);
    m_mask = bits - 1;
}

template <typename Visit> void WrittenKeys::visitBits(const QString &key, Visit visit) const
{
    const std::uint64_t first = qHash(key, size_t(0x51ed270b27a3c6f9ULL));
    const std::uint64_t step = qHash(key, size_t(0x2545f4914f6cdd1dULL)) | 1; // odd: the probes never repeat
    for (int i = 0; i < probes; ++i)
        visit((first + std::uint64_t(i) * step) & m_mask);
}

void WrittenKeys::add(const QString &key)
{
    visitBits(key, [this](std::uint64_t bit) { m_words[bit / 64] |= std::uint64_t(1) << (bit % 64); });
}

bool WrittenKeys::mayHold(const QString &key) const
{
    bool all = true;
    // A single clear probe bit proves the key was never added.
    visitBits(key, [&](std::uint64_t bit) { all = all && (m_words[bit / 64] >> (bit % 64) & 1); });
    return all;
}

} // namespace kgw
