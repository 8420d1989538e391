/*
 * Collects general helpers used across the program. GetAppPath decides once per process, through
 * ResolveProgramFolder, where the program's files live. Date and time values count days from
 * 1899-12-30, with the time of day as the fraction, and are built and split through the civil-date
 * routines. Text is split into TStringList items and numbers and lots are formatted with thousands
 * grouping. Buffers are compressed into blocks with a length header, which the stream helpers
 * apply to a TMemoryStream. The /proc helpers find processes, and the version scan reads the
 * marker that kVersionBlock places in program files.
 */
#include "ToolsUtils.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <zlib.h>

#include "Version.h"
#include "core/IniFile.h"
#include "core/MemoryStream.h"
#include "core/ProgramFolder.h"
#include "core/TextUtils.h"

namespace {

// The version block the version scan looks for in a program file. The marker is
// followed by the version text, so the scanner's own copy of the marker (built at
// run time below) never matches by itself.
[[gnu::used]] const char kVersionBlock[] = "\x01ORVO-FILE-VERSION\x02" ORVO_VERSION_TEXT;

bool IsBlank(char c)
{
    // Control characters and space are blank. The cast keeps GBK bytes (0x80 and up) from counting
    // as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

int ToIntDef(const std::string& s, int def)
{
    const std::string t = Trim(s);
    if (t.empty())
        return def;
    char* end = nullptr;
    errno = 0;
    // Decimal only and the whole trimmed text: " 12 " gives 12, while "1.5" and "0x10" give def.
    const long v = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return def;
    return static_cast<int>(v);
}

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Months are counted from March, so January and February belong to the year before and the
    // leap day falls last in the counted year. Example: 1970-01-01 gives y 1969, era 4, yoe 369,
    // doy 306, doe 135080; 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    // Shifts the count to start at 0000-03-01, the start of the March-based eras; the inverse of
    // DaysFromCivil.
    z += 719468;
    // Floor division for negative counts, so days before that start fall in era −1 and not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kUnixEpochDays = 25569; // 1970-01-01 as a day count from 1899-12-30

std::string TwoDigits(int v)
{
    char buf[16];
    // At least two digits, more kept: 7 gives "07" and 123 stays "123".
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Formats |x| with the given decimals, optionally grouping thousands with ",".
std::string FormatNumber(int decimals, bool group, double x)
{
    // Decimals are held to 0..7.
    decimals = std::clamp(decimals, 0, 7);
    // Room for the widest double (309 integer digits), so no number is ever printed cut.
    char buf[DBL_MAX_10_EXP + 16];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(x));
    std::string digits(buf);
    // A value that prints as all zeros gets no sign: −0.001 at 2 decimals prints "0.00", not
    // "-0.00".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string frac = digits.find('.') == std::string::npos ? std::string() : digits.substr(digits.find('.'));
    if (group) {
        std::string grouped;
        const int n = static_cast<int>(intPart.size());
        // A comma goes after each digit that leaves a multiple of three digits to its right:
        // "1234567" becomes "1,234,567".
        for (int i = 0; i < n; ++i) {
            grouped += intPart[static_cast<std::size_t>(i)];
            const int rest = n - 1 - i;
            if (rest > 0 && rest % 3 == 0)
                grouped += ',';
        }
        intPart = grouped;
    }
    return (x < 0 && !zero ? "-" : "") + intPart + frac;
}

std::string ReadLink(const std::string& path)
{
    char buf[4096];
    // The buffer keeps one byte spare; the text is built from the returned length because readlink
    // writes no terminator.
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string r(buf, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    // The kernel appends " (deleted)" to the link when the file was removed or replaced while
    // running; it is stripped so callers get the path.
    if (r.size() > deleted.size() && r.compare(r.size() - deleted.size(), deleted.size(), deleted) == 0)
        r.resize(r.size() - deleted.size());
    return r;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ProcessAlive(int pid)
{
    // Signal 0 only checks existence; EPERM means the process exists but belongs to another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string GetAppFileName()
{
    return ReadLink("/proc/self/exe");
}

std::string GetAppPath()
{
    // ORVO_HOME is read on every call and bypasses the cached folder and its seeding.
    if (const char* home = std::getenv("ORVO_HOME"); home && *home)
        return RemoveTailSlash(NormalizePath(home));
    // Decided (and the user's folder seeded) once per process.
    static const std::string folder = [] {
        const std::string exe = GetAppFileName();
        const auto slash = exe.find_last_of('/');
        TProgramFolderPlaces places;
        // A path without a slash leaves ExeDir empty.
        places.ExeDir = slash == std::string::npos ? std::string() : exe.substr(0, slash);
        if (const char* xdg = std::getenv("XDG_DATA_HOME"))
            places.XdgDataHome = xdg;
        // An unset or empty HOME falls back to the home directory in the password database.
        if (const char* home = std::getenv("HOME"); home && *home) {
            places.UserHome = home;
        } else if (const passwd* pw = ::getpwuid(::getuid())) {
            places.UserHome = pw->pw_dir;
        }
        return ResolveProgramFolder(places);
    }();
    return folder;
}

std::string RemoveTailSlash(const std::string& s)
{
    // Removes one trailing slash only; "/" becomes "".
    if (!s.empty() && s.back() == '/')
        return s.substr(0, s.size() - 1);
    return s;
}

std::string NormalizePath(const std::string& s)
{
    std::string r = s;
    std::replace(r.begin(), r.end(), '\\', '/');
    std::string out;
    out.reserve(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        out += r[i];
        // Each pass drops one slash of each adjacent pair, so a run shrinks by about half per
        // pass: "a///b" becomes "a//b".
        if (r[i] == '/' && i + 1 < r.size() && r[i + 1] == '/')
            ++i;
    }
    return out;
}

std::string CombinePath(const std::vector<std::string>& parts)
{
    std::string s;
    for (const auto& p : parts)
        s += p + "/";
    // Two passes bring runs of up to four slashes down to one. {"/opt/orvo/", "orvo.log"} becomes
    // "/opt/orvo//orvo.log/", then "/opt/orvo/orvo.log". An empty first part yields a leading
    // slash.
    return RemoveTailSlash(NormalizePath(NormalizePath(s)));
}

std::string PasswordDigest(const std::string& pwd)
{
    std::size_t b = 0;
    std::size_t e = pwd.size();
    while (b < e && IsBlank(pwd[b]))
        ++b;
    while (e > b && IsBlank(pwd[e - 1]))
        --e;
    // Trimming and ASCII upper-casing first make " abc " and "ABC" give the same digest.
    const std::string text = UpperCase(std::string_view(pwd).substr(b, e - b));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    EVP_Digest(text.data(), text.size(), md, &mdLen, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Keeps the first 8 digest bytes as 16 lowercase hex characters.
    for (unsigned i = 0; i < mdLen && out.size() < 16; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string Trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

void SplitHead(std::string& s, char ch, std::string& head)
{
    const auto pos = s.find(ch);
    if (pos == std::string::npos) {
        // No separator: the whole text becomes the head and s is emptied, so repeated calls end.
        head = Trim(s);
        s.clear();
        return;
    }
    head = Trim(std::string_view(s).substr(0, pos));
    // s = "EURUSD, 1.2" with ',' gives head "EURUSD" and leaves s as "1.2".
    s = Trim(std::string_view(s).substr(pos + 1));
}

void ExtractBetween(std::string& s, const std::string& open, const std::string& close, std::string& inner)
{
    const auto o = s.find(open);
    // When open is absent, the search for close starts at the beginning of s.
    if (o != std::string::npos)
        s.erase(0, o + open.size());
    const auto c = s.find(close);
    // When close is absent, inner comes back empty and s keeps the text after open. "a[b]c" with
    // "[" and "]" gives inner "b" and s "c".
    if (c == std::string::npos) {
        inner.clear();
    } else {
        inner = s.substr(0, c);
        s.erase(0, c + close.size());
    }
    inner = Trim(inner);
    s = Trim(s);
}

void SplitHeadStr(std::string& s, const std::string& delim, std::string& head)
{
    const auto pos = delim.empty() ? std::string::npos : s.find(delim);
    if (pos != std::string::npos) {
        head = Trim(std::string_view(s).substr(0, pos));
        // An empty head, as when s starts with the delimiter, is not taken. The whole trimmed text
        // goes to head instead: ";x;y" with ";" gives head ";x;y" and empties s.
        if (!head.empty()) {
            s = Trim(std::string_view(s).substr(pos + delim.size()));
            return;
        }
    }
    head = Trim(s);
    s.clear();
}

void SplitString(const std::string& text, const std::string& delim, TStringList* list, bool keepEmpty)
{
    if (!list)
        std::abort(); // a missing list is a programming error
    list->clear();
    if (delim.empty()) {
        if (!text.empty())
            list->push_back(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find(delim, start);
        if (pos == std::string::npos)
            break;
        // Empty pieces between delimiters, or before the first, are kept only with keepEmpty. Text
        // ending in the delimiter never adds an empty last piece: "a,,b," gives a,b, or a,"",b
        // with keepEmpty.
        if (pos > start || keepEmpty)
            list->push_back(text.substr(start, pos - start));
        start = pos + delim.size();
    }
    if (start < text.size())
        list->push_back(text.substr(start));
}

void FillIntList(const std::vector<int>& values, TStringList& list, int limit)
{
    list.clear();
    for (int v : values) {
        // A limit of 0 means no limit. Otherwise the list stops at the first value above it, even
        // if later values are smaller.
        if (limit != 0 && v > limit)
            break;
        list.push_back(std::to_string(v));
    }
}

namespace {

void ScaleLots(TStringList& list, double factor)
{
    for (auto& line : list) {
        // Entries that are not whole numbers scale as 0, and FormatAmount leaves those blank.
        const double v = factor * ToIntDef(line, 0);
        // Values under 0.1 get 2 decimals, over 9 get 0, the rest 1. With factor 0.01, "5" gives
        // "0.05", "50" gives "0.5" and "1000" gives "10".
        const int decimals = v < 0.1 ? 2 : (v > 9 ? 0 : 1);
        line = FormatAmount(decimals, true, "", v);
    }
}

} // namespace

void FillLotList(const std::vector<int>& values, TStringList& list, double factor, int limit)
{
    FillIntList(values, list, limit);
    ScaleLots(list, factor);
}

void SplitIntList(const std::string& text, const std::string& delim, TStringList& list, int limit, bool keepEmpty)
{
    TStringList pieces;
    SplitString(text, delim, &pieces, keepEmpty);
    list.clear();
    if (limit == 0) {
        list = std::move(pieces);
        return;
    }
    for (const auto& p : pieces) {
        // Non-numeric pieces read as 0 and never stop the list when the limit is positive.
        if (ToIntDef(p, 0) > limit)
            break;
        list.push_back(p);
    }
    const std::string top = std::to_string(limit);
    // The limit goes first when its exact text is not already in the list. "1,5,10,50" with limit
    // 20 gives "20","1","5","10".
    if (std::find(list.begin(), list.end(), top) == list.end())
        list.insert(list.begin(), top);
}

void SplitLotList(const std::string& text, const std::string& delim, TStringList& list, double factor, int limit,
                  bool keepEmpty)
{
    SplitIntList(text, delim, list, limit, keepEmpty);
    ScaleLots(list, factor);
}

int IndexOfValue(const TStringList& list, double x)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string t = Trim(list[i]);
        // Commas are dropped so grouped text such as "1,000" matches 1000.
        t.erase(std::remove(t.begin(), t.end(), ','), t.end());
        if (t.empty())
            continue;
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (*end != '\0')
            continue;
        // Relative tolerance of 1e-12 with an absolute floor of 1e-12, so values near zero still
        // compare.
        const double tolerance = std::max(std::min(std::fabs(v), std::fabs(x)) * 1e-12, 1e-12);
        if (std::fabs(v - x) <= tolerance)
            return static_cast<int>(i);
    }
    // A value that is not found selects the first item; −1 only for an empty list.
    return list.empty() ? -1 : 0;
}

int64_t NowUnixTime()
{
    // Built from the local DateTime, so these are seconds of local wall time since 1970, not UTC.
    return static_cast<int64_t>(std::llround((NowDateTime() - kUnixEpochDays) * 86400.0));
}

std::string UnixTimeText(int64_t secs)
{
    // Keeps only the time of day; negatives wrap, so −1 gives "23:59:59".
    int64_t s = secs % 86400;
    if (s < 0)
        s += 86400;
    return TwoDigits(static_cast<int>(s / 3600)) + ":" + TwoDigits(static_cast<int>(s / 60 % 60)) + ":" +
           TwoDigits(static_cast<int>(s % 60));
}

int LocalZoneHours()
{
    tzset();
    // timezone is the standard offset in seconds west of UTC, so UTC+8 gives 8. Summer time is not
    // included and a 5:30 zone truncates to 5.
    return static_cast<int>(-timezone / 3600);
}

double ShiftZone(int fromZone, int toZone, double t)
{
    // From zone 0 to zone 8 adds 8/24 of a day.
    return t + (toZone - fromZone) / 24.0;
}

double NowDateTime()
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    // tm_gmtoff includes summer time, so the result is the local wall clock, with milliseconds as
    // a fraction of the day.
    return UnixToDateTime(static_cast<int64_t>(secs) + local.tm_gmtoff) + (ms % 1000) / 86400000.0;
}

double UnixToDateTime(int64_t secs)
{
    return kUnixEpochDays + static_cast<double>(secs) / 86400.0;
}

int64_t DateTimeToUnix(double t)
{
    // Rounded to the nearest second, so values a few microseconds below a whole second don't lose
    // a second.
    return static_cast<int64_t>(std::llround((t - kUnixEpochDays) * 86400.0));
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const double days = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays);
    const double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    // Before the epoch the fraction counts away from zero, as the day count's sign says.
    return days < 0 ? days - frac : days + frac;
}

void DecodeDateTime(double t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec)
{
    const double whole = std::trunc(t);
    // The time comes from the magnitude of the fraction, matching EncodeDateTime's sign rule for
    // days before 1899-12-30.
    int64_t ms = std::llround(std::fabs(t - whole) * 86400000.0);
    int64_t days = static_cast<int64_t>(whole);
    // Rounding to milliseconds can reach a whole day: 23:59:59.9996 carries into the next day at
    // 00:00:00.000.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += t < 0 ? -1 : 1;
    }
    CivilFromDays(days - kUnixEpochDays, year, month, day);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

std::string FormatDateTime(const std::string& fmt, double t, char dateSep)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    // Counts how many copies of one letter follow, without regard to case.
    const auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < fmt.size() && AsciiUpper(fmt[i + n]) == c)
            ++n;
        return n;
    };
    while (i < fmt.size()) {
        const char c = AsciiUpper(fmt[i]);
        // Quoted text is copied without its quotes; a quote that is never closed runs to the end
        // of the pattern.
        if (c == '"' || c == '\'') {
            const auto close = fmt.find(fmt[i], i + 1);
            const auto end = close == std::string::npos ? fmt.size() : close;
            out.append(fmt, i + 1, end - i - 1);
            i = end == fmt.size() ? end : end + 1;
            continue;
        }
        std::size_t n = 1;
        switch (c) {
        case 'Y':
            n = run('Y');
            // One or two 'y's give a two-digit year; three or more give the full year.
            out += n <= 2 ? TwoDigits(y % 100) : std::to_string(y);
            break;
        case 'M':
            n = std::min<std::size_t>(run('M'), 2);
            // "m" right after an hour means minutes, so "hh:mm" prints minutes; the ':' between
            // them does not end that. Otherwise it means the month.
            if (afterHour)
                out += n == 2 ? TwoDigits(mi) : std::to_string(mi);
            else
                out += n == 2 ? TwoDigits(mo) : std::to_string(mo);
            afterHour = false;
            break;
        case 'D':
            n = std::min<std::size_t>(run('D'), 2);
            out += n == 2 ? TwoDigits(d) : std::to_string(d);
            break;
        case 'H':
            n = std::min<std::size_t>(run('H'), 2);
            out += n == 2 ? TwoDigits(h) : std::to_string(h);
            afterHour = true;
            break;
        case 'N':
            n = std::min<std::size_t>(run('N'), 2);
            out += n == 2 ? TwoDigits(mi) : std::to_string(mi);
            break;
        case 'S':
            n = std::min<std::size_t>(run('S'), 2);
            out += n == 2 ? TwoDigits(s) : std::to_string(s);
            break;
        case 'Z': {
            n = std::min<std::size_t>(run('Z'), 3);
            char buf[8];
            // "zzz" pads milliseconds to three digits; "z" or "zz" print them bare.
            std::snprintf(buf, sizeof buf, n == 3 ? "%03d" : "%d", ms);
            out += buf;
            break;
        }
        case '/':
            // "/" is replaced by the caller's date separator; any other character is copied as it
            // is.
            out += dateSep;
            break;
        default:
            out += fmt[i];
            break;
        }
        // "m" right after an hour token means minutes; any other field ends that.
        if (c == 'Y' || c == 'D' || c == 'N' || c == 'S' || c == 'Z')
            afterHour = false;
        i += n;
    }
    return out;
}

std::string DateTimeText(const std::string& fmt, char dateSep, double t)
{
    // 0 means no date and prints nothing. Values between 0 and 1 carry only a time and print as
    // time alone.
    if (t == 0)
        return {};
    if (t < 1 && t > 0)
        return FormatDateTime("hh:nn:ss", t, dateSep);
    return FormatDateTime(fmt, t, dateSep);
}

std::string DateTimeTextShort(const std::string& fmt, char dateSep, double t)
{
    if (t == 0)
        return {};
    if (t < 1 && t > 0)
        return FormatDateTime("hh:nn", t, dateSep);
    return FormatDateTime(fmt, t, dateSep);
}

std::string UnixDateTimeText(int64_t secs, const std::string& fmt, char dateSep)
{
    return DateTimeText(fmt, dateSep, UnixToDateTime(secs));
}

std::string FormatAmount(int decimals, bool blankZero, const std::string& prefix, double x)
{
    // blankZero turns a zero into an empty cell. FormatAmount groups thousands, while FormatPrice
    // below does not.
    if (x == 0 && blankZero)
        return {};
    return prefix + FormatNumber(decimals, true, x);
}

std::string FormatPrice(int decimals, bool blankZero, const std::string& prefix, double x)
{
    if (x == 0 && blankZero)
        return {};
    return prefix + FormatNumber(decimals, false, x);
}

int DigitsOfPip(double p)
{
    // The pip size in units of 0.0001 picks the digits: 0.01 gives 100, so 2 digits; 1 gives
    // 10000, so 0 digits.
    const double v = p * 10000;
    if (v >= 10000)
        return 0;
    if (v >= 1000)
        return 1;
    if (v >= 100)
        return 2;
    if (v >= 10)
        return 3;
    return 4;
}

bool SamePrice(double a, double b)
{
    // Compares millionths after truncation, not rounding, so 1.2345671 and 1.2345679 are the same.
    return std::trunc(a * 1e6) == std::trunc(b * 1e6);
}

int ComparePrice(double a, double b)
{
    // Rounds both to 4 decimals, halves to even: 1.23454 and 1.23446 both become 12345 and compare
    // equal.
    const double x = RoundHalfEven(a * 1e4);
    const double y = RoundHalfEven(b * 1e4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::string IfThenStr(bool cond, const std::string& a, const std::string& b)
{
    return cond ? a : b;
}

bool IniReadBool(const std::string& file, const std::string& section, const std::string& key, bool def)
{
    // The whole file is read and parsed on each call.
    TIniFile ini(file);
    return ini.ReadBool(section, key, def);
}

bool CompressBuffer(const char* data, std::size_t len, std::string& out, int level)
{
    static const int levels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
    if (len > static_cast<std::size_t>(kMaxUncompressedLength))
        return false;
    // Levels 0..3 map to none, fastest, default and best; values outside are clamped.
    const int zlevel = levels[std::clamp(level, 0, 3)];
    uLongf bound = compressBound(static_cast<uLong>(len));
    out.resize(4 + bound);
    const auto n = static_cast<uint32_t>(len);
    // The block is the uncompressed length as 4 little-endian bytes followed by the zlib stream;
    // DecompressBuffer reads it back.
    const unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                     static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    std::memcpy(out.data(), header, 4);
    if (compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound, reinterpret_cast<const Bytef*>(data),
                  static_cast<uLong>(len), zlevel) != Z_OK)
        return false;
    out.resize(4 + bound);
    return true;
}

bool DecompressBuffer(const char* data, std::size_t len, std::string& out, std::string* error)
{
    const auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (len < 4)
        return fail("compressed block too short");
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    // The declared length is checked before anything is allocated, so a corrupt header can't force
    // a huge buffer.
    if (n < 0 || n > kMaxUncompressedLength)
        return fail("invalid uncompressed length");
    out.resize(static_cast<std::size_t>(n));
    uLongf destLen = static_cast<uLongf>(n);
    uLong srcLen = static_cast<uLong>(len - 4);
    // uncompress2 needs a non-null destination even for an empty result.
    Bytef dummy = 0;
    Bytef* dest = n > 0 ? reinterpret_cast<Bytef*>(out.data()) : &dummy;
    const int rc = uncompress2(dest, &destLen, b + 4, &srcLen);
    if (rc != Z_OK) {
        out.clear();
        // Z_BUF_ERROR means the output filled before the stream ended, or the input ran out before
        // the end of the stream.
        return fail(rc == Z_BUF_ERROR ? "data longer than declared or truncated" : "invalid compressed data");
    }
    // A stream that ends early leaves fewer bytes than the header declared.
    if (destLen != static_cast<uLongf>(n)) {
        out.clear();
        return fail("data shorter than declared");
    }
    return true;
}

double CompressStream(TMemoryStream& stream, int level)
{
    if (stream.Size() == 0)
        return -1;
    std::string out;
    const double before = static_cast<double>(stream.Size());
    if (!CompressBuffer(stream.Data(), stream.Size(), out, level))
        return -1;
    stream.Clear();
    stream.Write(out.data(), out.size());
    // Returns compressed size over original size: 1000 bytes becoming 250 gives 0.25. Returns −1
    // for an empty stream or a failure; on success the position is at the end.
    return static_cast<double>(out.size()) / before;
}

bool DecompressStream(TMemoryStream& stream, std::string* error)
{
    std::string out;
    // On failure the stream is left as it was.
    if (!DecompressBuffer(stream.Data(), stream.Size(), out, error))
        return false;
    stream.Bytes() = std::move(out);
    stream.SetPosition(0);
    return true;
}

bool IsIdCardNo(const std::string& s)
{
    if (s.size() != 18)
        return false;
    // Checks only the shape: 18 characters, each a digit or a letter from A to X in either case.
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'X') || (c >= 'a' && c <= 'x');
    });
}

