// The GIF encoder: palettes, the k-d tree search, LZW coding and the file's blocks. The output
// depends on nothing but the pixels and the delay, so the same frames give the same bytes.
#include "std_core/graphics/gifwriter.h"

#include "std_core/data/checked.h"
#include "std_core/platform/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kLzwMinimumCodeSize = 8;
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kLastCode = 4095;
constexpr std::size_t kLzwTableEntries = std::size_t(4096) * 256;
// The median cut splits its first three levels (8 subtrees) in parallel when they are large.
constexpr int kParallelSplitNodes = 8;
constexpr std::size_t kParallelSplitPixels = 16384;
// Rows of pixels mapped to palette indices per parallel task.
constexpr std::uint32_t kRowsPerTask = 16;

void appendU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

bool writeAll(std::FILE* file, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return false;
    return std::ferror(file) == 0;
}

inline std::uint32_t packRgb(int r, int g, int b) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

inline int component(std::uint32_t pixel, int c) {
    return int((pixel >> (8 * c)) & 0xFF);
}

// Small open-addressed map from 24-bit colours to palette indices; at most 256 keys live in
// 1024 slots, so probes stay short.
class ColorSet {
public:
    void clear() {
        std::memset(keys, 0, sizeof keys);
        count = 0;
    }
    // Inserts rgb; false when it was present already.
    bool insert(std::uint32_t rgb) {
        std::uint32_t slot = hash(rgb);
        while (keys[slot] != 0) {
            if (keys[slot] == rgb + 1) return false;
            slot = (slot + 1) & (kSlots - 1);
        }
        keys[slot] = rgb + 1;
        if (count < kMaxOrdered) ordered[count] = rgb;
        ++count;
        return true;
    }
    int find(std::uint32_t rgb) const {
        std::uint32_t slot = hash(rgb);
        while (keys[slot] != 0) {
            if (keys[slot] == rgb + 1) return values[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        return -1;
    }
    void setValue(std::uint32_t rgb, int value) {
        std::uint32_t slot = hash(rgb);
        while (keys[slot] != rgb + 1) slot = (slot + 1) & (kSlots - 1);
        values[slot] = std::uint8_t(value);
    }
    int size() const { return count; }
    // The first 256 colours in the order they were inserted.
    std::uint32_t at(int i) const { return ordered[i]; }

private:
    static constexpr std::uint32_t kSlots = 1024;
    static constexpr int kMaxOrdered = 256;
    static std::uint32_t hash(std::uint32_t rgb) { return (rgb * 2654435761u) >> 22; }

    std::uint32_t keys[kSlots] = {}; // rgb + 1; 0 is empty
    std::uint8_t values[kSlots] = {};
    std::uint32_t ordered[kMaxOrdered] = {};
    int count = 0;
};

// Median selection: values below the pivot go left, and equal values alternate between the two
// sides so that runs of one colour still split near the middle.
//
// This is the classic in-place pass that swaps each moving pixel with the first non-moving one,
// computed without its chain of dependent loads: moving pixels are written straight to the
// front, and the non-moving ones pass through a queue in scratch (each swap sends the queue's
// front to its back), which gives exactly the same arrangement.
std::size_t gifPartition(std::uint32_t* pixels, std::uint32_t* scratch, std::size_t left,
                         std::size_t right, int c, std::size_t pivot) {
    const std::uint32_t shift = 8 * std::uint32_t(c);
    const std::uint32_t v = (pixels[pivot] >> shift) & 0xFF;
    std::swap(pixels[pivot], pixels[right - 1]);
    std::size_t store = left;
    std::size_t head = left;
    std::size_t tail = left;
    std::uint32_t toggle = 0;
    for (std::size_t i = left; i + 1 < right; ++i) {
        const std::uint32_t a = pixels[i];
        const std::uint32_t value = (a >> shift) & 0xFF;
        const std::uint32_t equal = value == v;
        const std::uint32_t move = std::uint32_t(value < v) | (equal & toggle);
        toggle ^= equal;
        // Positions store .. i have all been read, so the front can be written in place.
        pixels[store] = a;
        store += move;
        const std::uint32_t queued = head != tail;
        scratch[tail] = move ? scratch[head] : a;
        tail += (move ^ 1) | queued;
        head += move & queued;
    }
    std::copy(scratch + head, scratch + tail, pixels + store);
    std::swap(pixels[store], pixels[right - 1]);
    return store;
}

void gifPartitionByMedian(std::uint32_t* pixels, std::uint32_t* scratch, std::size_t left,
                          std::size_t right, int c, std::size_t k) {
    while (left + 1 < right) {
        const std::size_t p =
            gifPartition(pixels, scratch, left, right, c, left + (right - left) / 2);
        if (k < p) {
            right = p;
        } else if (k == p) {
            return;
        } else {
            left = p + 1;
        }
    }
}

void gifSplitPalette(std::uint32_t* pixels, std::uint32_t* scratch, std::size_t n, int first,
                     int last, int split, int splitDist, int node, GifPalette& palette) {
    if (last <= first || n == 0) return;
    if (last == first + 1) {
        std::uint64_t sum[3] = {0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            sum[0] += component(pixels[i], 0);
            sum[1] += component(pixels[i], 1);
            sum[2] += component(pixels[i], 2);
        }
        palette.r[first] = std::uint8_t((sum[0] + n / 2) / n);
        palette.g[first] = std::uint8_t((sum[1] + n / 2) / n);
        palette.b[first] = std::uint8_t((sum[2] + n / 2) / n);
        return;
    }
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int v = component(pixels[i], c);
            lo[c] = std::min(lo[c], v);
            hi[c] = std::max(hi[c], v);
        }
    }
    const int rRange = hi[0] - lo[0];
    const int gRange = hi[1] - lo[1];
    const int bRange = hi[2] - lo[2];
    int c = 1;
    if (rRange > gRange && rRange > bRange) {
        c = 0;
    } else if (bRange > gRange) {
        c = 2;
    }
    // 64-bit so that very large frames cannot overflow the product.
    const std::size_t k =
        std::size_t(std::uint64_t(n) * std::uint64_t(split - first) / std::uint64_t(last - first));
    gifPartitionByMedian(pixels, scratch, 0, n, c, k);
    palette.treeSplitElt[node] = std::uint8_t(c);
    palette.treeSplit[node] = std::uint8_t(component(pixels[k], c));
    // The halves own disjoint pixels, entries and nodes, so the top levels run side by side
    // with the same result as one after the other.
    auto half = [&](int side) {
        if (side == 0) {
            gifSplitPalette(pixels, scratch, k, first, split, split - splitDist, splitDist / 2,
                            2 * node, palette);
        } else {
            gifSplitPalette(pixels + k, scratch + k, n - k, split, last, split + splitDist,
                            splitDist / 2, 2 * node + 1, palette);
        }
    };
    if (node < kParallelSplitNodes && n >= kParallelSplitPixels) {
        parallelFor(2, half);
    } else {
        half(0);
        half(1);
    }
}

