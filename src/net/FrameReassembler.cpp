/*
 * Splits a received byte stream into frame bodies held in one growable buffer. Bytes enter through
 * Append or through Prepare and Commit. Next searches from m_scan for the terminator, returns the
 * body from m_begin up to it, and moves both offsets past it. Reserve slides or reallocates the
 * buffer and rebases all offsets, which is why a view from Next dies at the next write. A frame
 * over m_maxFrame sets m_discarding, and its bytes are then dropped up to the terminator that ends
 * it.
 */
#include "net/FrameReassembler.h"

#include <algorithm>
#include <cstring>

#include "net/Frame.h"

namespace {

constexpr std::size_t kTermLen = kFrameTerminator.size();

const char* FindTerminator(const char* from, const char* end)
{
    // memchr on the first byte, then compare the rest: fast on binary bodies
    // where 'S' is rare, and never reads past end.
    const char first = kFrameTerminator[0];
    while (static_cast<std::size_t>(end - from) >= kTermLen) {
        // The range stops kTermLen-1 bytes early so the memcmp of the remaining bytes stays inside
        // the buffer; with 10 bytes left and a 6-byte terminator, only the first 5 positions are
        // candidates.
        const void* hit = std::memchr(from, first, static_cast<std::size_t>(end - from) - kTermLen + 1);
        if (hit == nullptr)
            return nullptr;
        const char* p = static_cast<const char*>(hit);
        if (std::memcmp(p + 1, kFrameTerminator.data() + 1, kTermLen - 1) == 0)
            return p;
        from = p + 1;
    }
    return nullptr;
}

} // namespace

TFrameReassembler::TFrameReassembler(std::size_t maxFrame)
    : m_maxFrame(std::max<std::size_t>(maxFrame, 1))
{
}

void TFrameReassembler::Append(const char* data, std::size_t len)
{
    if (len == 0)
        return;
    std::memcpy(Prepare(len), data, len);
    Commit(len);
}

char* TFrameReassembler::Prepare(std::size_t len)
{
    Reserve(len);
    return m_buf.get() + m_end;
}

void TFrameReassembler::Commit(std::size_t len)
{
    m_end += std::min(len, m_capacity - m_end);
}

void TFrameReassembler::Reserve(std::size_t len)
{
    // A drained stream restarts at offset 0, so steady traffic keeps reusing the head of the
    // buffer.
    if (m_begin == m_end) {
        m_begin = m_end = m_scan = 0;
    }
    if (m_capacity - m_end >= len)
        return;
    const std::size_t pending = m_end - m_begin;
    if (m_begin > 0 && m_capacity - pending >= len) {
        // Slide the pending bytes down instead of growing.
        std::memmove(m_buf.get(), m_buf.get() + m_begin, pending);
    } else {
        std::size_t cap = std::max<std::size_t>(m_capacity, 4096);
        while (cap - pending < len)
            cap *= 2;
        std::unique_ptr<char[]> grown(new char[cap]);
        if (pending > 0)
            std::memcpy(grown.get(), m_buf.get() + m_begin, pending);
        m_buf = std::move(grown);
        m_capacity = cap;
    }
    // m_scan moves with the pending bytes, so the search resumes exactly where it stopped before
    // the slide or copy.
    m_scan -= m_begin;
    m_end = pending;
    m_begin = 0;
}

bool TFrameReassembler::Next(std::string_view& body)
{
    for (;;) {
        const char* base = m_buf.get();
        const char* hit = FindTerminator(base + m_scan, base + m_end);
        if (hit == nullptr) {
            // A terminator may still be completed by the next chunk.
            m_scan = std::max(m_begin, m_end >= kTermLen - 1 ? m_end - (kTermLen - 1) : 0);
            if (m_discarding) {
                m_begin = m_scan;
            } else if (m_end - m_begin > m_maxFrame) {
                m_discarding = true;
                ++m_dropped;
                m_begin = m_scan;
            }
            return false;
        }
        const std::size_t at = static_cast<std::size_t>(hit - base);
        const std::size_t start = m_begin;
        m_begin = m_scan = at + kTermLen;
        // A frame whose start was already dropped, or that completed over the limit, is skipped;
        // its terminator ends discarding, and it is counted only once.
        if (m_discarding || at - start > m_maxFrame) {
            if (!m_discarding)
                ++m_dropped;
            m_discarding = false;
            continue;
        }
        m_lastBegin = start;
        m_lastEnd = at;
        body = std::string_view(base + start, at - start);
        return true;
    }
}

void TFrameReassembler::Unread()
{
    m_begin = m_lastBegin;
    m_scan = m_lastEnd;
}

void TFrameReassembler::Clear()
{
    m_begin = m_end = m_scan = 0;
    m_discarding = false;
}
