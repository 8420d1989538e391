/*
 * Implements the network test helpers. TTestServer accepts loopback connections and reassembles
 * each peer's frames with that peer's own TFrameReassembler. When Compress is set it inflates
 * them, then records every body and hands it to OnBody; Send and SendBytes write frames back.
 * TradingBody, BodyRequestId and BodyCode build and read the request id and code header.
 */
#include "NetTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "net/Frame.h"

namespace {

// Registers, during static initialisation, the global gtest environment made by
// NewCoreAppEnvironment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(NewCoreAppEnvironment("test_net"));

} // namespace

TTestServer::TTestServer(bool compress)
    : Compress(compress)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TTestServer::OnNewConnection);
    // Port 0 lets the system pick a free port, which Port() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

TTestServer::~TTestServer()
{
    Stop();
}

int TTestServer::Port() const
{
    return m_server.serverPort();
}

void TTestServer::Stop()
{
    m_server.close();
    CloseAll();
}

void TTestServer::OnNewConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        ++Accepted;
        // Each peer is held by unique_ptr, so the raw pointer captured below stays valid when the
        // vector grows.
        auto peer = std::make_unique<TPeer>();
        peer->Socket = s;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        TPeer* raw = peer.get();
        m_peers.push_back(std::move(peer));
        connect(s, &QTcpSocket::readyRead, this, [this, raw] { OnReadyRead(raw); });
    }
}

void TTestServer::OnReadyRead(TPeer* peer)
{
    const QByteArray bytes = peer->Socket->readAll();
    peer->Incoming.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::string_view frame;
    std::vector<std::string> bodies;
    // Each frame is a view into the reassembler's buffer, so it is copied into a string before the
    // next call.
    while (peer->Incoming.Next(frame)) {
        std::string body(frame);
        // Keep-alive bodies travel uncompressed and are recorded as they arrive.
        if (Compress && !IsKeepAliveBody(body.data(), body.size())) {
            std::string plain;
            if (!DecompressBuffer(body.data(), body.size(), plain)) {
                ADD_FAILURE() << "server got a frame that does not inflate";
                continue;
            }
            body = plain;
        }
        bodies.push_back(body);
    }
    // Handlers run only after every frame of this read has been taken out of the reassembler.
    for (const std::string& body : bodies) {
        Bodies.push_back(body);
        if (OnBody)
            OnBody(*this, peer->Socket, body);
    }
}

void TTestServer::Send(QTcpSocket* peer, const std::string& body)
{
    std::string frame;
    ASSERT_TRUE(BuildFrame(body.data(), body.size(), Compress, frame));
    SendBytes(peer, frame);
}

void TTestServer::SendBytes(QTcpSocket* peer, const std::string& bytes)
{
    peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
    peer->flush();
}

QTcpSocket* TTestServer::LastPeer() const
{
    return m_peers.empty() ? nullptr : m_peers.back()->Socket;
}

void TTestServer::CloseAll()
{
    for (auto& peer : m_peers) {
        // Dropping this server's connections first stops readyRead from reaching a TPeer that
        // clear() is about to destroy; deleteLater defers deleting the socket to the event loop.
        peer->Socket->disconnect(this);
        peer->Socket->close();
        peer->Socket->deleteLater();
    }
    m_peers.clear();
}

std::string TradingBody(uint32_t requestId, int16_t code, const std::string& payload)
{
    std::string body(6, '\0');
    // Fields are copied in the machine's byte order; the two readers copy them back the same way
    // and return 0 when the body is too short, under 4 bytes for the id and under 6 for the code.
    std::memcpy(body.data(), &requestId, 4);
    std::memcpy(body.data() + 4, &code, 2);
    return body + payload;
}

uint32_t BodyRequestId(const std::string& body)
{
    uint32_t id = 0;
    if (body.size() >= 4)
        std::memcpy(&id, body.data(), 4);
    return id;
}

int16_t BodyCode(const std::string& body)
{
    int16_t code = 0;
    if (body.size() >= 6)
        std::memcpy(&code, body.data() + 4, 2);
    return code;
}
