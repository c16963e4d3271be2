// QMString: the in-house byte string, its path and token operations, and the number and
// UTF-8/UTF-32 conversions. Number text goes through numbertext so that no locale leaks in.
#include "std_core/data/qmstring.h"

#include "std_core/data/numbertext.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// The process-wide empty text that count-0 strings read as. A constant array needs no start-up
// order, so strings built during static initialisation can use it too.
constexpr char kEmptyText[1] = {'\0'};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Bytes before the first NUL within the first count bytes (all of them when there is none).
int textLength(const char* data, int count) {
    if (!data || count <= 0) return 0;
    const void* nul = std::memchr(data, '\0', static_cast<std::size_t>(count));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - data) : count;
}

int checkedSize(std::size_t size) {
    // Sizes are int; a text this large cannot be held.
    if (size > static_cast<std::size_t>(INT_MAX - 2)) throw std::bad_alloc();
    return static_cast<int>(size);
}

// Where the token starts and ends in text[0 .. length): the token runs from the first
// non-blank (the last character when all are blank) to the next blank outside double quotes.
void findToken(const char* text, int length, int& start, int& end) {
    start = 0;
    while (start + 1 < length && isBlank(text[start])) ++start;
    end = start;
    if (length == 0) return;
    bool quoted = false;
    do {
        if (text[end] == '"') quoted = !quoted;
        ++end;
    } while (end < length && (quoted || !isBlank(text[end])));
}

} // namespace

QMString::QMString() {
    normalize();
}

QMString::QMString(const char* text) {
    assign(text);
}

QMString::QMString(const QMString& other) {
    assign(other);
}

QMString::QMString(QMString&& other) noexcept
    : data(other.data), count(other.count), capacity(other.capacity) {
    other.data = nullptr;
    other.count = other.capacity = 0;
}

QMString::QMString(float value) {
    assign(formatFixed6(value).c_str());
}

QMString::QMString(int value) {
    assign(intToString(value).c_str());
}

QMString::~QMString() {
    release();
}

QMString& QMString::operator=(const QMString& other) {
    assign(other);
    normalize();
    return *this;
}

QMString& QMString::operator=(QMString&& other) noexcept {
    if (this != &other) {
        delete[] data;
        data = other.data;
        count = other.count;
        capacity = other.capacity;
        other.data = nullptr;
        other.count = other.capacity = 0;
    }
    return *this;
}

QMString& QMString::operator=(const char* text) {
    assign(text);
    return *this;
}

// The new buffer is filled before the old one is freed: text may point into this string.
void QMString::assign(const char* text) {
    if (!text) return;
    const int length = checkedSize(std::strlen(text));
    char* buffer = new char[length + 2];
    std::memcpy(buffer, text, static_cast<std::size_t>(length));
    buffer[length] = '\0';
    buffer[length + 1] = '\0';
    delete[] data;
    data = buffer;
    count = length + 1;
    capacity = length + 2;
}

void QMString::assign(const QMString& other) {
    if (other.count < 1 || !other.data) {
        delete[] data;
        data = nullptr;
        count = capacity = 0;
        return;
    }
    char* buffer = new char[other.count];
    std::memcpy(buffer, other.data, static_cast<std::size_t>(other.count));
    const int copied = other.count;
    delete[] data;
    data = buffer;
    count = capacity = copied;
}

void QMString::moveFrom(QMString other) {
    assign(other);
    normalize();
}

void QMString::grow() {
    if (!data) {
        data = new char[2]();
        count = 0;
        capacity = 2;
        return;
    }
    if (capacity > INT_MAX / 2) throw std::bad_alloc();
    char* buffer = new char[2 * capacity]();
    std::memcpy(buffer, data, static_cast<std::size_t>(capacity));
    delete[] data;
    data = buffer;
    capacity *= 2;
}

void QMString::normalize() {
    if (count <= 0 || !data) {
        count = 0;
        if (capacity < 1 || !data) grow();
        data[0] = '\0';
        count = 1;
        return;
    }
    const int first = textLength(data, count);
    if (first == count - 1) return;
    // A text cut at its first NUL, also when that NUL is the first byte: the bytes after it are
    // not text, and keeping them would make every later normalisation add one more byte.
    if (first < count) {
        count = first + 1;
        return;
    }
    while (count >= capacity) grow();
    data[count] = '\0';
    ++count;
}

void QMString::release() {
    delete[] data;
    data = nullptr;
    count = capacity = 0;
}

const char* QMString::c_str() const {
    return count > 0 && data ? data : kEmptyText;
}

int QMString::length() const {
    return textLength(data, count);
}

bool QMString::equals(const QMString& other) const {
    const bool empty = count <= 0 || !data || data[0] == '\0';
    const bool otherEmpty = other.count <= 0 || !other.data || other.data[0] == '\0';
    if (empty || otherEmpty) return empty && otherEmpty;
    return count == other.count &&
           std::memcmp(data, other.data, static_cast<std::size_t>(count)) == 0;
}

double QMString::toDouble() const {
    // Through a terminated copy: a raw copy need not end in a NUL.
    return parseDouble(std::string(c_str(), static_cast<std::size_t>(length())).c_str());
}

void QMString::appendBytes(const char* bytes, int n) {
    if (n <= 0) return;
    if (n > INT_MAX - 2 - count) throw std::bad_alloc();
    while (count + n >= capacity) grow();
    std::memcpy(data + count, bytes, static_cast<std::size_t>(n));
    count += n;
}

QMString QMString::withoutTerminator() const {
    QMString result;
    result.assign(*this);
    if (result.count > 0) result.count = textLength(result.data, result.count);
    return result;
}

