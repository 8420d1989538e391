#include "net/Socks4.h"

namespace Socks4 {

std::string BuildConnectRequest(uint32_t ipv4, uint16_t port, const std::string& userId)
{
    std::string req;
    req.reserve(9 + userId.size());
    req.push_back(4); // version
    req.push_back(1); // CONNECT
    req.push_back(static_cast<char>(port >> 8));
    req.push_back(static_cast<char>(port & 0xFF));
    for (int shift = 24; shift >= 0; shift -= 8)
        req.push_back(static_cast<char>((ipv4 >> shift) & 0xFF));
    // A zero byte would end the user id early; keep the part before it.
    req.append(userId.c_str());
    req.push_back(0);
    return req;
}

TReply ParseReply(const char* data, std::size_t len)
{
    if (len < kReplySize)
        return TReply::Incomplete;
    if (data[0] != 0)
        return TReply::Malformed;
    return static_cast<unsigned char>(data[1]) == 0x5A ? TReply::Granted : TReply::Rejected;
}

} // namespace Socks4
