/*
 * Encodes and decodes the chart-history exchange. A request is the 4-byte command followed by a
 * fixed header, with the symbol, period, digits and time zone at fixed offsets. ParseRequest keeps
 * the raw header so that BuildAnswer can echo it ahead of fixed-size bars. BuildRequest and
 * ParseAnswer are the client's side of the same layout.
 */
#include "server/ChartHistory.h"

#include <algorithm>
#include <cstring>

#include "records/WireBytes.h"
#include "server/PriceFeed.h"

namespace ChartHistory {

namespace {

// These offsets are within the header. A request's header starts 4 bytes in, after the command; an
// answer's starts at byte 0.
constexpr std::size_t kSymbolOffset = 68;
constexpr std::size_t kSymbolSize = 12;
constexpr std::size_t kPeriodOffset = 80;
constexpr std::size_t kDigitsOffset = 84;
constexpr std::size_t kZoneOffset = 88;

std::string HeaderSymbol(const unsigned char* header)
{
    const auto* s = reinterpret_cast<const char*>(header + kSymbolOffset);
    // strnlen stops at 12 bytes, so a symbol that fills the field with no terminating zero is
    // still read within the field.
    return std::string(s, strnlen(s, kSymbolSize));
}

} // namespace

bool ParseRequest(const char* body, std::size_t len, TRequest& request)
{
    const auto* b = reinterpret_cast<const unsigned char*>(body);
    if (len < kRequestSize || WireBytes::GetInt32(b) != kCommand)
        return false;
    std::memcpy(request.Header, b + 4, kHeaderSize);
    request.Symbol = HeaderSymbol(request.Header);
    request.Period = WireBytes::GetInt32(request.Header + kPeriodOffset);
    request.Digits = WireBytes::GetInt32(request.Header + kDigitsOffset);
    request.TimeZone = WireBytes::GetInt32(request.Header + kZoneOffset);
    return true;
}

std::string BuildRequest(const std::string& symbol, int32_t period, int32_t digits, int32_t timeZone)
{
    std::string body(kRequestSize, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    WireBytes::PutInt32(b, kCommand);
    unsigned char* h = b + 4;
    // At most 11 bytes are copied into the zero-filled body, so the 12-byte field always keeps a
    // terminating zero.
    std::memcpy(h + kSymbolOffset, symbol.data(), std::min(symbol.size(), kSymbolSize - 1));
    WireBytes::PutInt32(h + kPeriodOffset, period);
    WireBytes::PutInt32(h + kDigitsOffset, digits);
    WireBytes::PutInt32(h + kZoneOffset, timeZone);
    return body;
}

void BuildAnswer(const TRequest& request, const std::vector<TPriceBar>& bars, std::string& out)
{
    const std::size_t count = std::min(bars.size(), kMaxBars);
    // Only the last kMaxBars bars are sent, which is 1489 since 65535 / 44 rounds down. With 2000
    // bars, first is 511, so bars 511 to 1999 go out.
    const std::size_t first = bars.size() - count;
    out.resize(kHeaderSize + count * kBarSize);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, request.Header, kHeaderSize);
    // The bytes the client clears before sending stay clear in the answer too.
    std::memset(o + 96, 0, 8);
    unsigned char* p = o + kHeaderSize;
    for (std::size_t i = first; i < bars.size(); ++i, p += kBarSize) {
        const TPriceBar& bar = bars[i];
        // Each 44-byte bar holds a 32-bit time, then open, low, high and close as doubles, and a
        // final double written as zero.
        WireBytes::StoreLE<uint32_t>(p, static_cast<uint32_t>(bar.Time));
        WireBytes::PutDouble(p + 4, bar.Open);
        WireBytes::PutDouble(p + 12, bar.Low);
        WireBytes::PutDouble(p + 20, bar.High);
        WireBytes::PutDouble(p + 28, bar.Close);
        WireBytes::PutDouble(p + 36, 0.0);
    }
}

bool ParseAnswer(const char* body, std::size_t len, std::string& symbol, int32_t& period, std::vector<TPriceBar>& bars)
{
    const auto* b = reinterpret_cast<const unsigned char*>(body);
    if (len < kHeaderSize)
        return false;
    symbol = HeaderSymbol(b);
    period = WireBytes::GetInt32(b + kPeriodOffset);
    bars.clear();
    // A trailing piece shorter than a bar is ignored. A body of exactly one header gives no bars
    // but still succeeds.
    for (std::size_t off = kHeaderSize; off + kBarSize <= len; off += kBarSize) {
        const unsigned char* p = b + off;
        TPriceBar bar;
        bar.Time = WireBytes::LoadLE<uint32_t>(p);
        bar.Open = WireBytes::GetDouble(p + 4);
        bar.Low = WireBytes::GetDouble(p + 12);
        bar.High = WireBytes::GetDouble(p + 20);
        bar.Close = WireBytes::GetDouble(p + 28);
        bars.push_back(bar);
    }
    return true;
}

} // namespace ChartHistory