// The depth-first walk of the k-d tree, without recursion: a deferred far child is kept with
// the bound it must beat, and the bound is tested against the best difference when it is
// popped, exactly where the recursive walk would test it on its way back up.
int closestEntry(const GifPalette& palette, int r, int g, int b) {
    const int rgb[3] = {r, g, b};
    struct Deferred {
        int node;
        int bound;
    };
    Deferred stack[16];
    int depth = 0;
    int bestIndex = 0;
    int bestDiff = 1000000;
    int node = 1;
    for (;;) {
        while (node < 256) {
            const int s = palette.treeSplit[node];
            const int value = rgb[palette.treeSplitElt[node]];
            if (s > value) {
                stack[depth++] = {2 * node + 1, s - value};
                node = 2 * node;
            } else {
                stack[depth++] = {2 * node, value - s};
                node = 2 * node + 1;
            }
        }
        const int e = node - 256;
        if (e != 0) {
            const int diff = std::abs(r - palette.r[e]) + std::abs(g - palette.g[e]) +
                             std::abs(b - palette.b[e]);
            if (diff < bestDiff) {
                bestDiff = diff;
                bestIndex = e;
            }
        }
        for (;;) {
            if (depth == 0) return bestIndex;
            const Deferred d = stack[--depth];
            if (bestDiff > d.bound) {
                node = d.node;
                break;
            }
        }
    }
}

