/*
 * Converts a tick between its struct form and the 45-byte little-endian wire layout, and handles
 * its fixed 8-byte symbol field.
 */
#include "records/TickRecord.h"

#include <algorithm>
#include <cstring>

#include "records/WireBytes.h"

std::string_view TTickRecord::SymbolView() const
{
    // With no zero byte the symbol fills all 8 bytes, so the view spans the whole array.
    const void* zero = std::memchr(Symbol, 0, kSymbolSize);
    const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - Symbol) : kSymbolSize;
    return std::string_view(Symbol, len);
}

void TTickRecord::SetSymbol(std::string_view symbol)
{
    // Clearing first pads a shorter symbol with zeros; a longer one is cut to 8 bytes.
    std::memset(Symbol, 0, kSymbolSize);
    std::memcpy(Symbol, symbol.data(), std::min(symbol.size(), kSymbolSize));
}

void TTickRecord::Encode(unsigned char* out) const
{
    std::memcpy(out, Symbol, kSymbolSize);
    // Layout: symbol at 0–7, doubles at 8–39, time at 40–43, direction at 44.
    WireBytes::PutDouble(out + 8, Bid);
    WireBytes::PutDouble(out + 16, Ask);
    WireBytes::PutDouble(out + 24, High);
    WireBytes::PutDouble(out + 32, Low);
    WireBytes::PutInt32(out + 40, Time);
    out[44] = static_cast<unsigned char>(Direction);
}

bool TTickRecord::Decode(const unsigned char* data, std::size_t len)
{
    if (data == nullptr || len < kSize)
        return false;
    std::memcpy(Symbol, data, kSymbolSize);
    Bid = WireBytes::GetDouble(data + 8);
    Ask = WireBytes::GetDouble(data + 16);
    High = WireBytes::GetDouble(data + 24);
    Low = WireBytes::GetDouble(data + 32);
    Time = WireBytes::GetInt32(data + 40);
    Direction = static_cast<int8_t>(data[44]);
    return true;
}
