/*
 * Tests the data module's login path against fake trading servers run inside the test. It covers
 * choosing a line between a set's two hosts by speed probes, the digest and account type sent,
 * failure when no host answers, live accounts walking server sets 2 to 5, the debug shortcut and
 * ConnectFirstServer. TProbeDM records each probe and can force equal times, SetHostSet fills one
 * of the five host sets, and AnswerLogin scripts a fake's reply. Outcomes are read back from the
 * server index, the line, Config and the fakes' request counts.
 */
#include <memory>
#include <string>
#include <vector>

#include <QTcpServer>

#include <gtest/gtest.h>

#include "FlagScope.h"
#include "SessionTestSupport.h"
#include "core/ClientConfig.h"
#include "core/DebugMode.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "records/Customers.h"
#include "records/SoftDistribution.h"
#include "records/SysResources.h"
#include "session/AppDM.h"

namespace {

// Records every speed test and can make the measured times equal.
class TProbeDM : public TAppDM
{
public:
    // Each probe as host:port, in call order; the tests compare its size with the number of probes
    // they expect.
    std::vector<std::string> Probes;
    // A negative value keeps the measured time; otherwise every probe reports this value, so the
    // two hosts tie.
    int ForcedElapsed = -1;

protected:
    bool TestSpeed(TIPClientTrading& channel, const std::string& host, int port, int64_t& elapsedMs) override
    {
        Probes.push_back(host + ":" + std::to_string(port));
        const bool ok = TAppDM::TestSpeed(channel, host, port, elapsedMs);
        if (ForcedElapsed >= 0)
            elapsedMs = ForcedElapsed;
        return ok;
    }
};

// An index outside 1 to 5 changes nothing. The tick port is port + 1, so 5000 gives trade 5000 and
// tick 5001, which the Config checks expect.
void SetHostSet(TSoftDistribution& d, int index, const std::string& host, const std::string& hostB, int port)
{
    const int tick = port + 1;
    switch (index) {
    case 1:
        d.TradeHost = host, d.TradeHostB = hostB, d.TradePort = port, d.TickPort = tick;
        break;
    case 2:
        d.TradeHost2 = host, d.TradeHost2B = hostB, d.TradePort2 = port, d.TickPort2 = tick;
        break;
    case 3:
        d.TradeHost3 = host, d.TradeHost3B = hostB, d.TradePort3 = port, d.TickPort3 = tick;
        break;
    case 4:
        d.TradeHost4 = host, d.TradeHost4B = hostB, d.TradePort4 = port, d.TickPort4 = tick;
        break;
    case 5:
        d.TradeHost5 = host, d.TradeHost5B = hostB, d.TradePort5 = port, d.TickPort5 = tick;
        break;
    }
}

// Answers the login with 103, or refuses it with the given message code.
void AnswerLogin(TFakeTrading& server, int code)
{
    // Code 0 accepts. Any other code is refused with message 102 and the code as an Int32Bytes
    // payload, and the tests compare error with the resource text of that code.
    server.Handlers[TradeCode::LoginCustomer] = [code](const std::string&) {
        if (code == 0)
            return TFakeTrading::TAnswer{TradeCode::LoginOk, {}};
        return TFakeTrading::TAnswer{102, Int32Bytes(code)};
    };
}

// A port on which nothing listens, on any loopback address.
int DeadPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    // Closing the listener frees the port the system chose, so connections to it are refused.
    s.close();
    return port;
}

std::string Text(TAppDM& dm, int code)
{
    // Looks up resource text by id, the same text the tests expect the login to report as its
    // error.
    return dm.Resources().GetTextById("", code, "");
}

} // namespace

