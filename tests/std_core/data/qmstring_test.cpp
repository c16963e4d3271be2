// QMString: counts and the empty text, assignment safety, the path and token operations, number
// text under a comma-decimal locale, and UTF-8/UTF-32 conversion of valid and damaged input.
#include "std_core/data/qmstring.h"

#include "support/commalocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {


QMString released() {
    QMString s("x");
    s.release();
    return s;
}

} // namespace

TEST(QMString, EmptyTextAndCountZeroStrings) {
    const QMString empty;
    EXPECT_EQ(empty.count, 1);
    EXPECT_EQ(empty.capacity, 2);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_STREQ(empty.c_str(), "");

    const QMString none = released();
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.data, nullptr);
    const QMString copy(none);
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.capacity, 0);
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_STREQ(copy.c_str(), "");
    EXPECT_EQ(copy.length(), 0);
    EXPECT_EQ(copy.toDouble(), 0.0);

    EXPECT_TRUE(none.equals(QMString("")));
    EXPECT_TRUE(QMString("").equals(none));
    EXPECT_FALSE(none.equals(QMString("a")));
    EXPECT_FALSE(QMString("a").equals(none));

    const QMString null(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.count, 0);
    EXPECT_STREQ(null.c_str(), "");
}

TEST(QMString, AssignmentAllocatesExactlyAndCopiesDeeply) {
    QMString s;
    s.assign("abc");
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.capacity, 5);

    const QMString raw(s);
    EXPECT_EQ(raw.count, 4);
    EXPECT_EQ(raw.capacity, 4);
    EXPECT_NE(raw.data, s.data);

    QMString b("zz");
    b = s;
    EXPECT_NE(b.data, s.data);
    s.data[0] = 'X';
    EXPECT_STREQ(b.c_str(), "abc");
    EXPECT_STREQ(raw.c_str(), "abc");

    s.assign(static_cast<const char*>(nullptr));
    EXPECT_STREQ(s.c_str(), "Xbc");
}

TEST(QMString, AssignmentFromItselfOrItsOwnText) {
    QMString s("a text long enough to notice freed memory");
    s.assign(s.c_str());
    EXPECT_STREQ(s.c_str(), "a text long enough to notice freed memory");
    s.assign(s.c_str() + 2);
    EXPECT_STREQ(s.c_str(), "text long enough to notice freed memory");
    s.assign(s);
    EXPECT_STREQ(s.c_str(), "text long enough to notice freed memory");
    QMString& alias = s;
    s = alias;
    EXPECT_STREQ(s.c_str(), "text long enough to notice freed memory");
    s = s.c_str() + 5;
    EXPECT_STREQ(s.c_str(), "long enough to notice freed memory");
    s.moveFrom(s);
    EXPECT_STREQ(s.c_str(), "long enough to notice freed memory");
}

TEST(QMString, NormalizeRestoresTheTerminator) {
    struct Case {
        const char* bytes;
        int count;
        const char* text;
        int normalCount;
    };
    const Case cases[] = {
        {"abc\0", 4, "abc", 4},   // already normal
        {"abc", 3, "abc", 4},     // no NUL: one is appended
        {"ab\0cd\0", 6, "ab", 3}, // cut at the first NUL
        {"\0abc\0", 5, "", 1},    // a leading NUL is the empty text
    };
    for (const Case& c : cases) {
        QMString s;
        s.release();
        s.data = new char[c.count];
        std::memcpy(s.data, c.bytes, static_cast<std::size_t>(c.count));
        s.count = s.capacity = c.count;
        s.normalize();
        EXPECT_STREQ(s.c_str(), c.text) << c.count;
        EXPECT_EQ(s.count, c.normalCount) << c.text;
        s.normalize();
        EXPECT_EQ(s.count, c.normalCount) << "second normalisation of " << c.text;
    }
}

TEST(QMString, AppendingGrowsByDoubling) {
    QMString s;
    const int expectedCapacity[] = {4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 7; ++i) {
        s.appendChar(static_cast<char>('a' + i));
        EXPECT_EQ(s.count, i + 2);
        EXPECT_EQ(s.capacity, expectedCapacity[i]) << i;
    }
    EXPECT_STREQ(s.c_str(), "abcdefg");
    s.appendChar('\0');
    EXPECT_STREQ(s.c_str(), "abcdefg");
    EXPECT_EQ(s.length(), 7);

    QMString none = released();
    none.appendChar('q');
    EXPECT_STREQ(none.c_str(), "q");
}

