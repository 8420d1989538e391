/*
 * Tracks one port's connections by id and picks which one, if any, must go when another arrives.
 */
#include "server/PeerAdmission.h"

#include <unordered_map>

TPeerAdmission::TPeerAdmission(std::size_t maxPeers, std::size_t maxPerAddress)
    : m_maxPeers(maxPeers),
      m_maxPerAddress(maxPerAddress)
{
}

int TPeerAdmission::MakeRoom(const std::string& address, const TProtected& isProtected) const
{
    struct TCount
    {
        std::size_t Open = 0;
        int Oldest = 0;
    };
    // Counts unprotected connections per address, keeping the first id seen; m_peers is ordered by
    // id, so that is the oldest.
    std::unordered_map<std::string_view, TCount> open; // connections that may go, per address
    std::size_t here = 0;                              // every connection of the newcomer's address
    for (const auto& [id, peer] : m_peers) {
        here += peer.Address == address ? 1 : 0;
        if (isProtected && isProtected(id))
            continue;
        TCount& c = open[peer.Address];
        if (c.Open++ == 0)
            c.Oldest = id;
    }
    // At the per-address cap, the newcomer's own oldest unprotected connection goes even if the
    // port has room; -1 if none can.
    if (here >= m_maxPerAddress) {
        auto it = open.find(address);
        return it == open.end() ? -1 : it->second.Oldest;
    }
    if (m_peers.size() < m_maxPeers)
        return 0;
    // On a full port, the address with most unprotected connections loses its oldest, ties going
    // to the smaller id.
    const TCount* most = nullptr;
    for (const auto& [addr, c] : open)
        if (most == nullptr || c.Open > most->Open || (c.Open == most->Open && c.Oldest < most->Oldest))
            most = &c;
    return most == nullptr ? -1 : most->Oldest;
}

void TPeerAdmission::Add(int id, const std::string& address, int64_t sinceMs)
{
    m_peers[id] = {address, sinceMs};
}

void TPeerAdmission::Remove(int id)
{
    m_peers.erase(id);
}

std::vector<int> TPeerAdmission::OlderThan(int64_t nowMs, int64_t ageMs, const TProtected& isProtected) const
{
    std::vector<int> out;
    for (const auto& [id, peer] : m_peers)
        if (nowMs - peer.SinceMs > ageMs && !(isProtected && isProtected(id)))
            out.push_back(id);
    return out;
}