TEST(Login, LineChoiceOverAPairOfHosts)
{
    // netLineIn is the line passed in, forcedElapsed -1 keeps real times, and probes is how many
    // speed tests must run.
    struct Case
    {
        const char* name;
        bool sameHosts;
        bool hostBUp;
        int netLineIn;
        int forcedElapsed;
        int line;
        std::size_t probes;
    };
    const Case cases[] = {
        {"same host for both lines: line 1 without probing", true, true, 0, -1, 1, 0},
        {"equal probe times choose line 2", false, true, 0, 3, 2, 2},
        {"only the first host answers", false, false, 0, -1, 1, 2},
        {"chosen line 2 answers", false, true, 2, -1, 2, 1},
        {"chosen line 2 is down: the search finds line 1", false, false, 2, -1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeTrading a("127.0.0.1");
        ASSERT_TRUE(a.Listening());
        std::unique_ptr<TFakeTrading> b;
        if (c.hostBUp) {
            b = std::make_unique<TFakeTrading>("127.0.0.2", a.Port());
            ASSERT_TRUE(b->Listening()) << "127.0.0.2 must be a loopback address";
            AnswerLogin(*b, 0);
        }
        AnswerLogin(a, 0);
        TProbeDM dm;
        dm.ForcedElapsed = c.forcedElapsed;
        SetHostSet(dm.Distribution(), 1, "127.0.0.1", c.sameHosts ? "127.0.0.1" : "127.0.0.2", a.Port());
        dm.Distribution().DataHost = "data-1";
        dm.Distribution().DataHost2 = "data-2";
        dm.Distribution().DataPort = 4793;
        std::string error;
        int server = 0;
        int line = c.netLineIn;
        ASSERT_TRUE(dm.Login("demo", "secret", error, server, line, 0)) << GbkToUtf8(error);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(server, 1);
        EXPECT_EQ(dm.Probes.size(), c.probes);
        EXPECT_EQ(dm.Customer().bOnline, 1);
        EXPECT_EQ(dm.Config().ORVO_Host, c.line == 1 ? "127.0.0.1" : "127.0.0.2");
        EXPECT_EQ(dm.Config().Trade_Port, a.Port());
        EXPECT_EQ(dm.Config().Tick_Port, a.Port() + 1);
        EXPECT_EQ(dm.Config().TickCenter_Host, c.line == 1 ? "data-1" : "data-2");
        EXPECT_EQ(dm.Config().TickCenter_Port, 4793);
        // Only the server on the chosen line sees the login request, and it sees it exactly once.
        TFakeTrading& used = c.line == 1 ? a : *b;
        EXPECT_EQ(used.Count(TradeCode::LoginCustomer), 1);
    }
}

TEST(Login, SendsDigestAndAccountTypeAndKeepsTheFoundLine)
{
    TFakeTrading a("127.0.0.1");
    TFakeTrading b("127.0.0.2", a.Port());
    ASSERT_TRUE(b.Listening());
    std::vector<TCustomerItem> logins;
    for (TFakeTrading* s : {&a, &b}) {
        // Both fakes decode the login payload as a customer record, so the test sees what was sent
        // whichever host wins.
        s->Handlers[TradeCode::LoginCustomer] = [&logins](const std::string& payload) {
            TCustomerItem c;
            std::size_t used = 0;
            c.ReadObjectFromBuf(payload.data(), payload.size(), used);
            logins.push_back(c);
            return TFakeTrading::TAnswer{TradeCode::LoginOk, {}};
        };
    }
    TProbeDM dm;
    dm.ForcedElapsed = 7;
    SetHostSet(dm.Distribution(), 1, "127.0.0.1", "127.0.0.2", a.Port());
    std::string error;
    int server = 0;
    int line = 0;
    ASSERT_TRUE(dm.Login("demo", " secret ", error, server, line, 0));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(dm.FoundLine(), 2);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].CustId, "demo");
    // The password " secret " is expected to be trimmed and upper-cased before the digest, so it
    // equals the digest of SECRET; itype 0 comes from the last argument.
    EXPECT_EQ(logins[0].password, PasswordDigest("SECRET"));
    EXPECT_EQ(logins[0].itype, 0);

    // A later automatic login of this process probes nothing and takes the same line.
    dm.Probes.clear();
    line = 0;
    ASSERT_TRUE(dm.Login("demo", "secret", error, server, line, 0));
    EXPECT_TRUE(dm.Probes.empty());
    EXPECT_EQ(line, 2);
    // Two requests on b show that both logins went to host B.
    EXPECT_EQ(b.Count(TradeCode::LoginCustomer), 2);
}

