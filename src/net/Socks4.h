#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The SOCKS4 CONNECT exchange (Qt's proxies stop at SOCKS5): one request with
// the target's IPv4 address and a user id, one 8-byte reply.
namespace Socks4 {

constexpr std::size_t kReplySize = 8;

enum class TReply
{
    Incomplete,
    Granted,
    Rejected,
    Malformed,
};

// ipv4 in host byte order; userId must not contain a zero byte (it ends the field).
std::string BuildConnectRequest(uint32_t ipv4, uint16_t port, const std::string& userId);
TReply ParseReply(const char* data, std::size_t len);

} // namespace Socks4