QMString QMString::concat(const char* text) const {
    QMString result = withoutTerminator();
    if (text) result.appendBytes(text, checkedSize(std::strlen(text)));
    result.normalize();
    return result;
}

QMString QMString::concat(const QMString& other) const {
    QMString result = withoutTerminator();
    result.appendBytes(other.c_str(), other.length());
    result.normalize();
    return result;
}

QMString QMString::concat(char c) const {
    QMString result = withoutTerminator();
    result.appendBytes(&c, 1);
    result.normalize();
    return result;
}

QMString QMString::substringTo(int lastIndex) const {
    QMString result;
    if (count < 1 || lastIndex < 0 || lastIndex >= count) return result;
    result.count = 0;
    result.appendBytes(data, lastIndex + 1);
    result.normalize();
    return result;
}

QMString QMString::afterChar(char c) const {
    const int n = length();
    const void* found = c == 0 ? nullptr : std::memchr(c_str(), c, static_cast<std::size_t>(n));
    if (!found) return QMString();
    return QMString(static_cast<const char*>(found) + 1);
}

// Scanning continues directly after each inserted replacement, so this is the left-to-right,
// non-overlapping replacement of every occurrence within the receiver's count bytes.
QMString QMString::replaceAll(const QMString& find, const QMString& replace) const {
    const int f = find.length();
    QMString result;
    if (f == 0 || count < 1) {
        result = *this;
        return result;
    }
    const char* needle = find.c_str();
    const char* insert = replace.c_str();
    const int r = replace.length();
    result.count = 0;
    int i = 0;
    while (i < count) {
        if (data[i] == needle[0] && i + f <= count &&
            std::memcmp(data + i, needle, static_cast<std::size_t>(f)) == 0) {
            result.appendBytes(insert, r);
            i += f;
        } else {
            result.appendBytes(data + i, 1);
            ++i;
        }
    }
    result.normalize();
    return result;
}

QMString QMString::fileName() const {
    const QMString path = replaceAll("\\", "/");
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    return QMString(slash ? slash + 1 : text);
}

QMString QMString::directory() const {
    const QMString path = replaceAll("\\", "/");
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* dot = std::strrchr(text, '.');
    if (slash && dot && slash < dot) return path.substringTo(static_cast<int>(slash - text));
    const int n = path.length();
    if (n > 0 && text[n - 1] == '/') return path;
    return path.concat('/');
}

QMString QMString::shortenedPath() const {
    QMString result;
    if (count <= 30) {
        result = *this;
        return result;
    }
    const char* text = c_str();
    const char separator = std::strchr(text, '/') ? '/' : '\\';
    const char* first = std::strchr(text, separator);
    if (!first || !std::strchr(first + 1, separator)) {
        result = *this;
        return result;
    }
    const int headLength = static_cast<int>(first - text);
    const char* tail = first + 1;
    int tailLength = static_cast<int>(std::strlen(tail));
    while (headLength + tailLength >= 31) {
        const char* next = std::strchr(tail, separator);
        if (!next) break;
        tailLength -= static_cast<int>(next + 1 - tail);
        tail = next + 1;
    }
    const char middle[5] = {separator, '.', '.', '.', separator};
    result.count = 0;
    result.appendBytes(text, headLength);
    result.appendBytes(middle, 5);
    result.appendBytes(tail, tailLength);
    result.normalize();
    return result;
}

void QMString::appendChar(char c) {
    if (c == '\0') return;
    normalize();
    const int at = length();
    while (count + 1 >= capacity) grow();
    std::memmove(data + at + 1, data + at, static_cast<std::size_t>(count - at));
    data[at] = c;
    ++count;
    normalize();
}

void QMString::removeFirstChar() {
    if (length() > 0) {
        std::memmove(data, data + 1, static_cast<std::size_t>(count - 1));
        --count;
    }
    normalize();
}

QMString QMString::popFirstToken() {
    const char* text = c_str();
    const int n = length();
    int start = 0;
    int end = 0;
    findToken(text, n, start, end);
    if (n == 0 || isBlank(text[start])) {
        assign("");
        return QMString();
    }
    QMString token;
    token.count = 0;
    token.appendBytes(text + start, end - start);
    token.normalize();
    // The one blank that ended the token goes; any further blanks wait for the next call.
    assign(end < n ? text + end + 1 : "");
    return token;
}

std::string intToString(int value) {
    return std::to_string(value);
}

std::string floatToString(float value) {
    return formatFixed6(value);
}

std::string doubleToString(double value) {
    return formatFixed6(value);
}

// Decodes as the Unicode standard recommends for ill-formed input: each maximal subpart of an
// invalid sequence (a bad lead byte, or a truncated sequence) becomes one U+FFFD.
std::u32string utf8ToUtf32(const std::string& text) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::u32string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            result.push_back(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        // The valid range of the second byte excludes overlong forms, surrogates and
        // code points above 0x10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            result.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool valid = true;
        for (int k = 1; k < length; ++k, ++j) {
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (j >= n || bytes[j] < lo || bytes[j] > hi) {
                valid = false;
                break;
            }
            code = (code << 6) | (bytes[j] & 0x3F);
        }
        result.push_back(valid ? code : kReplacement);
        i = j;
    }
    return result;
}

std::string utf32ToUtf8(const std::u32string& text) {
    std::string result;
    result.reserve(text.size());
    for (char32_t code : text) {
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        if (code < 0x80) {
            result.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

std::string popFirstToken(std::string& text) {
    const int n = checkedSize(text.size());
    int start = 0;
    int end = 0;
    findToken(text.data(), n, start, end);
    std::string token =
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    text.erase(0, static_cast<std::size_t>(end));
    return token;
}
