/*
 * Packs and unpacks the chart-history request and its bars at fixed little-endian offsets through
 * WireBytes. BuildMessage and ParseMessage wrap the 148-byte record behind the 4-byte command,
 * while HeaderSymbol and HeaderPeriod read an answer's header in place.
 */
#include "records/HistoryRequest.h"

#include <algorithm>
#include <cstring>

#include "records/WireBytes.h"

namespace {

// The 12-byte symbol ends where the period starts (68 + 12 = 80); bytes 0 to 67 and 92 to 147 are
// never written after the memset.
constexpr std::size_t kSymbolOffset = 68;
constexpr std::size_t kPeriodOffset = 80;
constexpr std::size_t kDigitOffset = 84;
constexpr std::size_t kZoneOffset = 88;

} // namespace

void THistoryRequest::Encode(unsigned char* out) const
{
    std::memset(out, 0, kSize);
    // At most 11 bytes go onto the zeroed record, so a 14-character symbol is cut to 11 and byte
    // 79 stays zero.
    std::memcpy(out + kSymbolOffset, DSymbol.data(), std::min(DSymbol.size(), kSymbolSize - 1));
    WireBytes::PutInt32(out + kPeriodOffset, Period);
    WireBytes::PutInt32(out + kDigitOffset, Digit);
    WireBytes::PutInt32(out + kZoneOffset, TimeZone);
}

bool THistoryRequest::Decode(const unsigned char* data, std::size_t len)
{
    if (len < kSize)
        return false;
    DSymbol = std::string(HeaderSymbol(data));
    Period = HeaderPeriod(data);
    Digit = WireBytes::GetInt32(data + kDigitOffset);
    TimeZone = WireBytes::GetInt32(data + kZoneOffset);
    return true;
}

std::string THistoryRequest::BuildMessage() const
{
    std::string body(kMessageSize, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    WireBytes::PutInt32(b, kCommand);
    Encode(b + 4);
    return body;
}

bool THistoryRequest::ParseMessage(const char* body, std::size_t len)
{
    const auto* b = reinterpret_cast<const unsigned char*>(body);
    // The length check comes first so the command is read only from a body of at least 152 bytes;
    // Decode then sees len - 4, at least 148.
    if (len < kMessageSize || WireBytes::GetInt32(b) != kCommand)
        return false;
    return Decode(b + 4, len - 4);
}

std::string_view THistoryRequest::HeaderSymbol(const unsigned char* data)
{
    const auto* s = reinterpret_cast<const char*>(data + kSymbolOffset);
    return std::string_view(s, strnlen(s, kSymbolSize));
}

int32_t THistoryRequest::HeaderPeriod(const unsigned char* data)
{
    return WireBytes::GetInt32(data + kPeriodOffset);
}

void THistoryBar::Encode(unsigned char* out) const
{
    // Bar layout: time at 0, then Open, Low, High, Close, Extra as 8-byte doubles at 4, 12, 20, 28
    // and 36, ending at 44; Low precedes High.
    WireBytes::StoreLE<uint32_t>(out, BarTime);
    WireBytes::PutDouble(out + 4, Open);
    WireBytes::PutDouble(out + 12, Low);
    WireBytes::PutDouble(out + 20, High);
    WireBytes::PutDouble(out + 28, Close);
    WireBytes::PutDouble(out + 36, Extra);
}

void THistoryBar::Decode(const unsigned char* data)
{
    BarTime = WireBytes::LoadLE<uint32_t>(data);
    Open = WireBytes::GetDouble(data + 4);
    Low = WireBytes::GetDouble(data + 12);
    High = WireBytes::GetDouble(data + 20);
    Close = WireBytes::GetDouble(data + 28);
    Extra = WireBytes::GetDouble(data + 36);
}