// LZW codes packed least significant bit first into a flat byte run; sub-blocks are cut later.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out(out) {}
    void put(int code, int size) {
        bits |= std::uint64_t(code) << count;
        count += size;
        while (count >= 8) {
            out.push_back(std::uint8_t(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    void flush() {
        if (count > 0) out.push_back(std::uint8_t(bits & 0xFF));
        bits = 0;
        count = 0;
    }

private:
    std::vector<std::uint8_t>& out;
    std::uint64_t bits = 0;
    int count = 0;
};

// The LZW codes of the index stream; table holds 4096 x 256 entries that are all 0 on entry and
// on return. Only the entries a run assigns are reset at a clear code, which gives the same
// codes as clearing the whole table.
void encodeLzw(std::vector<std::uint8_t>& codes, const std::uint8_t* indices, std::size_t count,
               std::uint16_t* table) {
    std::vector<std::uint32_t> assigned;
    assigned.reserve(kLastCode);
    auto clearTable = [&] {
        for (std::uint32_t slot : assigned) table[slot] = 0;
        assigned.clear();
    };
    BitWriter writer(codes);
    int codeSize = kLzwMinimumCodeSize + 1;
    int maxCode = kEndCode;
    writer.put(kClearCode, codeSize);
    int current = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = indices[i];
        if (current < 0) {
            current = v;
            continue;
        }
        const std::uint32_t slot = std::uint32_t(current) * 256 + std::uint32_t(v);
        if (table[slot] != 0) {
            current = table[slot];
            continue;
        }
        writer.put(current, codeSize);
        ++maxCode;
        table[slot] = std::uint16_t(maxCode);
        assigned.push_back(slot);
        if (maxCode >= (1 << codeSize)) ++codeSize;
        if (maxCode == kLastCode) {
            writer.put(kClearCode, codeSize);
            clearTable();
            codeSize = kLzwMinimumCodeSize + 1;
            maxCode = kEndCode;
        }
        current = v;
    }
    if (current >= 0) writer.put(current, codeSize);
    // The decoder enters one more code on reading that last one; when that fills the current
    // width it reads the clear code one bit wider.
    if (maxCode + 1 == (1 << codeSize) && codeSize < 12) ++codeSize;
    writer.put(kClearCode, codeSize);
    writer.put(kEndCode, kLzwMinimumCodeSize + 1);
    writer.flush();
    clearTable();
}

} // namespace

GifWriter::~GifWriter() {
    if (file) std::fclose(file);
}

void gifAppendHeader(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height,
                     std::uint32_t delay) {
    static const char signature[] = "GIF89a";
    out.insert(out.end(), signature, signature + 6);
    appendU16(out, width);
    appendU16(out, height);
    out.push_back(0xF0);
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), 6, 0);
    if (delay != 0) {
        static const std::uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                            'E',  '2',  '.',  '0', 3,   1,   0,   0,   0};
        out.insert(out.end(), loop, loop + sizeof loop);
    }
}

