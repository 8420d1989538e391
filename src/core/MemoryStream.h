#pragma once

#include <cstddef>
#include <string>

// A growable byte buffer with a current position, the stream the serializer and
// the compression helpers work on.
class TMemoryStream
{
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes);

    const std::string& Bytes() const;
    std::string& Bytes();
    const char* Data() const;
    std::size_t Size() const;
    std::size_t Position() const;
    void SetPosition(std::size_t pos);
    void Clear();

    // Writes at the position, growing the buffer; the position moves past the bytes.
    void Write(const void* data, std::size_t len);
    // Reads up to len bytes from the position; returns the count read.
    std::size_t Read(void* data, std::size_t len);

private:
    std::string m_bytes;
    std::size_t m_position = 0;
};
