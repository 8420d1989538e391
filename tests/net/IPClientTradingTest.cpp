/*
 * Tests TIPClientTrading, a request/answer channel over the framed link in which each body holds a
 * 32-bit request id, a 16-bit code and a payload. SendData sends with a fresh non-zero id and runs
 * the event loop until the answer with that id arrives. Bodies that match no waiting request, such
 * as id-0 bodies and late answers, go to OnServerPush. The fixture's echo server answers with code
 * + 1 and the payload reversed, so each result can be traced to its request. The other cases cover
 * the time-out, the limit on nested waits, SendNoWait, TestSpeed against a second server, and
 * heartbeat probes that mark the link stalled and later drop it.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/Frame.h"
#include "net/IPClientTrading.h"

namespace {

// One OnServerPush call, with its data copied out of the callback's pointer and length.
struct TPush
{
    int16_t Code;
    std::string Data;
};

class IPClientTradingTest : public ::testing::Test
{
protected:
    // Points the client at the compressed test server and installs default handlers; a test
    // replaces OnBody or OnServerPush before sending to change the behaviour.
    void SetUp() override
    {
        ClearLog();
        client.RemoteHost = "127.0.0.1";
        client.RemotePort = server.Port();
        client.Compress = true;
        client.OnServerPush = [this](TIPClientTrading*, int16_t code, const char* data, int len) {
            pushes.push_back({code, std::string(data, static_cast<std::size_t>(len))});
        };
        // Echo server: answers each request with its id, the command + 1 and the payload reversed.
        server.OnBody = [](TTestServer& s, QTcpSocket* peer, const std::string& body) {
            // Skips the 6-byte id and code header.
            std::string payload = body.substr(6);
            payload.assign(payload.rbegin(), payload.rend());
            // Request 306 "abc" is answered by 307 "cba" under the same request id.
            s.Send(peer, TradingBody(BodyRequestId(body), static_cast<int16_t>(BodyCode(body) + 1), payload));
        };
    }

    // Declared before client, so the server already listens when SetUp reads its port and is
    // destroyed after the client.
    TTestServer server{true};
    TIPClientTrading client;
    std::vector<TPush> pushes;
};

} // namespace

TEST_F(IPClientTradingTest, SendDataConnectsAndReturnsItsAnswer)
{
    int16_t code = 0;
    const char* data = nullptr;
    int len = 0;
    // The test never calls SetActive; the first SendData opens the link itself.
    ASSERT_TRUE(client.SendData(306, "abc", 3, code, data, len));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(code, 307);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(len)), "cba");
    ASSERT_TRUE(client.SendData(20, nullptr, 0, code, data, len));
    EXPECT_EQ(code, 21);
    EXPECT_EQ(len, 0);
    ASSERT_EQ(server.Bodies.size(), 2u);
    // Request ids are non-zero and differ between calls, while SendNoWait uses id 0.
    EXPECT_NE(BodyRequestId(server.Bodies[0]), 0u);
    EXPECT_NE(BodyRequestId(server.Bodies[0]), BodyRequestId(server.Bodies[1]));
    // Matched answers reach only the caller, never OnServerPush.
    EXPECT_TRUE(pushes.empty());
}

TEST_F(IPClientTradingTest, UnansweredRequestTimesOutAndLateAnswerBecomesAPush)
{
    std::string held;
    // Keeps the request without answering, so its id can be answered after the time-out.
    server.OnBody = [&](TTestServer&, QTcpSocket*, const std::string& body) { held = body; };
    client.Timeout = 150;
    int16_t code = 0;
    const char* data = nullptr;
    int len = 0;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client.SendData(5203, "x", 1, code, data, len));
    const qint64 took = t.elapsed();
    EXPECT_GE(took, 150);
    // The wait ends no more than 40 ms after Timeout.
    EXPECT_LE(took, 150 + 40); // about 20 ms; slack for a loaded machine
    const std::string log = LogText();
    EXPECT_NE(log.find("TIPClientTrading.SendData TimeOut Code=5203"), std::string::npos) << log;
    EXPECT_NE(log.find("TIPClientTrading.SendData no rev 5203"), std::string::npos) << log;

    ASSERT_FALSE(held.empty());
    // The request has already timed out, so an answer with its id is delivered as a push.
    server.Send(server.LastPeer(), TradingBody(BodyRequestId(held), 101, "late"));
    ASSERT_TRUE(WaitFor([&] { return !pushes.empty(); }, 1000));
    EXPECT_EQ(pushes[0].Code, 101);
    EXPECT_EQ(pushes[0].Data, "late");
}

TEST_F(IPClientTradingTest, HundredNestedRequestsFitTheHundredAndFirstFails)
{
    // Each request first draws a push, then its answer; the push handler issues
    // the next request from inside the previous one's wait.
    server.OnBody = [](TTestServer& s, QTcpSocket* peer, const std::string& body) {
        // The push arrives while the request is still waiting, so the push handler's SendData runs
        // inside the outer wait.
        s.Send(peer, TradingBody(0, 7000, ""));
        s.Send(peer, TradingBody(BodyRequestId(body), 101, ""));
    };
    std::vector<bool> results;
    client.OnServerPush = [&](TIPClientTrading* c, int16_t, const char*, int) {
        int16_t code = 0;
        const char* data = nullptr;
        int len = 0;
        results.push_back(c->SendData(1, nullptr, 0, code, data, len) && code == 101);
    };
    int16_t code = 0;
    const char* data = nullptr;
    int len = 0;
    // The top-level request plus 99 nested ones make 100 outstanding. The next nested call would
    // be the 101st; it fails before sending and unwinds the chain, and each outer call then
    // receives its own answer.
    ASSERT_TRUE(client.SendData(1, nullptr, 0, code, data, len)) << LogText();
    ASSERT_TRUE(WaitFor([&] { return results.size() >= 100; }, 5000));
    Pump(20);
    // After a short pump the count is still exactly 100, so no nested call follows the failure.
    ASSERT_EQ(results.size(), 100u);
    // Results are recorded as the calls return, innermost first: the innermost
    // (made with 100 outstanding) failed, the 99 around it succeeded.
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(std::count(results.begin(), results.end(), true), 99);
    // The failing call never reached the server: one top-level request plus 99 nested ones.
    EXPECT_EQ(server.Bodies.size(), 100u);
    EXPECT_EQ(CountOf(LogText(), "!!! Error TIPClientTrading Message pool to small"), 1u);
}

TEST_F(IPClientTradingTest, SendNoWaitUsesIdZeroAndItsAnswerIsAPush)
{
    ASSERT_TRUE(client.SendNoWait(5301, "order", 5));
    ASSERT_TRUE(WaitFor([&] { return !pushes.empty(); }, 1000));
    ASSERT_EQ(server.Bodies.size(), 1u);
    // SendNoWait returns without waiting and sends id 0; the echo of 5301 "order" comes back as
    // push 5302 "redro".
    EXPECT_EQ(BodyRequestId(server.Bodies[0]), 0u);
    EXPECT_EQ(BodyCode(server.Bodies[0]), 5301);
    EXPECT_EQ(pushes[0].Code, 5302);
    EXPECT_EQ(pushes[0].Data, "redro");
}

TEST_F(IPClientTradingTest, TestSpeedMeasuresAnotherServerAndRestoresTheLink)
{
    TTestServer other(true);
    other.OnBody = [](TTestServer& s, QTcpSocket* peer, const std::string& body) {
        // TestSpeed sends code -1 with a 1024-byte payload; this server echoes the same code with
        // an empty payload.
        EXPECT_EQ(body.size(), 6u + 1024u);
        s.Send(peer, TradingBody(BodyRequestId(body), BodyCode(body), ""));
    };
    int64_t elapsed = -1;
    // Port 0 and an empty host are rejected before any connection is made to either server.
    EXPECT_FALSE(client.TestSpeed("127.0.0.1", 0, elapsed));
    EXPECT_FALSE(client.TestSpeed("", other.Port(), elapsed));
    EXPECT_EQ(server.Accepted + other.Accepted, 0); // nothing touched

    ASSERT_TRUE(client.TestSpeed("127.0.0.1", other.Port(), elapsed));
    EXPECT_GE(elapsed, 0);
    EXPECT_EQ(BodyCode(other.Bodies.at(0)), -1);
    // After measuring, the client is left disconnected and RemotePort points at the fixture server
    // again. That server answers code + 1, here 0 instead of -1, so the last call must fail.
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.RemotePort, server.Port());

    // A server that answers with another code fails the test.
    EXPECT_FALSE(client.TestSpeed("127.0.0.1", server.Port(), elapsed));
}

TEST_F(IPClientTradingTest, PushesAndAnswerInOneSegmentKeepTheirOrder)
{
    // The server answers with several frames in one write: pushes around the answer.
    std::vector<std::vector<int16_t>> layouts = {{900, -1, 901}, {-1, 902}, {903, 904, -1}};
    std::size_t layout = 0;
    server.OnBody = [&](TTestServer& s, QTcpSocket* peer, const std::string& body) {
        std::string bytes;
        for (int16_t code : layouts[layout]) {
            // Pushes use id 0, so they never match the waiting request.
            const std::string b = code == -1 ? TradingBody(BodyRequestId(body), 101, "answer")
                                             : TradingBody(0, code, "push" + std::to_string(code));
            std::string frame;
            ASSERT_TRUE(BuildFrame(b.data(), b.size(), true, frame));
            bytes += frame;
        }
        s.SendBytes(peer, bytes);
    };
    const std::vector<std::vector<int16_t>> expectedPushes = {{900, 901}, {902}, {903, 904}};
    for (layout = 0; layout < layouts.size(); ++layout) {
        pushes.clear();
        int16_t code = 0;
        const char* data = nullptr;
        int len = 0;
        ASSERT_TRUE(client.SendData(5205, "x", 1, code, data, len)) << "layout " << layout;
        EXPECT_EQ(code, 101);
        EXPECT_EQ(std::string(data, static_cast<std::size_t>(len)), "answer");
        // The test waits for the full push count rather than expecting it when SendData returns.
        ASSERT_TRUE(WaitFor([&] { return pushes.size() == expectedPushes[layout].size(); }, 2000));
        for (std::size_t i = 0; i < pushes.size(); ++i) {
            EXPECT_EQ(pushes[i].Code, expectedPushes[layout][i]) << "layout " << layout;
            EXPECT_EQ(pushes[i].Data, "push" + std::to_string(expectedPushes[layout][i]));
        }
    }
}

TEST_F(IPClientTradingTest, DroppedLinkEndsTheWaitAtOnce)
{
    // The server resets the link instead of answering: the caller learns it now,
    // not after the answer time-out.
    server.OnBody = [](TTestServer&, QTcpSocket* peer, const std::string&) { peer->abort(); };
    // A time-out far longer than the test's 2 s limit, so only the lost link can end the wait in
    // time.
    client.Timeout = 25000;
    int16_t code = 0;
    const char* data = nullptr;
    int len = 0;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(client.SendData(5205, "x", 1, code, data, len));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_NE(LogText().find("TIPClientTrading.SendData link lost Code=5205"), std::string::npos) << LogText();
}

TEST_F(IPClientTradingTest, SilentServerIsProbedThenStalledThenDropped)
{
    // The server answers until told to go silent, as a frozen process does.
    bool silent = false;
    int probes = 0;
    server.OnBody = [&](TTestServer& s, QTcpSocket* peer, const std::string& body) {
        // Keep-alive bodies are shorter than 6 bytes; only bodies with code -1 count as heartbeat
        // probes.
        if (body.size() < 6 || BodyCode(body) != -1)
            return; // keep-alives
        ++probes;
        // An answered probe echoes the request id with code -1.
        if (!silent)
            s.Send(peer, TradingBody(BodyRequestId(body), BodyCode(body), ""));
    };
    std::vector<bool> changes;
    QObject::connect(&client, &TIPClientTrading::StallChanged, [&](bool stalled) { changes.push_back(stalled); });
    client.AutoReconnect = true;
    client.SetKeepAliveInterval(200);
    // With the heartbeat on, the client sends the code -1 probes counted above, next to
    // keep-alives every 200 ms.
    client.SetHeartbeat(100, 400, 1500);
    client.SetActive(true);
    ASSERT_TRUE(client.Connected());

    // Answered probes keep the link healthy.
    ASSERT_TRUE(WaitFor([&] { return probes >= 3; }, 3000));
    EXPECT_FALSE(client.Stalled());
    EXPECT_TRUE(changes.empty());
    // The probes' answers are the channel's own business, not pushes.
    EXPECT_TRUE(pushes.empty());

    silent = true;
    // Once probes go unanswered, Stalled turns true while the link stays up, and StallChanged
    // fires exactly once.
    ASSERT_TRUE(WaitFor([&] { return client.Stalled(); }, 2000));
    EXPECT_TRUE(client.Connected());
    ASSERT_EQ(changes, std::vector<bool>{true});

    // Past the drop limit the link is given up and the keep-alive reconnects it.
    ASSERT_TRUE(WaitFor([&] { return server.Accepted >= 2; }, 5000));
    EXPECT_NE(LogText().find("link silent for"), std::string::npos) << LogText();
    silent = false;
    // After the reconnect the server answers again, the stall clears and the last StallChanged
    // reports false.
    ASSERT_TRUE(WaitFor([&] { return client.Connected() && !client.Stalled(); }, 3000));
    EXPECT_EQ(changes.back(), false);
}
