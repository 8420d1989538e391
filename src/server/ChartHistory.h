#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TPriceBar;

// The chart-history exchange of the tick port: a request of command 100 and a
// 148-byte header, answered with the same header and 44-byte bars.
namespace ChartHistory {

inline constexpr int32_t kCommand = 100;
inline constexpr std::size_t kHeaderSize = 148;
inline constexpr std::size_t kRequestSize = 4 + kHeaderSize;
inline constexpr std::size_t kBarSize = 44;
// The client walks the bars with a 16-bit length: at most this many fit.
inline constexpr std::size_t kMaxBars = (65535) / kBarSize;

struct TRequest
{
    unsigned char Header[kHeaderSize] = {};
    std::string Symbol;
    int32_t Period = 0;
    int32_t Digits = 0;
    int32_t TimeZone = 0;
};

// Reads a request body; false when it is not one.
bool ParseRequest(const char* body, std::size_t len, TRequest& request);
// Builds a request body (for clients and tests).
std::string BuildRequest(const std::string& symbol, int32_t period, int32_t digits, int32_t timeZone);
// The answer: the request's header, then the bars.
void BuildAnswer(const TRequest& request, const std::vector<TPriceBar>& bars, std::string& out);
// Reads an answer's header symbol and period and its bars; false when shorter than a header.
bool ParseAnswer(const char* body, std::size_t len, std::string& symbol, int32_t& period, std::vector<TPriceBar>& bars);

} // namespace ChartHistory
