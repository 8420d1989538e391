#pragma once

#include <cstddef>
#include <string>

#include "core/MemoryStream.h"

class TCollectionEx;
class TPersistentEx;

// Turns objects with published properties into their byte form and back: the
// fields in wire order, back to back, little-endian, with no header. Strings are a
// 4-byte signed length and the bytes. Decoding reads straight from the caller's
// buffer and never trusts a stored length beyond the bytes it was given.
class TSerializer
{
public:
    TSerializer() = default;

    // The serializer's own buffer; ReadObject and WriteObject work at its position.
    TMemoryStream& Stream() { return m_stream; }

    bool ReadObject(TPersistentEx& obj);
    bool ReadObjectFromBuf(TPersistentEx& obj, const void* buf, std::size_t& consumed, std::size_t len);
    bool WriteObject(const TPersistentEx& obj);
    bool WriteObjectToBuf(const TPersistentEx& obj, void* buf, std::size_t& written, std::size_t maxLen);
    bool WriteObjectToStream(const TPersistentEx& obj, TMemoryStream& stream);

    bool LoadCollectionFromFile(TCollectionEx& collection, const std::string& fileName);
    bool LoadCollectionFromStream(TCollectionEx& collection, TMemoryStream& stream);
    bool SaveCollectionToFile(const TCollectionEx& collection, const std::string& fileName);

    // The reason of the last failure ("Stream read error", ...).
    const std::string& LastError() const { return m_lastError; }

    // The building blocks, free of any buffer of their own.
    // Decodes one object from data[0, len); fields read before an error keep their new values.
    static bool DecodeObject(TPersistentEx& obj, const unsigned char* data, std::size_t len, std::size_t& consumed,
                             std::string* error);
    // The encoded size, or npos when a field cannot be encoded (a string over 2 GiB).
    static std::size_t EncodedSize(const TPersistentEx& obj);
    // Writes exactly EncodedSize(obj) bytes; returns the end.
    static unsigned char* EncodeObject(const TPersistentEx& obj, unsigned char* out);
    // The encoded bytes of one object; empty when it cannot be encoded.
    static std::string Encode(const TPersistentEx& obj);
    // One pass for list writers: encodes into out[0, maxLen) and returns the size,
    // or npos when the object does not fit (out may then hold part of it).
    static std::size_t EncodeObjectBounded(const TPersistentEx& obj, unsigned char* out, std::size_t maxLen);

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    TMemoryStream m_stream;
    std::string m_lastError;
};
