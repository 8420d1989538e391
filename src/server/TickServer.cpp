/*
 * Accepts tick-port connections, wraps each in a framed peer with small input limits, and tracks
 * peers by id alongside an admission table that caps connections in total and per address.
 * Broadcast encodes a step's ticks into one frame and sends those same bytes to every peer that
 * has not asked for history. A peer that sends a history request is answered from the price feed
 * and leaves the broadcast. A peer's close callback removes it from the map and the admission
 * table, and Stop deletes every peer after clearing its callbacks.
 */
#include "server/TickServer.h"

#include <QTcpSocket>

#include "net/Frame.h"
#include "records/HistoryRequest.h"
#include "records/WireBytes.h"
#include "server/FramedPeer.h"
#include "server/ServerClock.h"

TTickServer::TTickServer(TPriceFeed& feed, QObject* parent)
    : QObject(parent),
      m_feed(feed)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TTickServer::Accept);
}

TTickServer::~TTickServer()
{
    Stop();
}

bool TTickServer::Listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

void TTickServer::Accept()
{
    // Drains every pending connection on each newConnection signal.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string address = socket->peerAddress().toString().toStdString();
        const int room = m_admission.MakeRoom(address);
        // A negative MakeRoom result refuses the connection, a positive one names a peer id to
        // evict, and zero admits it as is.
        if (room < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (room > 0) {
            // The oldest connection of the address that holds the most gives way.
            m_admission.Remove(room);
            // The evicted peer's admission entry is already gone; it is dropped only if it is
            // still in the map.
            if (auto it = m_peers.find(room); it != m_peers.end())
                it->second.Peer->Drop();
        }
        TFramedPeer::TLimits limits;
        limits.MaxFrame = 16 * 1024; // tick clients send keep-alives and history requests only
        limits.MaxBody = 4096;
        limits.MaxOutput = 1024 * 1024;
        // Ids start at 1 and grow by one per accepted connection.
        auto* peer = new TFramedPeer(socket, ++m_nextId, limits, this);
        m_peers[peer->Id()].Peer = peer;
        m_admission.Add(peer->Id(), address, MonotonicMs());
        peer->OnBody = [this](TFramedPeer* p, const char* body, std::size_t len) { HandleBody(p, body, len); };
        peer->OnClosed = [this](TFramedPeer* p) {
            m_peers.erase(p->Id());
            m_admission.Remove(p->Id());
        };
    }
}

void TTickServer::HandleBody(TFramedPeer* peer, const char* body, std::size_t len)
{
    THistoryRequest request;
    // A body that does not parse as a history request is ignored, with no reply.
    if (!request.ParseMessage(body, len))
        return;
    auto it = m_peers.find(peer->Id());
    // From now on Broadcast skips this peer.
    if (it != m_peers.end())
        it->second.History = true;
    // An unknown symbol or period gets the header alone: no bars.
    m_feed.History(request.DSymbol, request.Period, THistoryRequest::kMaxBars, m_bars);
    // The answer's header echoes the request; the bars follow, newest last.
    m_answer.resize(THistoryRequest::kSize + m_bars.size() * THistoryBar::kSize);
    auto* out = reinterpret_cast<unsigned char*>(m_answer.data());
    request.Encode(out);
    out += THistoryRequest::kSize;
    for (const TPriceBar& bar : m_bars) {
        THistoryBar wire;
        // The bar time is cut to 32 bits for the wire.
        wire.BarTime = static_cast<uint32_t>(bar.Time);
        wire.Open = bar.Open;
        wire.Low = bar.Low;
        wire.High = bar.High;
        wire.Close = bar.Close;
        wire.Encode(out);
        out += THistoryBar::kSize;
    }
    peer->SendBody(m_answer.data(), m_answer.size(), true);
}

void TTickServer::Broadcast(const std::vector<TTickRecord>& ticks, uint16_t step)
{
    // Nothing is encoded when no peer is connected or no tick changed.
    if (m_peers.empty() || ticks.empty())
        return;
    // The body is a 2-byte code 401, a 2-byte step, one zero byte, then the records, so 10 ticks
    // take 5 + 10 * TTickRecord::kSize bytes.
    m_body.resize(5 + ticks.size() * TTickRecord::kSize);
    auto* b = reinterpret_cast<unsigned char*>(m_body.data());
    WireBytes::PutUInt16(b, kTickCode);
    WireBytes::PutUInt16(b + 2, step);
    b[4] = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        ticks[i].Encode(b + 5 + i * TTickRecord::kSize);
    // The frame is built once, and each peer is sent the same bytes.
    if (!BuildFrame(m_body.data(), m_body.size(), true, m_frame))
        return;
    for (auto& [id, state] : m_peers)
        if (!state.History)
            state.Peer->SendFrame(m_frame.data(), m_frame.size());
}

void TTickServer::CloseIdle(int64_t nowMs, int64_t idleMs)
{
    // A peer is closed once more than idleMs have passed since its last activity; with idleMs
    // 30000, a peer silent for 30001 ms is closed.
    for (auto& [id, state] : m_peers)
        if (nowMs - state.Peer->LastActivity() > idleMs)
            state.Peer->Close();
}

void TTickServer::Stop()
{
    m_server.close();
    for (auto& [id, state] : m_peers) {
        // The callbacks are cleared before deletion so that tearing down a peer cannot reach back
        // into the map being walked.
        state.Peer->OnClosed = nullptr;
        state.Peer->OnBody = nullptr;
        delete state.Peer;
    }
    m_peers.clear();
    m_admission.Clear();
}
