#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Identifiers (symbols, account names, order numbers, keys) compare without regard
// to ASCII case; GBK bytes above 0x7F compare as they are.

char AsciiUpper(char c);
std::string UpperCase(std::string_view s);
// Replaces the first "%s" by arg, as a one-argument Format would.
std::string FormatOne(const std::string& pattern, const std::string& arg);
std::string LowerCase(std::string_view s);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

struct TextLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
};

struct TextEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

// Rounds to n decimals with halves going to the even neighbour.
double RoundTo(double x, int decimals);
// Rounds to the nearest integer with halves going to the even neighbour.
double RoundHalfEven(double x);

// Records keep the wire's GBK bytes; the user interface and human-readable
// exports convert at their edge. Characters without a mapping become "?".
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