TEST(Login, NoHostAnswering)
{
    // One dead port serves every configured set, so every probe fails.
    const int dead = DeadPort();
    struct Case
    {
        const char* name;
        int configuredSets;
        std::size_t probes;
    };
    // The automatic choice probes set 1 first; then, with set 1 only, the search ends
    // at the empty set 2 after one more probe of each host; with all five sets,
    // three whole rounds are probed.
    const Case cases[] = {{"only set 1 configured", 1, 4}, {"all five sets configured", 5, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProbeDM dm;
        for (int i = 1; i <= c.configuredSets; ++i)
            SetHostSet(dm.Distribution(), i, "127.0.0.1", "127.0.0.2", dead);
        std::string error;
        int server = 0;
        int line = 0;
        EXPECT_FALSE(dm.Login("demo", "secret", error, server, line, 0));
        EXPECT_EQ(dm.Probes.size(), c.probes);
        EXPECT_EQ(error, Text(dm, TradeMsg::Network));
        // After a failure no line is remembered and the channel is left disconnected.
        EXPECT_EQ(dm.FoundLine(), 0);
        EXPECT_FALSE(dm.Trading().Connected());
    }
}

TEST(Login, LiveAccountsWalkTheServerSets)
{
    struct Case
    {
        // An answer of 0 accepts the login and any other value refuses it with that code;
        // set3Logins is how many login requests set 3 must see.
        const char* name;
        bool hasSet2;
        int set2Answer, set3Answer, set5Answer;
        bool set3Configured;
        const char* host5;
        bool ok;
        int serverIndex;
        int errorCode;
        int set3Logins;
    };
    // In row four, set 2 refuses with 10002 and set 3 with 20003; set 4 is empty and set 5
    // accepts, giving index 5. In row five, 20005 on set 2 ends the walk.
    const Case cases[] = {
        {"no TradeHost2: set 1, index 1", false, 0, 0, 0, true, "", true, 1, 0, 0},
        {"set 2 takes the login", true, 0, 0, 0, true, "", true, 2, 0, 0},
        {"unknown account on set 2 tries set 3", true, 20003, 0, 0, true, "", true, 3, 0, 1},
        {"network error falls through to set 5 past empty set 4", true, 10002, 20003, 0, true, "127.0.0.1", true, 5, 0,
         1},
        {"wrong password does not fall back", true, 20005, 0, 0, true, "127.0.0.1", false, 0, 20005, 0},
        {"a TradeHost5 of four characters is never used", true, 20003, 0, 0, false, "h5:x", false, 0, 20003, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fake per set in use; set 4 is never configured.
        TFakeTrading s1, s2, s3, s5;
        AnswerLogin(s1, 0);
        AnswerLogin(s2, c.set2Answer);
        AnswerLogin(s3, c.set3Answer);
        AnswerLogin(s5, c.set5Answer);
        TProbeDM dm;
        TSoftDistribution& d = dm.Distribution();
        SetHostSet(d, 1, "127.0.0.1", "127.0.0.1", s1.Port());
        if (c.hasSet2)
            SetHostSet(d, 2, "127.0.0.1", "127.0.0.1", s2.Port());
        if (c.set3Configured)
            SetHostSet(d, 3, "127.0.0.1", "127.0.0.1", s3.Port());
        SetHostSet(d, 5, c.host5, c.host5, s5.Port());
        std::string error;
        int server = 0;
        int line = 0;
        EXPECT_EQ(dm.Login("live1", "pw", error, server, line, 1), c.ok);
        if (c.ok) {
            EXPECT_EQ(server, c.serverIndex);
            EXPECT_EQ(line, 1);
            // Indexed by server index; no accepted login is expected at index 0 or 4.
            TFakeTrading* used[] = {nullptr, &s1, &s2, &s3, nullptr, &s5};
            EXPECT_EQ(dm.Config().Trade_Port, used[c.serverIndex]->Port());
            EXPECT_EQ(dm.Config().Tick_Port, used[c.serverIndex]->Port() + 1);
        } else {
            EXPECT_EQ(error, Text(dm, c.errorCode));
        }
        EXPECT_EQ(s3.Count(TradeCode::LoginCustomer), c.set3Logins);
        // Set 1 gets a login only when set 2 is absent, since a live account starts its walk at
        // set 2.
        EXPECT_EQ(s1.Count(TradeCode::LoginCustomer), c.hasSet2 ? 0 : 1);
    }
}

TEST(Login, DebugModeGoesStraightToTheConfiguredServer)
{
    TFakeTrading s;
    int answer = 0;
    s.Handlers[TradeCode::LoginCustomer] = [&answer](const std::string&) {
        if (answer == 0)
            return TFakeTrading::TAnswer{TradeCode::LoginOk, {}};
        return TFakeTrading::TAnswer{102, Int32Bytes(answer)};
    };
    // DebugMode is set true through TFlagScope around the block below.
    TFlagScope debug(DebugMode, true);
    {
        TProbeDM dm;
        dm.Config().ORVO_Host = "127.0.0.1";
        dm.Config().Trade_Port = s.Port();
        std::string error;
        int server = 0;
        int line = 2;
        EXPECT_TRUE(dm.Login("demo", "pw", error, server, line, 1));
        EXPECT_EQ(line, 0);
        EXPECT_EQ(server, 1);
        EXPECT_TRUE(dm.Probes.empty());

        // The same fake now refuses with 20005; the error is expected to be that fixed text in
        // GBK, and the customer to be marked offline.
        answer = 20005;
        EXPECT_FALSE(dm.Login("demo", "bad", error, server, line, 1));
        EXPECT_EQ(error, Utf8ToGbk("密码错误,登录失败"));
        EXPECT_EQ(dm.Customer().bOnline, 0);
    }
}

TEST(Login, ConnectFirstServerProbesSetOne)
{
    TFakeTrading a;
    TProbeDM dm;
    // ConnectFirstServer is expected to connect through set 1 and put its first host in Config.
    SetHostSet(dm.Distribution(), 1, "127.0.0.1", "127.0.0.2", a.Port());
    std::string error;
    EXPECT_TRUE(dm.ConnectFirstServer(error));
    EXPECT_TRUE(dm.Trading().Connected());
    EXPECT_EQ(dm.Config().ORVO_Host, "127.0.0.1");

    TProbeDM down;
    // With a dead port on both hosts, the call fails with the network text.
    SetHostSet(down.Distribution(), 1, "127.0.0.1", "127.0.0.2", DeadPort());
    EXPECT_FALSE(down.ConnectFirstServer(error));
    EXPECT_EQ(error, Text(down, TradeMsg::Network));
}