bool gifBuildExactPalette(const std::uint8_t* pixels, std::size_t count, GifPalette& palette) {
    ColorSet set;
    set.clear();
    set.insert(0);
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels + 4 * i;
        const std::uint32_t rgb = packRgb(p[0], p[1], p[2]);
        if (rgb == last) continue;
        last = rgb;
        if (set.insert(rgb) && set.size() > 255) return false;
    }
    std::vector<std::array<int, 3>> colors;
    colors.reserve(std::size_t(set.size()));
    for (int i = 0; i < set.size(); ++i) {
        const std::uint32_t rgb = set.at(i);
        colors.push_back({component(rgb, 0), component(rgb, 1), component(rgb, 2)});
    }
    std::sort(colors.begin(), colors.end());
    palette = GifPalette();
    palette.exact = 1;
    palette.bitDepth = 8;
    palette.exactColors.reserve(colors.size() + 1);
    palette.exactColors.push_back({-1, -1, -1});
    palette.exactColors.insert(palette.exactColors.end(), colors.begin(), colors.end());
    for (std::size_t i = 0; i < palette.exactColors.size(); ++i) {
        palette.r[i] = std::uint8_t(palette.exactColors[i][0] & 0xFF);
        palette.g[i] = std::uint8_t(palette.exactColors[i][1] & 0xFF);
        palette.b[i] = std::uint8_t(palette.exactColors[i][2] & 0xFF);
    }
    return true;
}

void gifBuildMedianCutPalette(std::uint32_t* pixels, std::size_t count, GifPalette& palette) {
    palette = GifPalette();
    palette.exact = 0;
    palette.bitDepth = 8;
    // Zeroed so that the partition's look at an empty queue reads a defined value.
    std::vector<std::uint32_t> scratch(count);
    gifSplitPalette(pixels, scratch.data(), count, 1, 256, 128, 64, 1, palette);
    // Node 128 is the parent of entries 0 and 1; its split sends every search to entry 1 first.
    palette.treeSplitElt[128] = 0;
    palette.treeSplit[128] = 0;
    palette.r[0] = palette.g[0] = palette.b[0] = 0;
}

int gifFindClosestColor(const GifPalette& palette, int r, int g, int b) {
    return closestEntry(palette, r, g, b);
}

void gifAppendLzwImage(std::vector<std::uint8_t>& out, const std::uint8_t* indices,
                       std::uint32_t width, std::uint32_t height, std::uint32_t delay,
                       const GifPalette& palette, std::vector<std::uint16_t>& table) {
    const std::uint32_t shownDelay = std::min<std::uint32_t>(delay, 65535);
    const std::uint8_t control[] = {
        0x21, 0xF9, 0x04, 0x09, std::uint8_t(shownDelay & 0xFF), std::uint8_t(shownDelay >> 8),
        0x00, 0x00};
    out.insert(out.end(), control, control + sizeof control);
    out.push_back(0x2C);
    appendU16(out, 0);
    appendU16(out, 0);
    appendU16(out, width);
    appendU16(out, height);
    out.push_back(0x87);
    out.insert(out.end(), 3, 0);
    for (int i = 1; i < 256; ++i) {
        out.push_back(palette.r[i]);
        out.push_back(palette.g[i]);
        out.push_back(palette.b[i]);
    }
    out.push_back(kLzwMinimumCodeSize);

    if (table.size() != kLzwTableEntries) table.assign(kLzwTableEntries, 0);
    std::vector<std::uint8_t> codes;
    codes.reserve(std::size_t(width) * height / 2 + 64);
    encodeLzw(codes, indices, std::size_t(width) * height, table.data());
    for (std::size_t pos = 0; pos < codes.size(); pos += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - pos);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), codes.begin() + std::ptrdiff_t(pos),
                   codes.begin() + std::ptrdiff_t(pos + n));
    }
    out.push_back(0x00);
}

