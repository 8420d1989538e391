/*
 * Holds one order outcome and maps it to 24 wire bytes: BillId at 0, Price at 12, Status at 20,
 * Code at 22.
 */
#include "records/OrderResult.h"

#include <algorithm>
#include <cstring>

#include "records/WireBytes.h"

std::string_view TOrderResult::BillIdView() const
{
    const void* zero = std::memchr(BillId, 0, kBillIdSize);
    // Without a zero byte the view spans all 12 bytes, as a decoded id may.
    const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - BillId) : kBillIdSize;
    return std::string_view(BillId, len);
}

void TOrderResult::SetBillId(std::string_view billId)
{
    // Zeroing first leaves no bytes of the previous id and keeps byte 11 zero.
    std::memset(BillId, 0, kBillIdSize);
    std::memcpy(BillId, billId.data(), std::min(billId.size(), kBillIdSize - 1));
}

void TOrderResult::Encode(unsigned char* out) const
{
    std::memcpy(out, BillId, kBillIdSize);
    WireBytes::PutDouble(out + 12, Price);
    WireBytes::PutUInt16(out + 20, Status);
    WireBytes::PutUInt16(out + 22, Code);
}

bool TOrderResult::Decode(const unsigned char* data, std::size_t len)
{
    if (data == nullptr || len < kSize)
        return false;
    std::memcpy(BillId, data, kBillIdSize);
    Price = WireBytes::GetDouble(data + 12);
    Status = WireBytes::GetUInt16(data + 20);
    Code = WireBytes::GetUInt16(data + 22);
    return true;
}
