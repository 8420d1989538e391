/*
 * Supplies the session tests with the byte form of records and with TFakeTrading, a loopback
 * server that speaks the session's framed protocol. Each accepted connection gets a peer with its
 * own frame reassembler. On readyRead the socket is drained, keep-alives are dropped and each
 * frame is inflated, and each body splits into a 4-byte request id, a 2-byte command and the
 * payload. Every command is logged in Received. The handler registered for it builds the answer,
 * which goes back framed under the same request id unless it is marked Silent.
 */
#include "SessionTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "core/MemoryStream.h"
#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "records/CollectionEx.h"

namespace {

// Registered during static initialisation, so the environment is in place before any test runs.
const auto* g_env = ::testing::AddGlobalTestEnvironment(NewCoreAppEnvironment("test_session"));

} // namespace

std::string Bytes(const TCollectionItemEx& item)
{
    TMemoryStream s;
    item.WriteToStream(s);
    return s.Bytes();
}

// The items' stream forms are concatenated without any list-level header, so two lists compare
// equal exactly when their items serialise alike.
std::string Bytes(TCollectionEx& list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out += Bytes(*list.ItemEx(i));
    return out;
}

// The four bytes are copied in the machine's own byte order, the same way the fake server reads
// ids and commands with memcpy.
std::string Int32Bytes(int32_t v)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

TFakeTrading::TFakeTrading(const char* address, int port)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TFakeTrading::OnNewConnection);
    m_server.listen(QHostAddress(QString::fromLatin1(address)), static_cast<quint16>(port));
    // Command -1 is answered with code -1 and an empty payload unless a test replaces this
    // handler.
    Handlers[-1] = [](const std::string&) { return TAnswer{-1, {}}; };
}

TFakeTrading::~TFakeTrading()
{
    Stop();
}

void TFakeTrading::Stop()
{
    m_server.close();
    for (auto& peer : m_peers) {
        // Disconnecting first keeps a queued readyRead from reaching this object while the socket
        // is torn down, and deleteLater leaves the deletion to the event loop.
        peer->Socket->disconnect(this);
        peer->Socket->abort();
        peer->Socket->deleteLater();
    }
    m_peers.clear();
}

int TFakeTrading::Count(int16_t code) const
{
    int n = 0;
    for (int16_t c : Received)
        n += c == code;
    return n;
}

void TFakeTrading::OnNewConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        auto peer = std::make_unique<TPeer>();
        peer->Socket = s;
        TPeer* raw = peer.get();
        m_peers.push_back(std::move(peer));
        connect(s, &QTcpSocket::readyRead, this, [this, raw] { OnReadyRead(raw); });
    }
}

void TFakeTrading::OnReadyRead(TPeer* peer)
{
    // A single read may hold part of a frame or several frames; the reassembler keeps the
    // remainder for the next read.
    const QByteArray bytes = peer->Socket->readAll();
    peer->Incoming.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    std::vector<std::string> bodies;
    std::string_view frame;
    while (peer->Incoming.Next(frame)) {
        if (IsKeepAliveBody(frame.data(), frame.size()))
            continue;
        std::string plain;
        if (!DecompressBuffer(frame.data(), frame.size(), plain)) {
            ADD_FAILURE() << "fake server got a frame that does not inflate";
            continue;
        }
        bodies.push_back(plain);
    }
    QTcpSocket* socket = peer->Socket;
    for (const std::string& body : bodies) {
        // A body shorter than the 6-byte header is ignored and never logged.
        if (body.size() < 6)
            continue;
        uint32_t id = 0;
        int16_t cmd = 0;
        std::memcpy(&id, body.data(), 4);
        std::memcpy(&cmd, body.data() + 4, 2);
        // Commands are logged even when no handler exists, so Count also sees requests that the
        // server leaves unanswered.
        Received.push_back(cmd);
        auto it = Handlers.find(cmd);
        if (it == Handlers.end())
            continue;
        const TAnswer a = it->second(body.substr(6));
        if (!a.Silent)
            Send(socket, id, a.Code, a.Payload);
    }
}

void TFakeTrading::Send(QTcpSocket* socket, uint32_t requestId, int16_t code, const std::string& payload)
{
    std::string body(6, '\0');
    std::memcpy(body.data(), &requestId, 4);
    std::memcpy(body.data() + 4, &code, 2);
    body += payload;
    std::string frame;
    BuildFrame(body.data(), body.size(), true, frame);
    socket->write(frame.data(), static_cast<qint64>(frame.size()));
    socket->flush();
}

void TFakeTrading::Push(int16_t code, const std::string& payload)
{
    for (auto& peer : m_peers)
        Send(peer->Socket, 0, code, payload);
}
