#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The chart-history exchange of the tick port, shared by the chart and the practice
// server: command 100 with a 148-byte request, answered by the same 148 bytes as a
// header and then 44-byte bars. Little-endian; every byte the fields leave is zero.
struct THistoryRequest
{
    static constexpr int32_t kCommand = 100;
    static constexpr std::size_t kSize = 148;
    static constexpr std::size_t kMessageSize = 4 + kSize;
    static constexpr std::size_t kSymbolSize = 12;
    // Clients that walk the bars with a 16-bit length read at most this many.
    static constexpr std::size_t kMaxBars = 65535 / 44;

    std::string DSymbol;  // at most 11 bytes go on the wire
    int32_t Period = 0;   // minutes
    int32_t Digit = 0;    // price decimals
    int32_t TimeZone = 0; // server zone in hours

    // Writes exactly kSize bytes.
    void Encode(unsigned char* out) const;
    // False (unchanged) when fewer than kSize bytes are given.
    bool Decode(const unsigned char* data, std::size_t len);

    // The 152-byte request message: command code, then the record.
    std::string BuildMessage() const;
    // False unless the body is a request message.
    bool ParseMessage(const char* body, std::size_t len);

    // The header symbol of an answer, up to its first zero byte (data holds kSize bytes).
    static std::string_view HeaderSymbol(const unsigned char* data);
    static int32_t HeaderPeriod(const unsigned char* data);
};

// One bar of a history answer.
struct THistoryBar
{
    static constexpr std::size_t kSize = 44;

    uint32_t BarTime = 0; // bar start, wall-clock seconds since 1970
    double Open = 0;
    double Low = 0;
    double High = 0;
    double Close = 0;
    double Extra = 0; // fifth value; the practice server sends 0

    void Encode(unsigned char* out) const;
    // data holds kSize bytes.
    void Decode(const unsigned char* data);
};
