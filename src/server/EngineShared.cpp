/*
 * Converts records to and from their byte form inside the engine's request and answer bodies, and
 * adds two small text helpers. Decode also rejects a request whose decoded text fields exceed
 * kMaxRequestText bytes.
 */
#include "server/EngineShared.h"

#include <cstring>

#include "records/Customers.h"
#include "records/PersistentEx.h"
#include "records/Serializer.h"

namespace EngineShared {

namespace {

// Bytes of any text in a request; longer ones make the request unreadable.
constexpr std::size_t kMaxRequestText = 200;

bool TextsFit(const TPersistentEx& record, std::size_t maxBytes)
{
    // Checks each string property; any single one longer than maxBytes fails the whole record.
    for (const TPropInfo& prop : record.Properties())
        if (prop.Type == TPropType::String && record.FieldRef<std::string>(prop).size() > maxBytes)
            return false;
    return true;
}

} // namespace

bool AppendRecord(std::string& out, const TPersistentEx& record)
{
    const std::size_t size = TSerializer::EncodedSize(record);
    if (size == TSerializer::npos)
        return false;
    // On failure nothing is appended; on success out grows by exactly the encoded size and the
    // record is written after the old bytes.
    const std::size_t old = out.size();
    out.resize(old + size);
    TSerializer::EncodeObject(record, reinterpret_cast<unsigned char*>(out.data()) + old);
    return true;
}

bool Decode(TPersistentEx& record, const unsigned char* p, std::size_t n)
{
    std::size_t consumed = 0;
    // An empty body fails before any decoding is tried.
    return n > 0 && TSerializer::DecodeObject(record, p, n, consumed, nullptr) && TextsFit(record, kMaxRequestText);
}

std::string CustomerName(const TCustomerItem& c)
{
    return c.FirstName + c.LastName;
}

std::string FixedText(const unsigned char* p, std::size_t size)
{
    const void* zero = std::memchr(p, 0, size);
    // With no zero byte the whole field is text: a 4-byte field ABCD gives ABCD, while AB, zero, D
    // gives AB.
    const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : size;
    return std::string(reinterpret_cast<const char*>(p), len);
}

} // namespace EngineShared