bool IsPhoneNo(const std::string& s)
{
    // More than 6 characters, all digits or hyphens.
    return s.size() > 6 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

std::string GetProcessExeName(int pid, bool fullPath)
{
    // Empty when the link can't be read, as for another user's process or one that has ended.
    const std::string path = ReadLink("/proc/" + std::to_string(pid) + "/exe");
    if (path.empty())
        return {};
    return fullPath ? path : BaseName(path);
}

bool KillProcessByName(const std::string& exeName)
{
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return false;
    int found = 0;
    int examined = 0;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        // At most 1025 process entries are examined; the first whose base name matches, without
        // regard to case, is taken.
        if (++examined > 1025)
            break;
        if (SameText(GetProcessExeName(static_cast<int>(pid), false), exeName)) {
            found = static_cast<int>(pid);
            break;
        }
    }
    ::closedir(dir);
    if (found == 0)
        return false;
    // Waits up to 5 seconds, checking every 50 ms, for the process to end, and only then sends
    // SIGKILL. The result only says whether a match was found.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    while (ProcessAlive(found) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ProcessAlive(found))
        ::kill(found, SIGKILL);
    return true;
}

std::string ProgramVersion()
{
    return ORVO_VERSION_TEXT;
}

std::string ReleaseVersion()
{
    return ORVO_RELEASE_TEXT;
}

std::string GetFileVersionText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    // "-1" means the file could not be read; an empty result means it holds no version block.
    if (!in)
        return "-1";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return "-1";
    std::string marker = "\x01ORVO-FILE-VERSION";
    marker += '\x02';
    for (std::size_t pos = bytes.find(marker); pos != std::string::npos; pos = bytes.find(marker, pos + 1)) {
        int v[4];
        const char* text = bytes.c_str() + pos + marker.size();
        if (std::sscanf(text, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) == 4)
            return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                   std::to_string(v[3]);
    }
    return {};
}
