// Linear probing with a load factor of at most one half; the table doubles when it fills.
#include "core/imageeffect/colorindexmap.h"

namespace {

// Probes begin at the slot taken from the top bits of a multiplied key and step forward, wrapping
// at the mask, until the colour or a free slot turns up. Table length, mask and shift describe one
// power-of-two size, so the constructor and growth set all three together.
int log2Ceil(std::size_t n) {
    int bits = 0;
    while ((std::size_t(1) << bits) < n) ++bits;
    return bits;
}

} // namespace

ColorIndexMap::ColorIndexMap(std::size_t expected) {
    // At most 2^24 colours exist, so 2^25 slots always suffice.
    const std::size_t wanted = expected > (std::size_t(1) << 24) ? std::size_t(1) << 24 : expected;
    const int bits = log2Ceil(wanted * 2 < 16 ? 16 : wanted * 2);
    table_.assign(std::size_t(1) << bits, Entry{kEmpty, 0});
    mask_ = table_.size() - 1;
    shift_ = 32 - bits;
}

int ColorIndexMap::insert(std::uint32_t rgb, int value, bool* inserted) {
    std::size_t i = slot(rgb);
    while (true) {
        Entry& e = table_[i];
        if (e.key == rgb) {
            *inserted = false;
            return e.value;
        }
        if (e.key == kEmpty) break;
        i = (i + 1) & mask_;
    }
    table_[i] = Entry{rgb, value};
    *inserted = true;
    // With 16 slots the ninth colour makes 18 > 16 and doubles the table to 32, so a free slot
    // always remains to end a probe.
    if (++size_ * 2 > table_.size()) grow();
    return value;
}

void ColorIndexMap::grow() {
    std::vector<Entry> old;
    old.swap(table_);
    const int bits = 32 - shift_ + 1;
    table_.assign(std::size_t(1) << bits, Entry{kEmpty, 0});
    mask_ = table_.size() - 1;
    shift_ = 32 - bits;
    for (const Entry& e : old) {
        if (e.key == kEmpty) continue;
        // The shift has changed, so the home slot of every key must be computed again.
        std::size_t i = slot(e.key);
        while (table_[i].key != kEmpty) i = (i + 1) & mask_;
        table_[i] = e;
    }
}
