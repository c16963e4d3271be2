// A collection file is a header listing the offset of each font's table directory; the table
// offsets inside each directory count from the start of the whole file.
#include "fontfixtures.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace testfonts {

namespace {

// Big-endian, as TrueType stores its numbers. Each char goes through uint8_t first: where char is
// signed, a byte above 127 would otherwise spread its sign over the higher bytes.
std::uint32_t read32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

void write32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

} // namespace

std::string dejaVu(const char* fileName) {
    return std::string("/usr/share/fonts/truetype/dejavu/") + fileName;
}

bool writeCollection(const std::string& path, const std::vector<std::string>& fonts) {
    // Twelve fixed bytes, then one 4-byte offset per font: two fonts make 20. The offsets stay
    // zero until the loop knows where each font lands.
    const std::size_t headerSize = 12 + 4 * fonts.size();
    std::string out(headerSize, '\0');
    out.replace(0, 4, "ttcf");
    write32(out, 4, 0x00010000);
    write32(out, 8, std::uint32_t(fonts.size()));
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        std::ifstream in(fonts[k], std::ios::binary);
        std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (font.size() < 12 || read32(font, 0) != 0x00010000) return false;
        const std::size_t tables = std::size_t(std::uint8_t(font[4])) << 8 | std::uint8_t(font[5]);
        // Keeps the record loop inside the string: every table has a 16-byte record after the
        // 12-byte font header.
        if (font.size() < 12 + 16 * tables) return false;
        while (out.size() % 4) out.push_back('\0');
        const std::uint32_t base = std::uint32_t(out.size());
        for (std::size_t t = 0; t < tables; ++t) {
            // The table's offset is the third 4-byte field of its record: for t = 1 it lies at 12
            // + 16 + 8 = 36. Adding base turns it from font-relative to file-relative.
            const std::size_t record = 12 + 16 * t + 8;
            write32(font, record, read32(font, record) + base);
        }
        write32(out, 12 + 4 * k, base);
        out += font;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), std::streamsize(out.size()));
    return bool(file);
}

} // namespace testfonts
