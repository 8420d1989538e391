/*
 * Bridges a Qt TCP listener to the trading engine by turning each accepted socket into a framed
 * peer with a fresh session id, which is registered in the peer map and in the admission
 * bookkeeping before the engine opens the session. Request bodies from a peer go straight to the
 * engine's HandleBody, and the engine's answers come back through Send, which prefixes the request
 * id and code. A peer's close event removes it from both maps and closes the engine session. Stop
 * clears the callbacks before deleting peers.
 */
#include "server/TradeServer.h"

#include <cstring>

#include <QTcpSocket>

#include "records/WireBytes.h"
#include "server/FramedPeer.h"
#include "server/ServerClock.h"

TTradeServer::TTradeServer(QObject* parent)
    : QObject(parent)
{
    // Accept runs on every newConnection signal and drains all pending sockets in one call.
    connect(&m_server, &QTcpServer::newConnection, this, &TTradeServer::Accept);
}

TTradeServer::~TTradeServer()
{
    // Stop clears the peer callbacks first, so sessions still open at destruction get no
    // CloseSession from the engine.
    Stop();
}

bool TTradeServer::Listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

bool TTradeServer::LoggedIn(int session) const
{
    return m_engine != nullptr && m_engine->LoggedIn(session);
}

void TTradeServer::Accept()
{
    const auto loggedIn = [this](int id) { return LoggedIn(id); };
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string address = socket->peerAddress().toString().toStdString();
        // As used below, a negative result refuses the socket, a positive one is the session id of
        // an existing connection to drop in its favour, and zero means there is room.
        const int room = m_admission.MakeRoom(address, loggedIn);
        if (room < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (room > 0) {
            // A connection that has not logged in gives way; its closed event comes later.
            m_admission.Remove(room);
            if (auto it = m_peers.find(room); it != m_peers.end())
                it->second->Drop();
        }
        // Ids are pre-incremented from 0, so the first peer is session 1 and no peer is ever
        // session 0.
        auto* peer = new TFramedPeer(socket, ++m_nextId, TFramedPeer::TLimits{}, this);
        m_peers[peer->Id()] = peer;
        m_admission.Add(peer->Id(), address, MonotonicMs());
        peer->OnBody = [this](TFramedPeer* p, const char* body, std::size_t len) {
            if (m_engine)
                m_engine->HandleBody(p->Id(), body, len);
        };
        peer->OnClosed = [this](TFramedPeer* p) {
            m_peers.erase(p->Id());
            m_admission.Remove(p->Id());
            if (m_engine)
                m_engine->CloseSession(p->Id());
        };
        if (m_engine)
            m_engine->OpenSession(peer->Id(), peer->PeerAddress());
    }
}

void TTradeServer::Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len)
{
    auto it = m_peers.find(session);
    if (it == m_peers.end())
        return;
    // Body layout: the 4-byte little-endian request id, the 2-byte code, then the payload, so a
    // 10-byte payload makes a 16-byte body.
    m_body.resize(6 + len);
    auto* b = reinterpret_cast<unsigned char*>(m_body.data());
    WireBytes::StoreLE<uint32_t>(b, requestId);
    WireBytes::PutUInt16(b + 4, static_cast<uint16_t>(code));
    if (len > 0)
        std::memcpy(b + 6, data, len);
    it->second->SendBody(m_body.data(), m_body.size(), true);
}

void TTradeServer::EndSession(int session)
{
    auto it = m_peers.find(session);
    if (it != m_peers.end())
        it->second->Close();
}

void TTradeServer::CloseIdle(int64_t nowMs, int64_t idleMs)
{
    for (auto& [id, peer] : m_peers)
        if (nowMs - peer->LastActivity() > idleMs)
            peer->Close();
}

void TTradeServer::CloseAnonymous(int64_t nowMs, int64_t loginMs)
{
    for (int id : m_admission.OlderThan(nowMs, loginMs, [this](int session) { return LoggedIn(session); }))
        if (auto it = m_peers.find(id); it != m_peers.end())
            it->second->Close();
}

void TTradeServer::Stop()
{
    m_server.close();
    for (auto& [id, peer] : m_peers) {
        // The callbacks are cleared before the delete, so a close raised while a peer is destroyed
        // reaches neither m_peers, which is being iterated, nor the engine.
        peer->OnClosed = nullptr;
        peer->OnBody = nullptr;
        delete peer;
    }
    m_peers.clear();
    m_admission.Clear();
}