TEST(QMString, BuildingNewStrings) {
    const QMString abc("abc");
    EXPECT_STREQ(abc.concat("de").c_str(), "abcde");
    EXPECT_STREQ(abc.concat(QMString("xy")).c_str(), "abcxy");
    EXPECT_STREQ(abc.concat(abc).c_str(), "abcabc");
    EXPECT_STREQ(abc.concat('!').c_str(), "abc!");
    EXPECT_STREQ(abc.concat(static_cast<const char*>(nullptr)).c_str(), "abc");
    EXPECT_STREQ(released().concat("z").c_str(), "z");
    EXPECT_EQ(abc.concat("de").count, 6);
    EXPECT_STREQ(abc.c_str(), "abc");

    struct Sub {
        int lastIndex;
        const char* text;
    };
    const Sub subs[] = {{0, "a"}, {1, "ab"}, {2, "abc"}, {3, "abc"}, {4, ""}, {-1, ""}};
    for (const Sub& c : subs)
        EXPECT_STREQ(abc.substringTo(c.lastIndex).c_str(), c.text) << c.lastIndex;
    EXPECT_EQ(abc.substringTo(3).count, 4);
    EXPECT_STREQ(released().substringTo(0).c_str(), "");

    EXPECT_STREQ(QMString("key=value=x").afterChar('=').c_str(), "value=x");
    EXPECT_STREQ(QMString("key").afterChar('=').c_str(), "");
    EXPECT_STREQ(QMString("key=").afterChar('=').c_str(), "");
}

TEST(QMString, ReplaceAll) {
    struct Case {
        const char* text;
        const char* find;
        const char* replace;
        const char* result;
    };
    const Case cases[] = {
        {"a\\\\b\\c", "\\", "/", "a//b/c"}, // two backslashes in a row both go
        {"aaa", "a", "aa", "aaaaaa"},       // the scan skips what it inserted
        {"abcabc", "bc", "", "aa"},
        {"abab", "aba", "x", "xb"},  // no overlapping matches
        {"abc", "abcd", "x", "abc"}, // a match must lie within the text
        {"abc", "", "x", "abc"},     // empty find: unchanged copy
        {"", "a", "b", ""},
        {"x.y.z", ".", "::", "x::y::z"},
    };
    for (const Case& c : cases) {
        const QMString s(c.text);
        const QMString r = s.replaceAll(c.find, c.replace);
        EXPECT_STREQ(r.c_str(), c.result) << c.text << " / " << c.find;
        EXPECT_EQ(r.count, static_cast<int>(std::strlen(c.result)) + 1) << c.text;
        EXPECT_STREQ(s.c_str(), c.text);
    }
    EXPECT_STREQ(released().replaceAll("a", "b").c_str(), "");
}

TEST(QMString, PathOperations) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* directory;
    };
    const Case cases[] = {
        {"a/b/c.png", "c.png", "a/b/"},
        {"a/b/c", "c", "a/b/c/"},
        {"file.png", "file.png", "file.png/"},
        {"", "", "/"},
        {"a/b/", "", "a/b/"},
        {"a.d/c", "c", "a.d/c/"},
        {"C:\\art\\sprite.snf", "sprite.snf", "C:/art/"},
        {"C:\\art\\\\x", "x", "C:/art//x/"},
        {"/root.png", "root.png", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(QMString(c.path).fileName().c_str(), c.fileName) << c.path;
        EXPECT_STREQ(QMString(c.path).directory().c_str(), c.directory) << c.path;
    }
}

TEST(QMString, ShortenedPath) {
    struct Case {
        const char* path;
        const char* shortened;
    };
    const Case cases[] = {
        {"C:/Users/someone/Documents/art/sprite.snf", "C:/.../Documents/art/sprite.snf"},
        {"abcdefghij/abcdefghij/abcdefg", "abcdefghij/abcdefghij/abcdefg"}, // 29: unchanged
        {"abcdefghijklmnopqrstuvwxyz0123456789/x.snf",
         "abcdefghijklmnopqrstuvwxyz0123456789/x.snf"},                             // one separator
        {"abcdefghij/abcdefghij/abcdefgh", "abcdefghij/.../abcdefghij/abcdefgh"},   // 30 grows
        {"abcdefghij/abcdefghij/abcdefghi", "abcdefghij/.../abcdefghij/abcdefghi"}, // 31 grows
        {"C:\\Users\\someone\\Documents\\art\\sprite.snf", "C:\\...\\Documents\\art\\sprite.snf"},
        {"home/averyveryverylongfoldername/andanotherlongone.snf",
         "home/.../andanotherlongone.snf"},
        {"h/averyveryverylongfoldername/andanotherlongonethatisverylong.snf",
         "h/.../andanotherlongonethatisverylong.snf"}, // the last element is never dropped
    };
    for (const Case& c : cases)
        EXPECT_STREQ(QMString(c.path).shortenedPath().c_str(), c.shortened) << c.path;
}

TEST(QMString, PopFirstTokenKeepsTheRestAfterOneBlank) {
    QMString s("first \"a quoted phrase\" last");
    const char* expected[] = {"first", "\"a quoted phrase\"", "last", ""};
    for (const char* token : expected) EXPECT_STREQ(s.popFirstToken().c_str(), token);
    EXPECT_STREQ(s.c_str(), "");

    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t\n", "", ""},
        {"  lead  trail", "lead", " trail"},
        {"word ", "word", ""},
        {"a\tb", "a", "b"},
        {"a\rb c", "a\rb", "c"},
        {"x\"y z\"w rest", "x\"y z\"w", "rest"},
        {"\"open quote", "\"open quote", ""},
    };
    for (const Case& c : cases) {
        QMString text(c.text);
        EXPECT_STREQ(text.popFirstToken().c_str(), c.token) << c.text;
        EXPECT_STREQ(text.c_str(), c.rest) << c.text;
    }
}

