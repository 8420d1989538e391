/*
 * Turns objects into their wire bytes and back, driven by each object's property list in wire
 * order. Decoding walks the properties one by one and checks the bounds before every read.
 * Encoding first sizes the object with EncodedSize, then writes through the precomputed plan,
 * where only strings move the write position. Wrappers move single objects through a memory stream
 * or raw buffer, and whole collections as objects laid end to end in a file. Failures return false
 * and leave their text in m_lastError.
 */
#include "records/Serializer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "records/CollectionEx.h"
#include "records/CollectionItemEx.h"
#include "records/PersistentEx.h"
#include "records/WireBytes.h"

#if defined(__GNUC__)
#define ENCODE_ALIGNED __attribute__((noinline, aligned(64)))
#else
#define ENCODE_ALIGNED
#endif

namespace {

constexpr char kReadError[] = "Stream read error";

// Always returns false, so callers can return it directly. A null error pointer just drops the
// text.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

std::string InvalidLength(int64_t n)
{
    char text[80];
    std::snprintf(text, sizeof text, "Stream read error: Invalid string length \"%lld", static_cast<long long>(n));
    return text;
}

bool ReadFile(const std::string& fileName, std::string& bytes)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    // Sizes the buffer by seeking to the end; tellg reports -1 on failure. An empty file reads as
    // 0 bytes and succeeds.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), size);
    // True only when every byte arrived.
    return static_cast<std::streamoff>(in.gcount()) == size;
}

} // namespace

