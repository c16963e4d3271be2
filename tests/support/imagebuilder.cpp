// ASCII-map image builders for the tests.
#include "support/imagebuilder.h"

#include <cstring>

namespace testimage {

const std::vector<PaletteEntry>& defaultPalette() {
    // Static, so the reference that callers and default arguments receive stays valid after the
    // call.
    static const std::vector<PaletteEntry> palette = {
        {'.', {0, 0, 0, 0}},         {'k', {0, 0, 0, 255}},   {'w', {255, 255, 255, 255}},
        {'r', {255, 0, 0, 255}},     {'g', {0, 255, 0, 255}}, {'b', {0, 0, 255, 255}},
        {'h', {255, 255, 255, 128}},
    };
    return palette;
}

IntImage fromAscii(std::initializer_list<const char*> rows, int pixelFormat, int bitDepth,
                   const std::vector<PaletteEntry>& palette) {
    const int height = int(rows.size());
    // The first row sets the width for the whole map; an empty map gives a 0 x 0 image.
    const int width = height ? int(std::strlen(*rows.begin())) : 0;
    IntImage image(width, height, pixelFormat, bitDepth);
    int y = 0;
    for (const char* row : rows) {
        // EXPECT rather than ASSERT, since an ASSERT needs a function that returns void. The build
        // therefore goes on after a ragged row: the loop below stops at the shorter of the row and
        // the width, so a long row is cut and a short one leaves its last pixels unwritten.
        EXPECT_EQ(int(std::strlen(row)), width) << "ragged map row " << y;
        for (int x = 0; x < width && row[x]; ++x) {
            const PaletteEntry* found = nullptr;
            // The scan does not stop at a match, so of two entries with the same key the later one
            // counts.
            for (const PaletteEntry& e : palette)
                if (e.key == row[x]) found = &e;
            EXPECT_NE(found, nullptr) << "no palette entry for '" << row[x] << "'";
            if (found) image.setPixel(x, y, found->rgba.data());
        }
        ++y;
    }
    return image;
}

std::vector<std::string> toAscii(const IntImage& image, const std::vector<PaletteEntry>& palette) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.getHeight(); ++y) {
        std::string row;
        for (int x = 0; x < image.getWidth(); ++x) {
            const Rgba8 p = pixel8(image, x, y);
            // Stays '?' unless all four channels, alpha included, equal an entry's. When two
            // entries share a colour, the later one gives the character.
            char key = '?';
            for (const PaletteEntry& e : palette)
                if (e.rgba == p) key = e.key;
            row += key;
        }
        rows.push_back(row);
    }
    return rows;
}

IntImage solid(int width, int height, Rgba8 rgba, int pixelFormat, int bitDepth) {
    IntImage image(width, height, pixelFormat, bitDepth);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, rgba.data());
    return image;
}

// The list's length is the width, so x++ ends exactly at the row's end.
IntImage pixelRow(std::initializer_list<Rgba8> pixels) {
    IntImage image(int(pixels.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    int x = 0;
    for (const Rgba8& p : pixels) image.setPixel(x++, 0, p.data());
    return image;
}

IntImage pixelRow16(std::initializer_list<std::array<std::uint16_t, 4>> pixels) {
    IntImage image(int(pixels.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
    int x = 0;
    for (const std::array<std::uint16_t, 4>& p : pixels) image.setPixel16(x++, 0, p.data());
    return image;
}

void fillNoise(IntImage& image, std::uint32_t seed) {
    // The + 1 lets seed 0 start at 1 instead of zero, a state the shifts below would never leave.
    // The multiplier spreads neighbouring seeds far apart.
    std::uint32_t state = seed * 2654435761u + 1u;
    const std::size_t n = image.getSampleCount();
    for (std::size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Both depths take the top bits of the same sequence, so for one seed the 8-bit sample at
        // an index is the high byte of the 16-bit one: state 0xABCD1234 gives 0xAB or 0xABCD.
        if (image.getBitDepth() == IntImage::INT_IMG_8)
            image.getData8()[i] = std::uint8_t(state >> 24);
        else
            image.getData16()[i] = std::uint16_t(state >> 16);
    }
}

Rgba8 pixel8(const IntImage& image, int x, int y) {
    Rgba8 p;
    image.getPixel8(x, y, p.data());
    return p;
}

std::array<std::uint16_t, 4> pixel16(const IntImage& image, int x, int y) {
    std::array<std::uint16_t, 4> p;
    image.getPixel16(x, y, p.data());
    return p;
}

::testing::AssertionResult samePixels(const IntImage& a, const IntImage& b) {
    // Comes first because the loops below use a's size to read both images.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getPixelFormat() != b.getPixelFormat() || a.getBitDepth() != b.getBitDepth())
        return ::testing::AssertionFailure()
               << "layout " << a.getWidth() << "x" << a.getHeight() << " f" << a.getPixelFormat()
               << " d" << a.getBitDepth() << " vs " << b.getWidth() << "x" << b.getHeight() << " f"
               << b.getPixelFormat() << " d" << b.getBitDepth();
    for (int y = 0; y < a.getHeight(); ++y) {
        for (int x = 0; x < a.getWidth(); ++x) {
            // The 16-bit read serves both depths with one comparison; the depths are already known
            // to be equal, so both sides go through the same conversion.
            const auto p = pixel16(a, x, y);
            const auto q = pixel16(b, x, y);
            if (p != q)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): " << p[0] << "," << p[1] << "," << p[2]
                       << "," << p[3] << " vs " << q[0] << "," << q[1] << "," << q[2] << ","
                       << q[3];
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace testimage
