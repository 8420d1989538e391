#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Decides who gets a place on a port whose connections are capped overall and
// per address. A newcomer is never turned away while a connection that is not
// protected (on the trading port: not logged in) could make room: the oldest
// such connection of the newcomer's address goes when that address is at its
// cap, else the oldest of the address holding the most. So connections that
// only sit there can never lock anyone else out.
class TPeerAdmission
{
public:
    using TProtected = std::function<bool(int id)>;

    TPeerAdmission(std::size_t maxPeers, std::size_t maxPerAddress);

    // The connection to drop so that one more from the address fits: 0 when
    // there is room, -1 when the newcomer must be turned away.
    int MakeRoom(const std::string& address, const TProtected& isProtected = {}) const;
    void Add(int id, const std::string& address, int64_t sinceMs);
    void Remove(int id);
    // Connections that are not protected and are older than ageMs, oldest first.
    std::vector<int> OlderThan(int64_t nowMs, int64_t ageMs, const TProtected& isProtected = {}) const;
    std::size_t Count() const { return m_peers.size(); }
    void Clear() { m_peers.clear(); }

private:
    struct TPeer
    {
        std::string Address;
        int64_t SinceMs = 0;
    };

    std::size_t m_maxPeers;
    std::size_t m_maxPerAddress;
    std::map<int, TPeer> m_peers; // ids grow with time: oldest first
};
