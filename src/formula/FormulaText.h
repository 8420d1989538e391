#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers of the formula engine. Formula text is UTF-8; only ASCII letters change case,
// so multi-byte characters pass through untouched.
namespace formula {

std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);
// Removes leading and trailing characters at or below the blank (tabs, CR, LF ...).
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
// Case-insensitive replacement of every occurrence, left to right, replaced text not rescanned.
std::string ReplaceAllNoCase(std::string_view s, std::string_view from, std::string_view to);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// Splits at LF (an optional CR before it is dropped); a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// The lines, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// The k-th field (1-based) of text cut at separator; the first single-quoted literal is
// protected from the cut. Fewer than k-1 separators give an empty field.
std::string SplitField(std::string_view text, std::string_view separator, int k);
// All fields of text cut at separator with the same literal protection, at most maxFields.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator, std::size_t maxFields);

// Binary operator characters outside quotes; "<=" and ">=" count once, a "-" right after
// "(" or "," (or at the start) does not count.
int CountOperators(std::string_view text);
bool IsOperatorChar(char c);

// Strict decimal number: only digits, "." and "-", converted as a whole.
bool ParseDecimal(std::string_view text, double& value);
// A 32-bit integer in the usual integer text form (sign, digits, or "$"/"0x" hex).
bool ParseInt32(std::string_view text, int32_t& value);

// Conversions that stay defined for NaN, infinities and huge values.
int64_t TruncInt64(double x); // toward zero, NaN -> 0, clamped to +-2^62
int32_t TruncInt32(double x); // toward zero, NaN -> 0, clamped to the int32 range
float ToSingle(double x);     // out-of-range values become infinities

// Display width of UTF-8 text: ASCII one column, other characters two (as the GBK bytes would).
std::size_t DisplayWidth(std::string_view s);
// Pads to the given width with blanks, left-aligned (padRight) or right-aligned.
std::string PadText(std::string_view s, std::size_t width, bool padRight);

std::string FormatFixed(double value, int decimals);

} // namespace formula
