/*
 * Plain-text helpers of the formula engine: ASCII-only case changes and comparison, trimming,
 * replacement, line and field splitting, operator counting, strict number parsing, clamped numeric
 * conversions and column-width padding. Case folding touches only A–Z and a–z, so UTF-8 bytes pass
 * through. Field splitting first hides one quoted literal behind a placeholder so separators
 * inside it are not cut. The numeric conversions clamp or map NaN and infinities instead of
 * relying on out-of-range casts.
 */
#include "formula/FormulaText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace formula {

namespace {

char LowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first single-quoted literal (through the next quote, or to the end when unclosed).
std::string_view FirstLiteral(std::string_view text)
{
    // Example: "a,'x,y',b" gives "'x,y'", while the unclosed "a'bc" gives "'bc".
    const auto open = text.find('\'');
    if (open == std::string_view::npos)
        return {};
    const auto close = text.find('\'', open + 1);
    if (close == std::string_view::npos)
        return text.substr(open);
    return text.substr(open, close - open + 1);
}

} // namespace

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerChar(c);
    return out;
}

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UpperChar(c);
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}

std::string_view TrimView(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    // The unsigned cast keeps UTF-8 bytes (0x80 and above) from counting as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s)
{
    return std::string(TrimView(s));
}

std::string ReplaceAllNoCase(std::string_view s, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(s);
    // Searching in lowered copies finds case-insensitive hits; LowerAscii keeps the length, so hit
    // positions index the original s, whose text is what gets copied between hits.
    const std::string ls = LowerAscii(s);
    const std::string lf = LowerAscii(from);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        const auto hit = ls.find(lf, pos);
        if (hit == std::string::npos)
            break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        // Resuming after the match means replaced text is never rescanned; replacing "aa" in "aaa"
        // makes one hit.
        pos = hit + lf.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        const auto hit = s.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // "a\r\nb\n" gives {"a","b"}, "a\n\nb" keeps the empty middle line, and empty text gives no
    // lines.
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        pos = nl + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> SplitFields(std::string_view text, std::string_view separator, std::size_t maxFields)
{
    static constexpr std::string_view kPlaceholder = "@@_f";
    std::vector<std::string> fields;
    if (separator.empty() || maxFields == 0)
        return fields;
    const std::string_view literal = FirstLiteral(text);
    // Every copy of the literal becomes the placeholder, so separators inside it survive the cut,
    // and each field then gets the literal back; "x,'a,b',y" at "," gives x, 'a,b' and y.
    std::string work = literal.empty() ? std::string(text) : ReplaceAll(text, literal, kPlaceholder);
    std::size_t pos = 0;
    // At most maxFields are collected, and the last one still ends at the next separator: "a,b,c"
    // with 2 gives {"a","b"}.
    while (fields.size() < maxFields) {
        const auto hit = work.find(separator, pos);
        const auto end = hit == std::string::npos ? work.size() : hit;
        std::string field = work.substr(pos, end - pos);
        if (!literal.empty())
            field = ReplaceAll(field, kPlaceholder, literal);
        fields.push_back(std::move(field));
        if (hit == std::string::npos)
            break;
        pos = hit + separator.size();
    }
    return fields;
}

std::string SplitField(std::string_view text, std::string_view separator, int k)
{
    if (k < 1)
        return {};
    auto fields = SplitFields(text, separator, static_cast<std::size_t>(k));
    // Asking for the third field of "a,b" yields only two fields, so the result is empty.
    if (fields.size() < static_cast<std::size_t>(k))
        return {};
    return std::move(fields[static_cast<std::size_t>(k) - 1]);
}

bool IsOperatorChar(char c)
{
    switch (c) {
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

int CountOperators(std::string_view text)
{
    int count = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A quote toggles the quoted state and is not itself counted, so operators inside 'text'
        // are ignored.
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || !IsOperatorChar(c))
            continue;
        // A leading "-" or one right after "(" or "," is a sign; in "max(a,-b)+c>=1" only "+" and
        // ">" count, giving 2.
        if (c == '-' && (i == 0 || text[i - 1] == '(' || text[i - 1] == ','))
            continue;
        if (c == '=' && i > 0 && (text[i - 1] == '<' || text[i - 1] == '>'))
            continue;
        ++count;
    }
    return count;
}

bool ParseDecimal(std::string_view text, double& value)
{
    value = 0;
    if (text.empty() || text.size() > 64)
        return false;
    // This filter still admits "1.2.3" or "--1"; those fail because from_chars must consume the
    // whole text.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    // from_chars ignores the C locale, which a Qt program sets from the environment.
    std::string_view t = text;
    // "-.5" is rewritten to "-0.5" before conversion.
    if (t.size() > 1 && t[0] == '-' && t[1] == '.') {
        // "-.5": from_chars wants a digit first
        double v = 0;
        const std::string s = "-0" + std::string(t.substr(1));
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size())
            return false;
        value = v;
        return true;
    }
    double v = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (p != t.data() + t.size())
        return false;
    // A result out of the double range is accepted as 0, not rejected.
    if (ec == std::errc::result_out_of_range)
        v = 0;
    else if (ec != std::errc())
        return false;
    value = v;
    return true;
}

bool ParseInt32(std::string_view text, int32_t& value)
{
    std::string_view t = TrimView(text);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty() || t.size() > 20)
        return false;
    int64_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        // Stopping once v exceeds 2^32 keeps the 64-bit accumulator from overflowing, since one
        // more step adds at most a factor of 16 plus 15.
        if (v > (int64_t{1} << 32))
            return false;
    }
    if (negative)
        v = -v;
    // Unsigned hex wraps into int32: "$FFFFFFFF" is 4294967295 and becomes -1, and "$80000000"
    // becomes -2147483648; decimal "2147483648" is still rejected below.
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL && v > std::numeric_limits<int32_t>::max())
        v -= (int64_t{1} << 32);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

int64_t TruncInt64(double x)
{
    if (std::isnan(x))
        return 0;
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    // Casting a double beyond the int64 range is undefined, so large values and infinities clamp
    // to ±2^62 first.
    if (x >= kLimit)
        return int64_t{1} << 62;
    if (x <= -kLimit)
        return -(int64_t{1} << 62);
    return static_cast<int64_t>(x);
}

int32_t TruncInt32(double x)
{
    if (std::isnan(x))
        return 0;
    // For values inside the bounds the cast truncates toward zero: -2.7 gives -2, and 2147483647.5
    // clamps to the maximum.
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

float ToSingle(double x)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN fails both comparisons and is cast unchanged, staying NaN.
    if (x > kMax)
        return std::numeric_limits<float>::infinity();
    if (x < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

std::size_t DisplayWidth(std::string_view s)
{
    std::size_t width = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Each UTF-8 lead byte adds 2 and continuation bytes (0x80–0xBF) add nothing, so "a"
        // followed by one three-byte character measures 1+2 = 3.
        if (c < 0x80)
            ++width;
        else if (c >= 0xC0)
            width += 2;
    }
    return width;
}

std::string PadText(std::string_view s, std::size_t width, bool padRight)
{
    const std::size_t w = DisplayWidth(s);
    // Padding goes by display width, not bytes: "ab" to width 5 with padRight gives "ab" followed
    // by three blanks.
    if (w >= width)
        return std::string(s);
    const std::string pad(width - w, ' ');
    return padRight ? std::string(s) + pad : pad + std::string(s);
}

std::string FormatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buf[400];
    // An error from to_chars, for example when the digits overflow the buffer, gives "0";
    // FormatFixed(2.5, 2) gives "2.50".
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buf, p);
}

} // namespace formula