bool GifWriter::writeFrame(const std::uint8_t* pixels, std::uint32_t frameWidth,
                           std::uint32_t frameHeight, std::uint32_t delay) {
    if (!file || !pixels) return false;
    if (frameWidth != width || frameHeight != height || width == 0 || height == 0) return false;
    firstFrame = false;
    const std::size_t count = std::size_t(width) * height;
    try {
        GifPalette palette;
        scratchIndices.resize(count);
        std::uint8_t* indices = scratchIndices.data();
        std::uint8_t* old = oldImage.size() == count * 4 ? oldImage.data() : nullptr;
        const bool exact = gifBuildExactPalette(pixels, count, palette);
        ColorSet exactMap;
        if (exact) {
            for (std::size_t i = 1; i < palette.exactColors.size(); ++i) {
                const auto& c = palette.exactColors[i];
                const std::uint32_t rgb = packRgb(c[0], c[1], c[2]);
                exactMap.insert(rgb);
                exactMap.setValue(rgb, int(i));
            }
        } else {
            scratchPixels.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* p = pixels + 4 * i;
                scratchPixels[i] = packRgb(p[0], p[1], p[2]) | std::uint32_t(p[3]) << 24;
            }
            gifBuildMedianCutPalette(scratchPixels.data(), count, palette);
        }
        // Every pixel's index depends on its colour alone, so rows map independently. Nearby
        // pixels often share a colour; a small cache of answers saves most lookups and tree
        // walks without changing any of them.
        const int tasks = int((height + kRowsPerTask - 1) / kRowsPerTask);
        parallelFor(tasks, [&](int task) {
            constexpr std::uint32_t kCacheSlots = 1024;
            std::uint32_t cacheKey[kCacheSlots] = {};
            std::uint8_t cacheIndex[kCacheSlots];
            const std::size_t begin = std::size_t(task) * kRowsPerTask * width;
            const std::size_t end = std::min(count, begin + std::size_t(kRowsPerTask) * width);
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint8_t* p = pixels + 4 * i;
                int index = 0;
                if (p[3] != 0) {
                    const std::uint32_t rgb = packRgb(p[0], p[1], p[2]);
                    const std::uint32_t slot = (rgb * 2654435761u) >> 22;
                    if (cacheKey[slot] != rgb + 1) {
                        cacheKey[slot] = rgb + 1;
                        cacheIndex[slot] =
                            std::uint8_t(exact ? exactMap.find(rgb)
                                               : gifFindClosestColor(palette, p[0], p[1], p[2]));
                    }
                    index = cacheIndex[slot];
                }
                indices[i] = std::uint8_t(index);
                if (old) {
                    std::uint8_t* o = old + 4 * i;
                    o[0] = palette.r[index];
                    o[1] = palette.g[index];
                    o[2] = palette.b[index];
                    o[3] = std::uint8_t(index);
                }
            }
        });
        scratchBytes.clear();
        gifAppendLzwImage(scratchBytes, indices, width, height, delay, palette, scratchTable);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return writeAll(file, scratchBytes);
}

bool gifWriteHeader(GifWriter& writer, const std::string& path, std::uint32_t width,
                    std::uint32_t height, std::uint32_t delay) {
    if (writer.file) {
        std::fclose(writer.file);
        writer.file = nullptr;
    }
    writer.firstFrame = true;
    writer.width = writer.height = 0;
    writer.oldImage.clear();
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return false;
    const auto bytes = checked::imageBytes(width, height, 4, 1);
    if (!bytes) return false;
    try {
        writer.oldImage.assign(*bytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        writer.oldImage.clear();
        return false;
    }
    std::vector<std::uint8_t> header;
    gifAppendHeader(header, width, height, delay);
    if (!writeAll(file, header)) {
        std::fclose(file);
        writer.oldImage.clear();
        return false;
    }
    writer.file = file;
    writer.width = width;
    writer.height = height;
    return true;
}

bool gifWriteTrailer(GifWriter& writer) {
    if (!writer.file) return false;
    const bool written = std::fputc(0x3B, writer.file) != EOF && std::ferror(writer.file) == 0;
    const bool closed = std::fclose(writer.file) == 0;
    writer.file = nullptr;
    writer.oldImage = std::vector<std::uint8_t>();
    writer.scratchPixels = std::vector<std::uint32_t>();
    writer.scratchIndices = std::vector<std::uint8_t>();
    writer.scratchBytes = std::vector<std::uint8_t>();
    writer.scratchTable = std::vector<std::uint16_t>();
    return written && closed;
}

std::uint32_t gifFrameDelay(float fps) {
    const float delay = 100.0f / fps;
    if (!(delay > 0.0f)) return 0;
    if (delay >= 65535.0f) return 65535;
    return std::uint32_t(delay);
}
