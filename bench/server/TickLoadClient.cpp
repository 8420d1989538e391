/*
 * Opens a set of TCP connections to a local port and, while measuring, counts message-401 bodies,
 * the tick records they carry, and how far each arrival drifts from its step's scheduled time.
 * Connect must come first. Settle then runs the event loop without measuring and Run runs it
 * measuring. Each socket's readyRead drives Read, which reassembles frames, inflates them and
 * unwraps the 16-bit step counter.
 */
#include "TickLoadClient.h"

#include <chrono>

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "records/TickRecord.h"
#include "records/WireBytes.h"

namespace {

double NowMs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 1000.0;
}

} // namespace

TTickLoadClient::TTickLoadClient(int clients, int port, int stepMs)
    : m_port(port),
      m_stepMs(stepMs)
{
    for (int i = 0; i < clients; ++i)
        m_peers.push_back(std::make_unique<TPeer>());
}

TTickLoadClient::~TTickLoadClient()
{
    for (auto& p : m_peers)
        delete p->Socket;
}

bool TTickLoadClient::Connect()
{
    for (auto& p : m_peers) {
        p->Socket = new QTcpSocket();
        TPeer* peer = p.get();
        connect(p->Socket, &QTcpSocket::readyRead, this, [this, peer] { Read(*peer); });
        p->Socket->connectToHost("127.0.0.1", static_cast<quint16>(m_port));
        // Returns at the first failed connection; sockets already created stay in m_peers and are
        // deleted by the destructor.
        if (!p->Socket->waitForConnected(5000))
            return false;
    }
    return true;
}

void TTickLoadClient::Read(TPeer& peer)
{
    const double now = NowMs();
    const QByteArray data = peer.Socket->readAll();
    peer.Incoming.Append(data.constData(), static_cast<std::size_t>(data.size()));
    std::string_view frame;
    while (peer.Incoming.Next(frame)) {
        if (IsKeepAliveBody(frame.data(), frame.size()) || !DecompressBuffer(frame.data(), frame.size(), peer.Body))
            continue;
        // Bytes 0–1 hold the message code and bytes 2–3 the step; tick records follow byte 5.
        if (peer.Body.size() < 5)
            continue;
        const auto* b = reinterpret_cast<const unsigned char*>(peer.Body.data());
        if (WireBytes::GetUInt16(b) != 401)
            continue;
        const uint16_t step = WireBytes::GetUInt16(b + 2);
        // Adds the wrapped difference, so Step 65535 followed by wire step 2 gives +3 and Step
        // becomes 65538.
        if (peer.Step < 0)
            peer.Step = step;
        else
            peer.Step += static_cast<uint16_t>(step - static_cast<uint16_t>(peer.Step));
        if (!m_measuring)
            continue;
        ++m_messages;
        m_ticks += (peer.Body.size() - 5) / TTickRecord::kSize;
        // Only max minus min is reported, so the clock's arbitrary origin cancels out.
        const double offset = now - static_cast<double>(peer.Step) * m_stepMs;
        m_minOffset = std::min(m_minOffset, offset);
        m_maxOffset = std::max(m_maxOffset, offset);
    }
}

void TTickLoadClient::Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void TTickLoadClient::Run(int ms)
{
    m_measuring = true;
    Settle(ms);
    m_measuring = false;
}