bool TSerializer::DecodeObject(TPersistentEx& obj, const unsigned char* data, std::size_t len, std::size_t& consumed,
                               std::string* error)
{
    const TPropertyList& props = obj.Properties();
    const unsigned char* p = data;
    const unsigned char* const end = data + len;
    auto* base = reinterpret_cast<unsigned char*>(&obj);
    // Fields are written straight into obj as they decode, so a failure part-way leaves earlier
    // fields updated and consumed unset.
    for (const TPropInfo& prop : props) {
        void* field = base + prop.Offset;
        // left is the number of bytes still unread; each case checks it before reading, so no read
        // runs past end.
        const std::size_t left = static_cast<std::size_t>(end - p);
        switch (prop.Type) {
        case TPropType::Int32:
            if (left < 4)
                return Fail(error, kReadError);
            *static_cast<int32_t*>(field) = WireBytes::GetInt32(p);
            p += 4;
            break;
        case TPropType::Double:
        case TPropType::DateTime:
            if (left < 8)
                return Fail(error, kReadError);
            *static_cast<double*>(field) = WireBytes::GetDouble(p);
            p += 8;
            break;
        case TPropType::String: {
            if (left < 4)
                return Fail(error, kReadError);
            const int32_t n = WireBytes::GetInt32(p);
            p += 4;
            auto& s = *static_cast<std::string*>(field);
            // A zero or negative length decodes as an empty string with no body.
            if (n <= 0) {
                s.clear();
                break;
            }
            const auto un = static_cast<std::size_t>(n);
            // A length larger than the whole buffer is reported as invalid; one that fits the
            // buffer but not what remains is a plain read error. With len 100, n 500 gives the
            // first error, and n 50 with 20 bytes left gives the second.
            if (un > len)
                return Fail(error, InvalidLength(n));
            if (un > static_cast<std::size_t>(end - p))
                return Fail(error, kReadError);
            s.assign(reinterpret_cast<const char*>(p), un);
            p += un;
            break;
        }
        case TPropType::Int8:
            if (left < 1)
                return Fail(error, kReadError);
            *static_cast<int8_t*>(field) = static_cast<int8_t>(*p);
            p += 1;
            break;
        case TPropType::Int16:
            if (left < 2)
                return Fail(error, kReadError);
            *static_cast<int16_t*>(field) = static_cast<int16_t>(WireBytes::GetUInt16(p));
            p += 2;
            break;
        case TPropType::Int64:
            if (left < 8)
                return Fail(error, kReadError);
            *static_cast<int64_t*>(field) = WireBytes::GetInt64(p);
            p += 8;
            break;
        case TPropType::Bool:
            // Four bytes on the wire; only the lowest carries the value.
            if (left < 4)
                return Fail(error, kReadError);
            *static_cast<bool*>(field) = p[0] != 0;
            p += 4;
            break;
        case TPropType::Single: {
            if (left < 4)
                return Fail(error, kReadError);
            float f;
            const uint32_t bits = static_cast<uint32_t>(WireBytes::GetInt32(p));
            std::memcpy(&f, &bits, 4);
            *static_cast<float*>(field) = f;
            p += 4;
            break;
        }
        case TPropType::WideString: {
            if (left < 4)
                return Fail(error, kReadError);
            const int32_t n = WireBytes::GetInt32(p);
            p += 4;
            auto& s = *static_cast<std::u16string*>(field);
            if (n <= 0) {
                s.clear();
                break;
            }
            // The length counts UTF-16 units of two bytes each, so n 3 needs 6 body bytes.
            const std::size_t bytes = static_cast<std::size_t>(n) * 2;
            if (bytes > len)
                return Fail(error, InvalidLength(n));
            if (bytes > static_cast<std::size_t>(end - p))
                return Fail(error, kReadError);
            s.resize(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = static_cast<char16_t>(WireBytes::GetUInt16(p + 2 * i));
            p += bytes;
            break;
        }
        }
    }
    // consumed tells the caller where the next object starts.
    consumed = static_cast<std::size_t>(p - data);
    return true;
}

std::size_t TSerializer::EncodedSize(const TPersistentEx& obj)
{
    // The length prefix is an int32, so a body longer than its maximum cannot be written and the
    // size comes back as npos.
    constexpr auto kMaxLen = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    const TPropertyList& props = obj.Properties();
    const auto* base = reinterpret_cast<const unsigned char*>(&obj);
    // FixedSize already includes each string's prefix, so only the bodies are added: fixed 16 plus
    // a 3-byte string gives 19.
    std::size_t size = props.FixedSize();
    for (const uint32_t offset : props.StringOffsets()) {
        const std::size_t n = reinterpret_cast<const std::string*>(base + offset)->size();
        if (n > kMaxLen)
            return npos;
        size += n;
    }
    for (const uint32_t offset : props.WideStringOffsets()) {
        const std::size_t n = reinterpret_cast<const std::u16string*>(base + offset)->size();
        // Halved because each wide unit takes 2 bytes.
        if (n > kMaxLen / 2)
            return npos;
        size += 2 * n;
    }
    return size;
}

namespace {

// The kinds outside the encode plan's plain copies, written at out. Returns the
// end of a wide string, which the next fields count from; Bounded: nullptr when
// its body is over the budget left.
template <bool Bounded>
unsigned char* EncodeOther(const TPropInfo& prop, const void* field, unsigned char* out, std::size_t& budget)
{
    switch (prop.Type) {
    case TPropType::Int8:
        *out = static_cast<unsigned char>(*static_cast<const int8_t*>(field));
        break;
    case TPropType::Int16:
        WireBytes::PutUInt16(out, static_cast<uint16_t>(*static_cast<const int16_t*>(field)));
        break;
    case TPropType::Bool:
        WireBytes::PutInt32(out, *static_cast<const bool*>(field) ? 1 : 0);
        break;
    case TPropType::WideString: {
        const auto& s = *static_cast<const std::u16string*>(field);
        if constexpr (Bounded) {
            // budget counts the body bytes left. Dividing it by 2 compares units against it
            // without multiplying the size.
            if (s.size() > budget / 2)
                return nullptr;
            budget -= 2 * s.size();
        }
        WireBytes::PutInt32(out, static_cast<int32_t>(s.size()));
        out += 4;
        for (char16_t c : s) {
            WireBytes::PutUInt16(out, static_cast<uint16_t>(c));
            out += 2;
        }
        break;
    }
    default:
        // The plan's own kinds never come here.
        break;
    }
    // Fixed kinds return out unchanged; only the wide string's end matters to the caller.
    return out;
}

// Writes the fields in wire order by the class's encode plan. Fixed fields land
// at their place after the last string, so only strings move the position.
// Bounded: the fixed part is known to fit and each string body is checked
// against the budget left; nullptr when one does not fit. Plain: the plan has no
// Other steps.
// Out of line and aligned so that the hot loop's place in the code, and with it
// the speed of list writes, does not shift with whatever is linked before it.
template <bool Bounded, bool Plain>
ENCODE_ALIGNED unsigned char* EncodeFields(const TPropertyList& props, const TPersistentEx& obj, unsigned char* out,
                                           std::size_t budget)
{
    const auto* base = reinterpret_cast<const unsigned char*>(&obj);
    const TEncodeStep* step = props.EncodePlan();
    const TEncodeStep* const end = step + props.Count();
    for (; step != end; ++step) {
        const unsigned char* field = base + step->Offset;
        // With the plan A At 0, S At 4, D At 0 and a 3-byte S: A goes to out, S's prefix to out+4
        // and its body to out+8. out then becomes out+11, and D lands there.
        unsigned char* at = out + step->At;
        // Through memcpy: the field may be a float or a double.
        if (step->Kind == TEncodeKind::Wide8) {
            uint64_t v;
            std::memcpy(&v, field, 8);
            // A widened 4-byte field also writes 4 bytes past its slot; the plan allows that only
            // where later fields overwrite them.
            WireBytes::StoreLE(at, v);
        } else if (step->Kind == TEncodeKind::String) {
            const auto& s = *reinterpret_cast<const std::string*>(field);
            const std::size_t n = s.size();
            if constexpr (Bounded) {
                // budget holds body bytes only, since the caller already checked the fixed part.
                if (n > budget)
                    return nullptr;
                budget -= n;
            }
            WireBytes::PutInt32(at, static_cast<int32_t>(n));
            std::memcpy(at + 4, s.data(), n);
            // The string's end becomes the base for the fixed fields that follow it.
            out = at + 4 + n;
        } else if (Plain || step->Kind == TEncodeKind::Copy4) {
            uint32_t v;
            std::memcpy(&v, field, 4);
            WireBytes::StoreLE(at, v);
        } else {
            // Steps share indices with properties, so the step's position in the plan picks its
            // property.
            const TPropInfo& prop = props[static_cast<std::size_t>(step - props.EncodePlan())];
            unsigned char* next = EncodeOther<Bounded>(prop, field, at, budget);
            if (Bounded && next == nullptr)
                return nullptr;
            if (prop.Type == TPropType::WideString)
                out = next;
        }
    }
    // The fixed bytes after the last variable field complete the object: in the example, 11 plus
    // PlanTail 8 gives 19.
    return out + props.PlanTail();
}

template <bool Bounded>
unsigned char* EncodeByPlan(const TPropertyList& props, const TPersistentEx& obj, unsigned char* out,
                            std::size_t budget)
{
    // Chooses between the two instantiations on each call, from the list's flag.
    return props.HasOtherSteps() ? EncodeFields<Bounded, false>(props, obj, out, budget)
                                 : EncodeFields<Bounded, true>(props, obj, out, budget);
}

} // namespace

std::string TSerializer::Encode(const TPersistentEx& obj)
{
    const std::size_t size = EncodedSize(obj);
    if (size == npos)
        return {};
    std::string out(size, '\0');
    // The buffer was sized by EncodedSize, so the unbounded encoder writes exactly its length.
    EncodeObject(obj, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

unsigned char* TSerializer::EncodeObject(const TPersistentEx& obj, unsigned char* out)
{
    // Unbounded: the caller must supply at least EncodedSize bytes, and the budget argument goes
    // unused.
    return EncodeByPlan<false>(obj.Properties(), obj, out, 0);
}

std::size_t TSerializer::EncodeObjectBounded(const TPersistentEx& obj, unsigned char* out, std::size_t maxLen)
{
    const TPropertyList& props = obj.Properties();
    const std::size_t fixed = props.FixedSize();
    // Checking the fixed part up front leaves only the string bodies to check while encoding. For
    // example, maxLen 100 with FixedSize 16 leaves a body budget of 84.
    if (fixed > maxLen)
        return npos;
    // No single field can exceed 2 GiB within a budget below it.
    constexpr auto kMaxLen = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    const std::size_t budget = std::min(maxLen - fixed, kMaxLen);
    unsigned char* end = EncodeByPlan<true>(props, obj, out, budget);
    // Returns the bytes written, or npos when the object does not fit; out may then hold part of
    // an object.
    return end == nullptr ? npos : static_cast<std::size_t>(end - out);
}

bool TSerializer::ReadObject(TPersistentEx& obj)
{
    const std::size_t pos = m_stream.Position();
    // A position past the end fails before the unsigned subtraction below.
    if (pos > m_stream.Size())
        return Fail(&m_lastError, kReadError);
    std::size_t consumed = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(m_stream.Data()) + pos;
    if (!DecodeObject(obj, data, m_stream.Size() - pos, consumed, &m_lastError))
        return false;
    // The stream advances only on success, so a failed read leaves the position where it was.
    m_stream.SetPosition(pos + consumed);
    return true;
}

bool TSerializer::ReadObjectFromBuf(TPersistentEx& obj, const void* buf, std::size_t& consumed, std::size_t len)
{
    // A null buffer passes only with len 0.
    if (buf == nullptr && len > 0)
        return Fail(&m_lastError, kReadError);
    return DecodeObject(obj, static_cast<const unsigned char*>(buf), len, consumed, &m_lastError);
}

bool TSerializer::WriteObject(const TPersistentEx& obj)
{
    return WriteObjectToStream(obj, m_stream);
}

bool TSerializer::WriteObjectToBuf(const TPersistentEx& obj, void* buf, std::size_t& written, std::size_t maxLen)
{
    const std::size_t size = EncodedSize(obj);
    if (size == npos)
        return Fail(&m_lastError, "Stream write error");
    // Fits or fails before anything is written, and written is set only on success.
    if (size > maxLen)
        return Fail(&m_lastError, "Not enough buf");
    // A zero-size object writes nothing, so buf is not touched then.
    if (size > 0)
        EncodeObject(obj, static_cast<unsigned char*>(buf));
    written = size;
    return true;
}

bool TSerializer::WriteObjectToStream(const TPersistentEx& obj, TMemoryStream& stream)
{
    const std::size_t size = EncodedSize(obj);
    if (size == npos)
        return Fail(&m_lastError, "Stream write error");
    std::string& bytes = stream.Bytes();
    const std::size_t pos = stream.Position();
    // Writes at the current position and grows the bytes only when needed, so data past the
    // written object stays.
    if (bytes.size() < pos + size)
        bytes.resize(pos + size);
    EncodeObject(obj, reinterpret_cast<unsigned char*>(bytes.data()) + pos);
    stream.SetPosition(pos + size);
    return true;
}

bool TSerializer::LoadCollectionFromStream(TCollectionEx& collection, TMemoryStream& stream)
{
    const std::size_t size = stream.Size();
    const auto* data = reinterpret_cast<const unsigned char*>(stream.Data());
    std::size_t pos = 0;
    // Objects lie back to back; each item decodes from where the previous one ended, until the
    // bytes run out.
    while (pos < size) {
        TCollectionItemEx* item = collection.AddItemEx();
        std::size_t consumed = 0;
        if (!item->ReadObjectFromBuf(data + pos, size - pos, consumed)) {
            // Drops the item just added for the failed object; items decoded before it stay in the
            // collection.
            collection.Delete(collection.Count() - 1);
            return Fail(&m_lastError, kReadError);
        }
        pos += consumed;
    }
    stream.SetPosition(size);
    return true;
}

bool TSerializer::LoadCollectionFromFile(TCollectionEx& collection, const std::string& fileName)
{
    TMemoryStream stream;
    // The whole file is read into memory first.
    if (!ReadFile(fileName, stream.Bytes()))
        return Fail(&m_lastError, "Cannot open file \"" + fileName + "\"");
    return LoadCollectionFromStream(collection, stream);
}

bool TSerializer::SaveCollectionToFile(const TCollectionEx& collection, const std::string& fileName)
{
    TMemoryStream stream;
    // Every item is encoded in memory before the file is opened, so an encode failure leaves an
    // existing file untouched.
    for (int i = 0; i < collection.Count(); ++i) {
        if (!WriteObjectToStream(*collection.ItemEx(i), stream))
            return false;
    }
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return Fail(&m_lastError, "Cannot create file \"" + fileName + "\"");
    out.write(stream.Data(), static_cast<std::streamsize>(stream.Size()));
    // Closing flushes, so checking the stream afterwards also catches errors in the final write.
    out.close();
    if (!out)
        return Fail(&m_lastError, "Stream write error");
    return true;
}
