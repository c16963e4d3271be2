// Palette files and the palettes built from images. Colour collection is linear in the pixels:
// imported photos hold tens of thousands of colours.
#include "core/palettefile.h"

#include "core/effectelements.h"
#include "std_core/data/qmxmlnode.h"
#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Open-addressing set of packed RGB keys, the membership test beside the ordered list. Slots
// hold key + 1 so that 0 marks an empty slot; the table stays at most half full.
class RgbKeySet {
public:
    // True when the key was not yet in the set.
    bool insert(std::uint64_t key) {
        ++key;
        if ((used + 1) * 2 > slots.size()) grow();
        const std::size_t mask = slots.size() - 1;
        std::size_t i = hash(key) & mask;
        while (slots[i] != 0) {
            if (slots[i] == key) return false;
            i = (i + 1) & mask;
        }
        slots[i] = key;
        ++used;
        return true;
    }

private:
    static std::size_t hash(std::uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return std::size_t(key);
    }

    void grow() {
        std::vector<std::uint64_t> old(slots.empty() ? 1024 : slots.size() * 2, 0);
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (std::uint64_t key : old) {
            if (key == 0) continue;
            std::size_t i = hash(key) & mask;
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = key;
        }
    }

    std::vector<std::uint64_t> slots;
    std::size_t used = 0;
};

template <typename Sample>
void collectFrom(const Sample* samples, std::size_t pixels, int channels, bool skipTransparent,
                 QMArray<QMRGBColor>& colors) {
    // 16-bit samples keep their fraction on the 0..255 scale (32768 is about 127.502).
    constexpr float kScale = sizeof(Sample) == 1 ? 1.0f : 257.0f;
    // A grey image has one sample per pixel; it stands for red, green and blue alike.
    const int g = channels >= 3 ? 1 : 0;
    const int b = channels >= 3 ? 2 : 0;
    RgbKeySet seen;
    for (std::size_t i = 0; i < pixels; ++i) {
        const Sample* p = samples + i * std::size_t(channels);
        if (skipTransparent && p[3] == 0) continue;
        const std::uint64_t key =
            (std::uint64_t(p[0]) << 32) | (std::uint64_t(p[g]) << 16) | std::uint64_t(p[b]);
        if (!seen.insert(key)) continue;
        colors.append(
            QMRGBColor(float(p[0]) / kScale, float(p[g]) / kScale, float(p[b]) / kScale, 255.0f));
    }
}

} // namespace

bool savePaletteFile(const std::string& path, const QMArray<QMRGBColor>& palette) {
    QMXmlNode tree;
    QMXmlNode* document = tree.addChild("document", "");
    document->setAttribute("version", "1");
    QMXmlNode* paletteNode = document->addChild("palette", "");
    writeColorList(paletteNode, "colors", palette);
    return tree.writeFile(path);
}

bool loadPaletteFile(const std::string& path, QMArray<QMRGBColor>* palette) {
    QMXmlNode tree;
    if (!tree.readFile(path)) return false;
    const QMXmlNode* document = tree.findChild("document");
    if (!document) return false;
    const QMXmlNode* paletteNode = document->findChild("palette");
    if (!paletteNode) return false;
    // Only a colour list counts: another element that happens to be named "colors" would
    // otherwise empty the palette.
    for (const QMXmlNode& child : paletteNode->children) {
        if (child.name != "colorlist" || child.getAttribute("name", "") != "colors") continue;
        *palette = readColorList(child);
        return true;
    }
    return false;
}

bool loadPaletteFromImageFile(const std::string& path, QMArray<QMRGBColor>* palette) {
    IntImage image;
    if (!loadImageFile(path, &image)) return false;
    return collectUniqueColors(image, palette);
}

bool collectUniqueColors(const IntImage& image, QMArray<QMRGBColor>* palette) {
    if (image.isEmpty()) return false;
    const int channels = image.getChannels();
    if (channels != 1 && channels < 3) return false;
    const bool skipTransparent = image.getPixelFormat() == IntImage::INT_IMG_RGBA && channels == 4;
    const std::size_t pixels = std::size_t(image.getWidth()) * std::size_t(image.getHeight());
    QMArray<QMRGBColor> colors;
    try {
        if (image.getBitDepth() == IntImage::INT_IMG_8)
            collectFrom(image.getData8(), pixels, channels, skipTransparent, colors);
        else if (image.getBitDepth() == IntImage::INT_IMG_16)
            collectFrom(image.getData16(), pixels, channels, skipTransparent, colors);
        else
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (colors.count == 0) return false;
    *palette = std::move(colors);
    return true;
}

QMArray<QMRGBColor> sortColorsByNearest(const QMArray<QMRGBColor>& palette, int maxCount) {
    if (palette.count < 2) {
        if (maxCount >= 0 && palette.count > maxCount) return QMArray<QMRGBColor>();
        return palette;
    }
    const int steps = maxCount < 0 ? palette.count : std::min(maxCount, palette.count);
    QMArray<QMRGBColor> result;
    if (steps == 0) return result;
    // Taken colours are flagged rather than removed, so that the remaining ones keep their order
    // (ties go to the earliest) and a step costs one pass, not a pass and a shift.
    std::vector<std::uint8_t> taken(std::size_t(palette.count), 0);

    // Strictly lower than the bound of 1: a palette of whites starts with its first colour.
    int darkest = 0;
    float lowest = 1.0f;
    for (int i = 0; i < palette.count; ++i) {
        float hue, saturation, value;
        rgbToHsv(palette[i], hue, saturation, value);
        if (value < lowest) {
            lowest = value;
            darkest = i;
        }
    }
    result.append(palette[darkest]);
    taken[std::size_t(darkest)] = 1;

    while (result.count < steps) {
        const QMRGBColor last = result.last();
        // The first remaining colour stands when no distance beats the bound (a NaN
        // component), so the loop always takes a colour.
        int nearest = -1;
        float best = 16581375.0f;
        for (int i = 0; i < palette.count; ++i) {
            if (taken[std::size_t(i)]) continue;
            if (nearest < 0) nearest = i;
            const float dr = palette[i].r - last.r;
            const float dg = palette[i].g - last.g;
            const float db = palette[i].b - last.b;
            const float distance = std::sqrt(dr * dr + dg * dg + db * db);
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
        result.append(palette[nearest]);
        taken[std::size_t(nearest)] = 1;
    }
    return result;
}