TEST(QMString, PopFirstTokenOnStandardStringsKeepsTheEndingBlank) {
    std::string s = "first \"a quoted phrase\" last";
    const char* expected[] = {"first", "\"a quoted phrase\"", "last", ""};
    for (const char* token : expected) EXPECT_EQ(popFirstToken(s), token);
    EXPECT_EQ(s, "");

    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t\n", "\n", ""}, // blanks only: the last blank is the token
        {"  lead  trail", "lead", "  trail"},
        {"word ", "word", " "},
        {" ", " ", ""},
        {"a\tb", "a", "\tb"},
        {"x\"y z\"w rest", "x\"y z\"w", " rest"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(popFirstToken(text), c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(QMString, RemoveFirstChar) {
    QMString s("ab");
    s.removeFirstChar();
    EXPECT_STREQ(s.c_str(), "b");
    EXPECT_EQ(s.count, 2);
    s.removeFirstChar();
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.count, 1);
    s.removeFirstChar();
    EXPECT_EQ(s.count, 1);
    QMString none = released();
    none.removeFirstChar();
    EXPECT_STREQ(none.c_str(), "");
}

TEST(QMString, NumberText) {
    EXPECT_STREQ(QMString(0.5f).c_str(), "0.500000");
    EXPECT_STREQ(QMString(-2.25f).c_str(), "-2.250000");
    EXPECT_STREQ(QMString(1.0f / 3.0f).c_str(), "0.333333");
    EXPECT_EQ(QMString(3.4028235e38f).length(), 46); // FLT_MAX: no fixed buffer limits it
    EXPECT_STREQ(QMString(-17).c_str(), "-17");
    EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(floatToString(0.1f), "0.100000");
    EXPECT_EQ(doubleToString(1e20), "100000000000000000000.000000");
    EXPECT_EQ(doubleToString(-0.0000004), "-0.000000");

    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.5", 0.5}, {" -2.25xyz", -2.25}, {"abc", 0.0}, {"", 0.0}, {"1e3", 1000.0}};
    for (const Case& c : cases) EXPECT_EQ(QMString(c.text).toDouble(), c.value) << c.text;
}

TEST(QMString, NumberTextIgnoresACommaDecimalLocale) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_STREQ(QMString(0.5f).c_str(), "0.500000");
    EXPECT_EQ(floatToString(-1.25f), "-1.250000");
    EXPECT_EQ(doubleToString(2.5), "2.500000");
    EXPECT_EQ(QMString("0.75").toDouble(), 0.75);
    EXPECT_EQ(QMString(QMString(12.125f).c_str()).toDouble(), 12.125);
}

TEST(QMString, Utf8RoundTrip) {
    const std::u32string codes = {U'A',   0x7F,   0x80,   0xE9,   0x7FF,   0x800,   0x20AC,  0xD7FF,
                                  0xE000, 0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    const std::string utf8 = utf32ToUtf8(codes);
    EXPECT_EQ(utf8.substr(0, 2), "A\x7F");
    EXPECT_EQ(utf32ToUtf8(U"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(utf32ToUtf8(U"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8ToUtf32(utf8), codes);
    EXPECT_EQ(utf8ToUtf32(""), U"");
    EXPECT_EQ(utf8ToUtf32(std::string("a\0b", 3)), std::u32string(U"a\0b", 3));

    // Code points UTF-8 cannot carry are written as the replacement character.
    EXPECT_EQ(utf32ToUtf8(std::u32string{0xD800, U'x', 0x110000}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(QMString, Utf8InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        const char* bytes;
        std::u32string codes;
    };
    const char32_t R = 0xFFFD;
    const Case cases[] = {
        {"a\x80z", {U'a', R, U'z'}},        // stray continuation byte
        {"\xC3", {R}},                      // truncated at the end
        {"\xC3z", {R, U'z'}},               // truncated before an ASCII byte
        {"\xE2\x82z", {R, U'z'}},           // one maximal subpart, one replacement
        {"\xC0\xAF", {R, R}},               // overlong '/'
        {"\xE0\x80\xAF", {R, R, R}},        // overlong three-byte form
        {"\xED\xA0\x80", {R, R, R}},        // encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}}, // above 0x10FFFF
        {"\xF5\x80", {R, R}},
        {"\xFF\xFE", {R, R}},
        {"\xF0\x9F\x98", {R}}, // truncated four-byte form
        {"\xF0\x9F\x98\x80\x80", {0x1F600, R}},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf32(c.bytes), c.codes) << c.bytes;
}
