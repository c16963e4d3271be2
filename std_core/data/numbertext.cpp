// Formatting through std::to_chars and parsing through strtod_l, both independent of LC_NUMERIC.
#include "std_core/data/numbertext.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

} // namespace

std::string formatFixed6(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double needs 309 integer digits, a sign, a point and six decimals.
    char buffer[330];
    auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

double parseDouble(const char* text, const char** end) {
    if (!text) {
        if (end) *end = text;
        return 0.0;
    }
    char* stop = nullptr;
    double value = strtod_l(text, &stop, cLocale());
    if (end) *end = stop;
    return value;
}

std::optional<int> parseWholeInt(const char* text) {
    if (!text) return std::nullopt;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return std::nullopt;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 2147483648LL) return std::nullopt;
    }
    if (*p != '\0') return std::nullopt;
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

namespace {

// Blanks, sign and digits up to the first other character; the magnitude stops growing past
// int's range, so that any digit count is safe and an overflow still shows.
std::optional<long long> leadingInteger(const char* text) {
    if (!text) return std::nullopt;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return std::nullopt;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= 2147483648LL) value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

} // namespace

std::optional<int> parseLeadingInt(const char* text) {
    const std::optional<long long> value = leadingInteger(text);
    if (!value) return std::nullopt;
    if (*value > 2147483647LL) return 2147483647;
    if (*value < -2147483648LL) return -2147483647 - 1;
    return static_cast<int>(*value);
}

std::optional<int> parseLeadingIntInRange(const char* text) {
    const std::optional<long long> value = leadingInteger(text);
    if (!value || *value > 2147483647LL || *value < -2147483648LL) return std::nullopt;
    return static_cast<int>(*value);
}
