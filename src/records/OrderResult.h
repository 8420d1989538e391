#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The outcome of an order as the trading server reports it: 24 packed
// little-endian bytes (answers to cancel/modify and the order-result pushes).
struct TOrderResult
{
    static constexpr std::size_t kSize = 24;
    static constexpr std::size_t kBillIdSize = 12;
    static constexpr uint16_t kStatusDone = 5001;

    char BillId[kBillIdSize] = {}; // NUL-terminated unless all 12 bytes are used
    double Price = 0;
    uint16_t Status = 0;
    uint16_t Code = 0; // message code explaining a refusal

    std::string_view BillIdView() const;
    // Copies at most 11 bytes so that the text stays terminated.
    void SetBillId(std::string_view billId);
    bool Done() const { return Status == kStatusDone; }

    // Writes exactly kSize bytes to out.
    void Encode(unsigned char* out) const;
    // False (record unchanged) when fewer than kSize bytes are given.
    bool Decode(const unsigned char* data, std::size_t len);
};
