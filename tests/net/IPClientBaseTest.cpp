/*
 * Runs TIPClientBase against the in-process TTestServer over loopback. The cases cover frames in
 * both directions with and without compression, recovery from bad compressed frames, keep-alives
 * and automatic reconnection, and refused or timed-out connects. Two more cases feed TIPClientX
 * bodies directly to check its header stripping. TRecorder turns the client's signal and callbacks
 * into vectors that the assertions compare. WaitFor and Pump keep the event loop running until a
 * condition holds or a time passes, because the sockets only make progress while events are
 * processed.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "net/IPClientBase.h"
#include "net/IPClientX.h"

namespace {

// Keeps received bodies and link events in order; Attach must run before the client connects, or
// the first "connected" event is missed.
struct TRecorder
{
    std::vector<std::string> Bodies;
    std::vector<std::string> Events;

    void Attach(TIPClientBase& client)
    {
        // Connection is reported through a Qt signal, while disconnects and data arrive through
        // std::function members, so both are hooked.
        QObject::connect(&client, &TIPClientBase::LinkEstablished, [this] { Events.push_back("connected"); });
        client.OnDisconnected = [this](TIPClientBase*, const std::string&, int) { Events.push_back("disconnected"); };
        client.OnRecvData = [this](TIPClientBase*, const std::string&, int, const char* data, int len) {
            Bodies.emplace_back(data, static_cast<std::size_t>(len));
        };
    }
};

class IPClientBaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearLog(); }
};

// The tests check Connected() right after SetActive(true) returns, so the connect attempt
// completes inside that call.
void ConnectTo(TIPClientBase& client, int port, bool compress)
{
    client.RemoteHost = "127.0.0.1";
    client.RemotePort = port;
    client.Compress = compress;
    client.SetActive(true);
}

} // namespace

TEST_F(IPClientBaseTest, FramesSplitAndMergedArriveWholeInOrderBothWays)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        TTestServer server(compress);
        TIPClientBase client;
        TRecorder rec;
        rec.Attach(client);
        ConnectTo(client, server.Port(), compress);
        ASSERT_TRUE(client.Connected());
        // The server side may not have handled the accept yet when the client reports connected,
        // so the test waits for a peer before writing to it.
        ASSERT_TRUE(WaitFor([&] { return server.LastPeer() != nullptr; }, 1000));

        // Client to server: a 1-byte body travels as 4 + zlib + terminator when compressed.
        ASSERT_TRUE(client.SendRaw("x", 1));
        ASSERT_TRUE(WaitFor([&] { return server.Bodies.size() == 1; }, 1000));
        EXPECT_EQ(server.Bodies[0], "x");

        // Server to client: three frames cut at awkward places, the terminator of
        // the first split across two writes, the last two merged into one write.
        std::string stream;
        const std::vector<std::string> bodies = {std::string(3000, 'a'), "b", std::string("\0\1\2", 3)};
        for (const std::string& b : bodies) {
            std::string frame;
            ASSERT_TRUE(BuildFrame(b.data(), b.size(), compress, frame));
            stream += frame;
        }
        // Three bytes into the first terminator. Writes end at 10 and here, so that terminator
        // straddles two writes.
        const std::size_t firstEnd = stream.find("SendOK") + 3;
        server.SendBytes(server.LastPeer(), stream.substr(0, 10));
        Pump(20);
        server.SendBytes(server.LastPeer(), stream.substr(10, firstEnd - 10));
        Pump(20);
        // After two writes the first frame still lacks the last three bytes of its terminator, so
        // nothing may have been delivered.
        EXPECT_TRUE(rec.Bodies.empty());
        // The rest completes the first frame and carries the other two whole, so all three come
        // from one read.
        server.SendBytes(server.LastPeer(), stream.substr(firstEnd));
        ASSERT_TRUE(WaitFor([&] { return rec.Bodies.size() == 3; }, 1000));
        EXPECT_EQ(rec.Bodies, bodies);
        // No disconnect may have been reported along the way.
        EXPECT_EQ(rec.Events, std::vector<std::string>{"connected"});
    }
}

TEST_F(IPClientBaseTest, BadCompressedFrameIsDroppedAndNextFrameIsIntact)
{
    TTestServer server(true);
    TIPClientBase client;
    TRecorder rec;
    rec.Attach(client);
    ConnectTo(client, server.Port(), true);
    ASSERT_TRUE(WaitFor([&] { return server.LastPeer() != nullptr; }, 1000));

    std::string good;
    ASSERT_TRUE(BuildFrame("ok", 2, true, good));
    // Both bad frames carry a 4-byte length header, the first over bytes that are not zlib, the
    // second declaring an absurd length; each must be logged once and skipped while the good
    // frames behind them still arrive.
    const std::string notZlib = std::string("\x05\x00\x00\x00garbage", 11) + "SendOK";
    const std::string absurd = std::string("\xff\xff\xff\x7f\x78\x9c", 6) + "SendOK";
    std::string last;
    ASSERT_TRUE(BuildFrame("end", 3, true, last));
    server.SendBytes(server.LastPeer(), notZlib + absurd + good + last);
    ASSERT_TRUE(WaitFor([&] { return !rec.Bodies.empty() && rec.Bodies.back() == "end"; }, 1000));
    EXPECT_EQ(rec.Bodies, (std::vector<std::string>{"ok", "end"}));
    EXPECT_EQ(CountOf(LogText(), "bad compressed frame"), 2u);
}

TEST_F(IPClientBaseTest, KeepAliveIsSentUncompressedAndDroppedLinkIsReconnected)
{
    TTestServer server(false); // reads raw frames, so a compressed keep-alive would show
    TIPClientBase client;
    TRecorder rec;
    rec.Attach(client);
    client.AutoReconnect = true;
    // With a 100 ms interval the first keep-alive follows soon after the connect.
    client.SetKeepAliveInterval(100);
    ConnectTo(client, server.Port(), true);
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(client.WasConnected());
    ASSERT_TRUE(WaitFor([&] { return !server.Bodies.empty(); }, 1000));
    // The keep-alive body is the single byte "\r"; the uncompressed server sees it this way only
    // because the client sent it uncompressed although Compress is set.
    EXPECT_EQ(server.Bodies[0], "\r");

    // Closing the server's end drops the link; AutoReconnect must bring it back, which the server
    // counts as a second accepted connection.
    server.CloseAll();
    ASSERT_TRUE(WaitFor([&] { return rec.Events.size() >= 3; }, 2000));
    EXPECT_EQ(rec.Events, (std::vector<std::string>{"connected", "disconnected", "connected"}));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(server.Accepted, 2);

    // An explicit disconnect ends the reconnecting.
    client.SetActive(false);
    // SetActive(false) clears WasConnected at once.
    EXPECT_FALSE(client.WasConnected());
    // Three keep-alive intervals pass without any reconnect attempt reaching the server.
    Pump(300);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(server.Accepted, 2);
}

TEST_F(IPClientBaseTest, FailedConnectLeavesLinkDownAndLogsAllButNotConnected)
{
    QTcpServer probe;
    // Port 0 yields a free port; closing the probe leaves nothing listening there, so the connect
    // is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = probe.serverPort();
    probe.close();

    TIPClientBase client;
    TRecorder rec;
    rec.Attach(client);
    ConnectTo(client, closedPort, false);
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(client.ConnectError());
    EXPECT_FALSE(client.WasConnected());
    EXPECT_TRUE(rec.Events.empty());
    // The refused connect logs an error line that includes the socket error code.
    EXPECT_NE(LogText().find("!!Error: 10061"), std::string::npos) << LogText();

    ClearLog();
    // Sending on the down link fails with its own message and must not log the connect error
    // again.
    EXPECT_FALSE(client.SendRaw("x", 1));
    const std::string log = LogText();
    EXPECT_NE(log.find("Send Data failed"), std::string::npos);
    EXPECT_EQ(log.find("!!Error"), std::string::npos) << log;
}

TEST_F(IPClientBaseTest, ConnectGivesUpAfterTheTimeout)
{
    // A SOCKS4 "proxy" that accepts and never answers keeps the connect pending.
    TTestServer silent;
    TIPClientBase client;
    TRecorder rec;
    rec.Attach(client);
    client.RemoteHost = "127.0.0.1";
    client.RemotePort = 9;
    client.FirewallType = TIPClientBase::fwSocks4;
    client.FirewallHost = "127.0.0.1";
    client.FirewallPort = silent.Port();
    client.SetConnectTimeout(200);
    QElapsedTimer t;
    t.start();
    client.SetActive(true);
    EXPECT_FALSE(client.Connected());
    // SetActive returns only once the 200 ms connect time-out has passed, and no event is raised.
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(rec.Events.empty());
}

TEST(IPClientX, HeaderIsStrippedAndShortBodiesDropped)
{
    TIPClientX client;
    std::vector<std::pair<uint16_t, std::string>> got;
    client.OnRecvDataX = [&](TIPClientBase*, const std::string&, int, uint16_t code, const char* data, int len) {
        got.emplace_back(code, std::string(data, static_cast<std::size_t>(len)));
    };
    // The 4-byte body is shorter than the 5-byte header and is dropped; the 5-byte body gives an
    // empty payload and the 8-byte one "pay", with the first two bytes as the code.
    client.DoClientRevData("\x91\x01\0\0", 4);
    client.DoClientRevData("\x91\x01\0\0\0", 5);
    client.DoClientRevData("\xff\xff\0\0\0pay", 8);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(uint16_t{401}, std::string()));
    EXPECT_EQ(got[1], std::make_pair(uint16_t{0xFFFF}, std::string("pay")));
}

TEST(IPClientX, HandlerExceptionIsLogged)
{
    ClearLog();
    TIPClientX client;
    client.OnRecvDataX = [](TIPClientBase*, const std::string&, int, uint16_t, const char*, int) {
        throw std::runtime_error("boom");
    };
    client.DoClientRevData("\x91\x01\0\0\0", 5);
    // The handler's exception does not leave DoClientRevData; it is logged together with its
    // message.
    EXPECT_NE(LogText().find("TIPClientX.DoClientRevData Failed boom"), std::string::npos);
}
