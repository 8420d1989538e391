/*
 * Keeps a byte string and a read/write position. Write overwrites at the position and grows the
 * buffer when needed. Read copies out what is left. The compression helpers replace Bytes()
 * wholesale and rewind.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

TMemoryStream::TMemoryStream(std::string bytes)
    : m_bytes(std::move(bytes))
{
}

const std::string& TMemoryStream::Bytes() const
{
    return m_bytes;
}

std::string& TMemoryStream::Bytes()
{
    return m_bytes;
}

const char* TMemoryStream::Data() const
{
    return m_bytes.data();
}

std::size_t TMemoryStream::Size() const
{
    return m_bytes.size();
}

std::size_t TMemoryStream::Position() const
{
    return m_position;
}

void TMemoryStream::SetPosition(std::size_t pos)
{
    // Clamped to the size; together with Write and Read this keeps the position within the size.
    m_position = std::min(pos, m_bytes.size());
}

void TMemoryStream::Clear()
{
    m_bytes.clear();
    m_position = 0;
}

void TMemoryStream::Write(const void* data, std::size_t len)
{
    if (len == 0)
        return;
    // Writing 4 bytes at position 2 of a 5-byte buffer overwrites bytes 2–4 and grows the buffer
    // to 6.
    if (m_position + len > m_bytes.size())
        m_bytes.resize(m_position + len);
    std::memcpy(m_bytes.data() + m_position, data, len);
    m_position += len;
}

std::size_t TMemoryStream::Read(void* data, std::size_t len)
{
    // At the end n is 0; nothing is copied and the position stays.
    const std::size_t n = std::min(len, m_bytes.size() - m_position);
    if (n > 0)
        std::memcpy(data, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}
