#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Frames on every server link: the body (compressed when the link compresses)
// followed by the terminator. There is no length field; a frame ends at the
// first terminator, so bodies must never contain it.

inline constexpr std::string_view kFrameTerminator{"SendOK"};
// A frame whose body is a single carriage return; always sent uncompressed.
inline constexpr std::string_view kKeepAliveFrame{"\rSendOK"};

// Replaces out by the frame of the body; false when compression fails (out is then empty).
bool BuildFrame(const char* body, std::size_t len, bool compress, std::string& out);
// The same, appending to out (for senders that batch frames).
bool AppendFrame(const char* body, std::size_t len, bool compress, std::string& out);
class TDeflater;
// The same with a link's own compressor (no zlib set-up per frame).
bool BuildFrame(const char* body, std::size_t len, TDeflater* deflater, std::string& out);
// True for the body of a keep-alive frame.
bool IsKeepAliveBody(const char* body, std::size_t len);
