#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include "records/TickRecord.h"
#include "server/PeerAdmission.h"
#include "server/PriceFeed.h"

class TFramedPeer;

// The tick port: every connection receives each step's ticks (message 401, one
// frame built once and shared); a connection that asks for chart history is
// answered with bars and from then on gets no ticks.
class TTickServer : public QObject
{
    Q_OBJECT

public:
    static constexpr uint16_t kTickCode = 401;
    static constexpr int kMaxPeers = 2000;
    static constexpr int kMaxPeersPerAddress = 256;

    explicit TTickServer(TPriceFeed& feed, QObject* parent = nullptr);
    ~TTickServer() override;

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return m_server.serverPort(); }
    // Sends the ticks to every tick connection. The header's spare 16 bits carry
    // a step counter, which lets a load client measure delivery lag.
    void Broadcast(const std::vector<TTickRecord>& ticks, uint16_t step);
    void CloseIdle(int64_t nowMs, int64_t idleMs);
    void Stop();
    int PeerCount() const { return static_cast<int>(m_peers.size()); }

private:
    struct TPeerState
    {
        TFramedPeer* Peer = nullptr;
        bool History = false;
    };

    void Accept();
    void HandleBody(TFramedPeer* peer, const char* body, std::size_t len);

    QTcpServer m_server;
    TPriceFeed& m_feed;
    std::map<int, TPeerState> m_peers;
    TPeerAdmission m_admission{kMaxPeers, kMaxPeersPerAddress};
    std::string m_body;  // reused per step
    std::string m_frame; // reused per step
    std::string m_answer;
    std::vector<TPriceBar> m_bars;
    int m_nextId = 0;
};
