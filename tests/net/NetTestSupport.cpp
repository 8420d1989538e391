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

// One application object and a private program folder (for the debug log) per test program.
class TQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_home = std::make_unique<QTemporaryDir>();
        setenv("ORVO_HOME", m_home->path().toLocal8Bit().constData(), 1);
        static int argc = 1;
        static char name[] = "test_net";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override
    {
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QCoreApplication> m_app;
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace

bool WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

std::string LogText()
{
    std::ifstream in(DebugLogFileName(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ClearLog()
{
    std::ofstream(DebugLogFileName(), std::ios::binary | std::ios::trunc);
}

std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

TTestServer::TTestServer(bool compress) : Compress(compress)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TTestServer::OnNewConnection);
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
    while (peer->Incoming.Next(frame)) {
        std::string body(frame);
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
        peer->Socket->disconnect(this);
        peer->Socket->close();
        peer->Socket->deleteLater();
    }
    m_peers.clear();
}

std::string TradingBody(uint32_t requestId, int16_t code, const std::string& payload)
{
    std::string body(6, '\0');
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
