#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace kgw {

// The locate keys a whole-table copy has written so far, kept as a filter of fixed size (a Bloom filter): asked for a
// key it answers "may be written" for every key added, and now and then for one that was not, never "not written"
// for one that was. So it can tell the copy that a packet's rows cannot pair with any row it wrote, without holding
// the keys: a few bits per row, at most `mostBytes` whatever the table's size. A table larger than that only makes
// the "may be" answers more frequent.
// Not shared between threads: one thread adds and asks.
class WrittenKeys {
public:
    // Sized for `expectedKeys`: wrong answers stay rare up to that many keys.
    explicit WrittenKeys(qint64 expectedKeys);

    void add(const QString &key);
    bool mayHold(const QString &key) const;

    static constexpr size_t mostBytes = size_t(4) << 20;

private:
    static constexpr int probes = 8;
    static constexpr size_t bitsPerKey = 24;

    // The bit of each probe for `key`: two hashes combined, as a filter of this kind needs no more.
    template <typename Visit> void visitBits(const QString &key, Visit visit) const;

    std::vector<std::uint64_t> m_words;
    std::uint64_t m_mask = 0; // the number of bits, less one (a power of two)
};

} // namespace kgw
