// Bad input over the wire: the server neither crashes nor keeps the other
// clients waiting.

#include <random>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "records/Customers.h"
#include "records/TradeCodes.h"
#include "records/WireBytes.h"
#include "server/DemoContent.h"

namespace {

class WireInputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start({"--tick-ms", "20"})) << m_server.Output(); }
    void TearDown() override { EXPECT_TRUE(m_server.Stop()); }

    // A fresh client's speed probe is answered promptly.
    void ExpectServerResponsive()
    {
        TWireClient probe;
        ASSERT_TRUE(probe.Connect("127.0.0.1", m_server.TradePort()));
        QElapsedTimer t;
        t.start();
        TWireClient::TMessage m;
        ASSERT_TRUE(probe.Call(TradeCode::SpeedTest, std::string(1024, '\0'), m, 5000));
        EXPECT_EQ(m.Code, TradeCode::SpeedTest);
        EXPECT_LT(t.elapsed(), 1000) << "probe answered after " << t.elapsed() << " ms";
    }

    bool Login(TWireClient& c)
    {
        if (!c.Connect("127.0.0.1", m_server.TradePort()))
            return false;
        TCustomerItem login;
        login.CustId = DemoContent::kPracticeLogin;
        login.password = PasswordDigest(DemoContent::kDemoPassword);
        TWireClient::TMessage m;
        return c.Call(TradeCode::LoginCustomer, TWireClient::Encode(login), m) && m.Code == TradeCode::LoginOk;
    }

    TPracticeServer m_server;
};

TEST_F(WireInputTest, MalformedFramesAreDropped)
{
    TWireClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", m_server.TradePort()));
    std::mt19937 rng(3);
    std::string garbage;
    for (int i = 0; i < 200000; ++i)
        garbage += static_cast<char>(rng());
    garbage += "SendOK";
    ASSERT_TRUE(c.SendBytes(garbage));
    // A compressed body that declares 2 GiB, one that declares more than it holds, and one that is no zlib at all.
    std::string huge(4, '\0');
    WireBytes::PutInt32(reinterpret_cast<unsigned char*>(huge.data()), 0x7fffffff);
    std::string lying(4, '\0');
    WireBytes::PutInt32(reinterpret_cast<unsigned char*>(lying.data()), 500000);
    std::string packed;
    CompressBuffer("hello", 5, packed);
    ASSERT_TRUE(c.SendBytes(huge + packed.substr(4) + "SendOK" + lying + packed.substr(4) + "SendOK" +
                            std::string("\x05\0\0\0xyzSendOK", 13)));
    // A request whose record claims a string of 2 GiB.
    std::string login(4, '\0');
    WireBytes::PutInt32(reinterpret_cast<unsigned char*>(login.data()), 0x7fffffff);
    TWireClient::TMessage m;
    ASSERT_TRUE(c.Call(TradeCode::LoginCustomer, login, m));
    EXPECT_EQ(m.Code, TradeCode::AnswerError);
    EXPECT_EQ(ErrorCode(m.Payload), TradeMsg::Serialize);
    // The link still works after all that.
    ASSERT_TRUE(c.Call(TradeCode::SpeedTest, {}, m));
    EXPECT_EQ(m.Code, TradeCode::SpeedTest);
    // A frame that never ends, then the client goes away.
    ASSERT_TRUE(c.SendBytes(std::string(300000, 'x')));
    c.Disconnect();
    ExpectServerResponsive();
}

TEST_F(WireInputTest, HundredsOfFramesInOneWrite)
{
    TWireClient c;
    ASSERT_TRUE(c.Connect("127.0.0.1", m_server.TradePort()));
    std::string batch, frame;
    for (uint32_t i = 1; i <= 500; ++i) {
        std::string body(6, '\0');
        WireBytes::StoreLE<uint32_t>(reinterpret_cast<unsigned char*>(body.data()), i);
        WireBytes::PutUInt16(reinterpret_cast<unsigned char*>(body.data()) + 4,
                             static_cast<uint16_t>(TradeCode::SpeedTest));
        ASSERT_TRUE(BuildFrame(body.data(), body.size(), true, frame));
        batch += frame;
        batch += kKeepAliveFrame;
    }
    ASSERT_TRUE(c.SendBytes(batch));
    for (uint32_t i = 1; i <= 500; ++i) {
        TWireClient::TMessage m;
        ASSERT_TRUE(c.ReadMessage(m, 5000)) << i;
        EXPECT_EQ(m.RequestId, i);
    }
}

TEST_F(WireInputTest, SilentAndNonReadingClientsDoNotStallOthers)
{
    // One client connects and says nothing.
    QTcpSocket silent;
    silent.connectToHost("127.0.0.1", static_cast<quint16>(m_server.TradePort()));
    ASSERT_TRUE(silent.waitForConnected(5000));

    // Another asks for far more than it reads.
    TWireClient greedy;
    ASSERT_TRUE(Login(greedy));
    std::string frame, batch;
    std::string body(6, '\0');
    WireBytes::PutUInt16(reinterpret_cast<unsigned char*>(body.data()) + 4, static_cast<uint16_t>(TradeCode::Products));
    ASSERT_TRUE(BuildFrame(body.data(), body.size(), true, frame));
    for (int i = 0; i < 2000; ++i)
        batch += frame;
    for (int round = 0; round < 10; ++round)
        ASSERT_TRUE(greedy.SendBytes(batch));
    ExpectServerResponsive();

    // The greedy client was cut off: it can drain what reached it, then the link ends.
    std::size_t received = 0;
    std::string got;
    while (greedy.ReadBody(got, 3000))
        received += got.size();
    EXPECT_FALSE(greedy.Connected());
    const std::size_t asked = 20000u * 11u * 300u;
    EXPECT_LT(received, asked);
    ExpectServerResponsive();
}

} // namespace
