#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// Cuts a received byte stream into frame bodies at each terminator, however the
// stream arrives in chunks. Each byte is scanned once: a failed search remembers
// where it stopped (minus the bytes that could start a split terminator).
// The buffer grows to the largest pending frame and is then reused, so steady
// traffic does not allocate.
class TFrameReassembler
{
public:
    // A frame longer than this (without its terminator) is dropped whole.
    static constexpr std::size_t kDefaultMaxFrame = 64u * 1024u * 1024u;

    explicit TFrameReassembler(std::size_t maxFrame = kDefaultMaxFrame);

    void Append(const char* data, std::size_t len);
    // Room for at least len more bytes at the end of the stream; write into it,
    // then Commit the count written. The pointer is valid until the next call.
    char* Prepare(std::size_t len);
    void Commit(std::size_t len);

    // The next complete body; the view stays valid until the next Append,
    // Prepare or Clear. False when no complete frame is buffered.
    bool Next(std::string_view& body);
    // Puts the body Next returned last back in front, for a later Next; only
    // before the next Append, Prepare or Clear.
    void Unread();

    void Clear();
    std::size_t Pending() const { return m_end - m_begin; }
    // Frames dropped for exceeding the limit since creation.
    std::size_t Dropped() const { return m_dropped; }

private:
    void Reserve(std::size_t len);

    std::unique_ptr<char[]> m_buf;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;     // first byte of the pending frame
    std::size_t m_end = 0;       // end of received bytes
    std::size_t m_scan = 0;      // no terminator starts before this position
    std::size_t m_lastBegin = 0; // the body Next returned last, for Unread
    std::size_t m_lastEnd = 0;
    std::size_t m_maxFrame;
    std::size_t m_dropped = 0;
    bool m_discarding = false; // inside an oversized frame: skip to its terminator
};
