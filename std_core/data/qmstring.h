// QMString: the in-house byte string (UTF-8 text, paths with '/' or '\\'), and the number and
// code-point conversions that go with it.
#pragma once

#include <string>

class QMString {
public:
    // Field order and meaning are fixed: QMArray's release routine frees a QMString too.
    char* data = nullptr;
    int count = 0;    // bytes in use including the terminating NUL; the empty text has 1
    int capacity = 0; // bytes in the buffer

    QMString();
    QMString(const char* text);
    QMString(const QMString& other); // raw exact copy: a count-0 string gives one without buffer
    QMString(QMString&& other) noexcept;
    explicit QMString(float value);
    explicit QMString(int value);
    ~QMString();

    QMString& operator=(const QMString& other);     // a normalised copy; safe from itself
    QMString& operator=(QMString&& other) noexcept; // takes the buffer as it is
    QMString& operator=(const char* text);

    void assign(const char* text);
    void assign(const QMString& other); // raw exact copy, not normalised
    void moveFrom(QMString other);
    void grow();
    void normalize();
    void release();

    const char* c_str() const;
    int length() const;
    bool equals(const QMString& other) const;
    bool operator==(const QMString& other) const { return equals(other); }
    double toDouble() const;

    QMString concat(const char* text) const;
    QMString concat(const QMString& other) const;
    QMString concat(char c) const;
    QMString substringTo(int lastIndex) const;
    QMString afterChar(char c) const;
    QMString replaceAll(const QMString& find, const QMString& replace) const;
    QMString fileName() const;
    QMString directory() const;
    QMString shortenedPath() const;

    void appendChar(char c);
    void removeFirstChar();
    // The first blank-separated token (double quotes protect blanks and stay in the token); the
    // receiver keeps the text after the one blank that ended it.
    QMString popFirstToken();

    std::string toStdString() const { return std::string(c_str()); }

private:
    // Appends n bytes at count, growing by doubling so that a NUL still fits after them.
    void appendBytes(const char* bytes, int n);
    // A raw copy cut before its first NUL, ready for appending.
    QMString withoutTerminator() const;
};

std::string intToString(int value);
std::string floatToString(float value);
std::string doubleToString(double value);

// Invalid UTF-8 (a damaged project can carry it) never throws: each invalid sequence becomes
// U+FFFD, and valid input converts exactly.
std::u32string utf8ToUtf32(const std::string& text);
// Code points above 0x10FFFF and surrogates are written as U+FFFD.
std::string utf32ToUtf8(const std::u32string& text);

// The same token, but text keeps the blank that ended it, and a text of blanks only gives its
// last blank as the token.
std::string popFirstToken(std::string& text);
