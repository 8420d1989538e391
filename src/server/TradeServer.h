#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include "server/PeerAdmission.h"
#include "server/TradingEngine.h"

class TFramedPeer;

// The trading port: accepts the clients, hands each request body to the
// engine and frames the engine's answers and pushes (compressed) back to the
// session they belong to.
class TTradeServer : public QObject, public TTradingEngine::TOutput
{
    Q_OBJECT

public:
    static constexpr int kMaxPeers = 2000;
    static constexpr int kMaxPeersPerAddress = 256;

    explicit TTradeServer(QObject* parent = nullptr);
    ~TTradeServer() override;

    void SetEngine(TTradingEngine* engine) { m_engine = engine; }
    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return m_server.serverPort(); }
    void CloseIdle(int64_t nowMs, int64_t idleMs);
    // Closes the connections that have not logged in within loginMs.
    void CloseAnonymous(int64_t nowMs, int64_t loginMs);
    void Stop();
    int PeerCount() const { return static_cast<int>(m_peers.size()); }

    void Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len) override;
    void EndSession(int session) override;

private:
    void Accept();
    bool LoggedIn(int session) const;

    QTcpServer m_server;
    TTradingEngine* m_engine = nullptr;
    std::map<int, TFramedPeer*> m_peers;
    TPeerAdmission m_admission{kMaxPeers, kMaxPeersPerAddress};
    std::string m_body; // outgoing body, reused
    int m_nextId = 0;
};
