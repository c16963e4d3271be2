// ColorIndexMap: an open-addressing hash map from a packed 24-bit RGB colour to an int, for the
// effects that look up every pixel's colour in a set of distinct colours in constant time.
#pragma once

#include <cstdint>
#include <vector>

class ColorIndexMap {
public:
    // Room for about expected colours before the table first grows.
    explicit ColorIndexMap(std::size_t expected = 16);

    // 0xRRGGBB from the first three bytes of a pixel.
    static std::uint32_t pack(const std::uint8_t* p) {
        return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
    }

    // The value stored for the colour; when the colour is absent it is stored with value and
    // inserted is set.
    int insert(std::uint32_t rgb, int value, bool* inserted);
    // The stored value, or missing when the colour is absent.
    int find(std::uint32_t rgb, int missing) const {
        std::size_t i = slot(rgb);
        while (true) {
            const Entry& e = table_[i];
            if (e.key == rgb) return e.value;
            if (e.key == kEmpty) return missing;
            i = (i + 1) & mask_;
        }
    }
    std::size_t size() const { return size_; }

private:
    // No packed colour reaches the top byte, so this key marks a free slot.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Entry {
        std::uint32_t key;
        int value;
    };

    std::size_t slot(std::uint32_t rgb) const {
        return std::size_t((rgb * 0x9E3779B1u) >> shift_) & mask_;
    }
    void grow();

    std::vector<Entry> table_;
    std::size_t mask_ = 0;
    int shift_ = 0;
    std::size_t size_ = 0;
};
