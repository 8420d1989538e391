/*
 * Holds the ASCII-only case helpers that the case-insensitive compare, hash and equality functors
 * build on. It also holds half-to-even rounding, GBK/UTF-8 conversion through iconv, and
 * one-argument "%s" substitution. Bytes outside 'a'–'z' and 'A'–'Z' are never changed, so GBK text
 * passes through untouched.
 */
#include "TextUtils.h"

#include <cerrno>
#include <cmath>
#include <iconv.h>

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiUpper(c);
    return r;
}

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

int CompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes after upper-casing, so bytes at or above 0x80 sort after all
        // ASCII.
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // When one text is a prefix of the other, the shorter comes first: "ab" < "ABC".
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

std::size_t TextHash::operator()(std::string_view s) const
{
    // FNV-1a over the upper-cased bytes.
    std::size_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(AsciiUpper(c));
        h *= 1099511628211ull;
    }
    return h;
}

double RoundHalfEven(double x)
{
    // nearbyint follows the default rounding mode, which is to nearest, ties to even.
    return std::nearbyint(x);
}

double RoundTo(double x, int decimals)
{
    // Negative decimals round to tens and higher: RoundTo(25, -1) divides by 10 to get 2.5, rounds
    // to even 2, and gives 20.
    const double factor = std::pow(10.0, -decimals);
    return RoundHalfEven(x / factor) * factor;
}

namespace {

std::string Convert(std::string_view in, const char* to, const char* from)
{
    std::string out;
    if (in.empty())
        return out;
    iconv_t cd = iconv_open(to, from);
    // When the converter can't be opened, the input comes back unchanged rather than empty.
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): iconv's own failure value
        return std::string(in);
    // The starting room fits most conversions in one pass; E2BIG below doubles it and the loop
    // resumes from where iconv stopped.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        // Any other return means all input was taken.
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // An unmapped or broken sequence: write "?" and skip one byte.
            if (out.size() - used < 1)
                out.resize(out.size() * 2);
            // The '?' replaces the bad byte and conversion restarts after it, so a broken
            // multi-byte sequence can give more than one '?'.
            out[used++] = '?';
            ++src;
            --srcLeft;
        }
    }
    // Resets the conversion state before the converter is closed.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    out.resize(used);
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert(gbk, "UTF-8", "GBK");
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Convert(utf8, "GBK", "UTF-8");
}

std::string FormatOne(const std::string& pattern, const std::string& arg)
{
    const auto pos = pattern.find("%s");
    if (pos == std::string::npos)
        return pattern;
    // Only the first "%s" is replaced: FormatOne("Delete %s?", "EURUSD") gives "Delete EURUSD?".
    return pattern.substr(0, pos) + arg + pattern.substr(pos + 2);
}
