/*
 * Checks base64 encoding and decoding against known pairs, by round trips and with malformed text.
 * Both directions append to the output they are given, which the first test shows by starting from
 * outputs that are not empty. Decoding reports validity and bytes separately: what was decoded
 * before a bad character stays in the output although the result is false.
 */
#include "std_core/data/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(Base64, Rfc4648VectorsBothWays) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    // Lengths 0 to 6 meet each remainder of a division by 3, and so no, two and one '=' of
    // padding.
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        std::string out = "prefix:";
        EXPECT_TRUE(base64Encode(bytes(c.plain), out));
        EXPECT_EQ(out, std::string("prefix:") + c.encoded) << c.plain;
        std::vector<unsigned char> decoded = {0xAA};
        EXPECT_TRUE(base64Decode(c.encoded, decoded)) << c.encoded;
        std::vector<unsigned char> expected = {0xAA};
        for (const char ch : std::string(c.plain))
            expected.push_back(static_cast<unsigned char>(ch));
        EXPECT_EQ(decoded, expected) << c.encoded;
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::vector<unsigned char> data;
    for (int i = 0; i < 256; ++i) data.push_back(static_cast<unsigned char>(255 - i));
    // The sizes leave remainders 2, 0 and 1 when divided by 3.
    for (std::size_t size : {std::size_t(254), std::size_t(255), std::size_t(256)}) {
        const std::vector<unsigned char> part(data.begin(), data.begin() + size);
        std::string text;
        base64Encode(part, text);
        // Every started group of 3 bytes takes 4 characters: 254 and 255 bytes give 340, 256 give
        // 344.
        EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
        std::vector<unsigned char> back;
        EXPECT_TRUE(base64Decode(text, back));
        EXPECT_EQ(back, part) << size;
    }
}

TEST(Base64, DecodingStopsAtPaddingOrInvalidCharacters) {
    struct Case {
        const char* text;
        bool valid;
        const char* bytesBefore;
    };
    // Each character carries 6 bits: "Zg" holds 12, enough for one byte, while "Z" alone holds too
    // few for any.
    const Case cases[] = {
        {"Zm8=", true, "fo"}, // a group of 3 with its '='
        {"Zm8", true, "fo"},  // the same 3 without it
        {"Zg", true, "f"},
        {"Z", true, ""},              // a lone character gives nothing
        {"Zm9v=Zm9v", true, "foo"},   // the first '=' ends the text
        {"Zm9v\nYmFy", false, "foo"}, // a line break is not part of the alphabet
        {"Zm9v Ym", false, "foo"},
        {"Zm9vYm\xc3\xa9", false, "foob"}, // bytes above 0x7F; the partial group is kept
        {"Zm-v", false, "f"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out;
        EXPECT_EQ(base64Decode(c.text, out), c.valid) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytesBefore) << c.text;
    }
}

} // namespace
