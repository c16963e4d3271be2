// Locale-free number text. Files, preferences and "%f" texts must be the same bytes whatever
// LC_NUMERIC says (Qt sets the user's locale on Linux, and a comma decimal would corrupt files).
#pragma once

#include <optional>
#include <string>

// The bytes of printf("%f", value) in the C locale: six decimals, "inf"/"nan" as printf.
std::string formatFixed6(double value);

// strtod in the C locale: leading blanks, sign, decimal, exponent, hex, inf and nan as strtod.
// *end (when given) points after the parsed text; it equals text when nothing was parsed.
double parseDouble(const char* text, const char** end = nullptr);

// A whole decimal number that fills the text completely: an optional sign and digits, within
// int's range. Anything else (blanks, a fraction, an exponent, overflow) gives nothing.
std::optional<int> parseWholeInt(const char* text);

// The integer that files of the editor store: optional blanks and sign, then decimal digits up to
// the first character that cannot continue them ("1.000000" reads as 1). Values outside int's
// range saturate; text without digits gives nothing.
std::optional<int> parseLeadingInt(const char* text);
// The same reading, but a value outside int's range gives nothing: for settings, where a
// saturated number would be taken as the user's.
std::optional<int> parseLeadingIntInRange(const char* text);
