#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One price tick as the tick server sends it and the tick store keeps it:
// 45 packed little-endian bytes. The in-memory struct is not the wire form;
// always go through Encode/Decode.
struct TTickRecord
{
    static constexpr std::size_t kSize = 45;
    static constexpr std::size_t kSymbolSize = 8;

    char Symbol[kSymbolSize] = {}; // zero-padded; 8 characters have no terminator
    double Bid = 0;
    double Ask = 0;
    double High = 0;      // day high as sent
    double Low = 0;       // day low as sent
    int32_t Time = 0;     // Unix seconds in the server's zone
    int8_t Direction = 0; // +1 up, 0 unchanged, -1 down

    // The symbol up to the first zero byte.
    std::string_view SymbolView() const;
    // Copies at most 8 bytes and zero-pads the rest.
    void SetSymbol(std::string_view symbol);

    // Writes exactly kSize bytes to out.
    void Encode(unsigned char* out) const;
    // False (record unchanged) when fewer than kSize bytes are given.
    bool Decode(const unsigned char* data, std::size_t len);
};
