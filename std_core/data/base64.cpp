// Base64 with a lookup table: decoding classifies bytes as unsigned values, so text with bytes
// of 0x80 and above (damaged files) is refused rather than misread.
#include "std_core/data/base64.h"

#include <array>
#include <cstdint>

namespace {

// Turns bytes into Base64 text and back, each direction appending to what the caller's output
// already holds. One alphabet string serves both: encoding indexes it with six-bit values, and the
// decode table is built from it at compile time, so the two cannot disagree. The only shared state
// is these constant tables.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both markers lie above 63, the largest six-bit value, so neither can be mistaken for a decoded
// character.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = 0xFE;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = kPad;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

} // namespace

bool base64Encode(const std::vector<unsigned char>& data, std::string& out) {
    const std::size_t n = data.size();
    if (n == 0) return true;
    // Four characters for each started group of three bytes: n = 4 gives 5 + 3 = 8, and clearing
    // the low two bits keeps 8.
    out.reserve(out.size() + (((4 * n / 3) + 3) & ~std::size_t(3)));
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v =
            (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
        const char group[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                               kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
        out.append(group, 4);
    }
    // A lone byte sits in the top 8 of 24 bits, so two characters carry it: 0x4D gives indices 19
    // and 16, hence "TQ==".
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        const char group[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
        out.append(group, 4);
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
        const char group[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63],
                               kAlphabet[(v >> 6) & 63], '='};
        out.append(group, 4);
    }
    return true;
}

bool base64Decode(const std::string& text, std::vector<unsigned char>& out) {
    out.reserve(out.size() + text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int collected = 0;
    bool valid = true;
    for (const char c : text) {
        const std::uint8_t v = kDecode[static_cast<unsigned char>(c)];
        if (v == kPad) break;
        if (v == kInvalid) {
            valid = false;
            break;
        }
        bits = (bits << 6) | v;
        if (++collected == 4) {
            out.push_back(static_cast<unsigned char>(bits >> 16));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits));
            bits = 0;
            collected = 0;
        }
    }
    // Two characters hold 12 bits, the last 4 of them filler: "TQ" gives 19 * 64 + 16 = 1232, and
    // 1232 >> 4 is 0x4D again. Three characters hold 18 bits with 2 of filler, hence the shifts by
    // 10 and 2.
    if (collected == 2) {
        out.push_back(static_cast<unsigned char>(bits >> 4));
    } else if (collected == 3) {
        out.push_back(static_cast<unsigned char>(bits >> 10));
        out.push_back(static_cast<unsigned char>(bits >> 2));
    }
    return valid;
}
