// What one client can do to the server and to the others, over real sockets
// against the real process: hold connections, guess passwords, fill the
// database, read other accounts' credentials, lock the database.

#include <memory>
#include <vector>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "core/ToolsUtils.h"
#include "records/Companys.h"
#include "records/Customers.h"
#include "records/OrderResult.h"
#include "records/TradeCodes.h"
#include "server/DemoContent.h"

namespace {

constexpr const char* kHost = "127.0.0.1";

class WireLimitsTest : public ::testing::Test
{
protected:
    // A two-second login deadline keeps the late-connection check below short; that check expects
    // the close after at least 1.5 s.
    void SetUp() override { ASSERT_TRUE(m_server.Start({"--login-timeout", "2"})) << m_server.Output(); }
    void TearDown() override { EXPECT_TRUE(m_server.Stop()); }

    // The answer code of a login, or the refusal's message code.
    int Login(TWireClient& c, const std::string& id, const std::string& password, const std::string& from = {})
    {
        // An open connection is reused, so repeated attempts come from the same address; from
        // picks the local address to connect from.
        if (!c.Connected() && !c.Connect(kHost, m_server.TradePort(), 5000, from))
            return -1;
        TCustomerItem login;
        login.CustId = id;
        login.password = PasswordDigest(password);
        TWireClient::TMessage m;
        if (!c.Call(TradeCode::LoginCustomer, TWireClient::Encode(login), m))
            return -1;
        // A refusal gives its message code, any other answer its own code, and a failed link or
        // call gives -1.
        return m.Code == TradeCode::AnswerError ? ErrorCode(m.Payload) : m.Code;
    }

    TPracticeServer m_server;
};

TEST_F(WireLimitsTest, IdleConnectionsLockNobodyOut)
{
    const int idle = 2100; // more than either port takes
    rlimit files = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    // Each held socket needs a file descriptor, so the soft limit is raised, no higher than the
    // hard limit, to twice the idle count plus 200.
    if (files.rlim_cur < 2 * idle + 200) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2 * idle + 200);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // When the limit cannot be raised far enough the test is skipped, not failed.
    if (files.rlim_cur < 2 * idle + 200)
        GTEST_SKIP() << "needs " << 2 * idle + 200 << " open files, the limit is " << files.rlim_cur;

    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int port : {m_server.TradePort(), m_server.TickPort()}) {
        for (int i = 0; i < idle; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            // Every connection is started before any is awaited, so all the attempts are in flight
            // together.
            held.back()->connectToHost(kHost, static_cast<quint16>(port));
        }
    }
    int connected = 0;
    for (auto& s : held)
        connected += s->waitForConnected(5000) ? 1 : 0;
    // Up to 100 of the connections may fail without failing the test.
    EXPECT_GE(connected, 2 * idle - 100);

    TWireClient trader;
    // Both ports are flooded with idle connections, yet a login still succeeds.
    EXPECT_EQ(Login(trader, DemoContent::kPracticeLogin, DemoContent::kDemoPassword), TradeCode::LoginOk);
    TWireClient ticks;
    ASSERT_TRUE(ticks.Connect(kHost, m_server.TickPort()));
    std::string body;
    // The tick port sends a body to a fresh client without any request.
    EXPECT_TRUE(ticks.ReadBody(body, 5000));

    // A connection that never logs in is closed after the deadline; one that did stays.
    QTcpSocket late;
    late.connectToHost(kHost, static_cast<quint16>(m_server.TradePort()));
    ASSERT_TRUE(late.waitForConnected(5000));
    QElapsedTimer t;
    t.start();
    // The server must close the silent connection on its own, within six seconds.
    EXPECT_TRUE(late.waitForDisconnected(6000));
    EXPECT_GE(t.elapsed(), 1500);
    TWireClient::TMessage m;
    // The logged-in trader's link is still answered after the idle ones were dealt with.
    EXPECT_TRUE(trader.Call(TradeCode::SpeedTest, {}, m));
}

TEST_F(WireLimitsTest, CredentialsStayPrivate)
{
    struct stat st = {};
    ASSERT_EQ(stat((m_server.DataDir() + "/orvo-server.db").c_str(), &st), 0);
    // The database is readable and writable only by its owner, and the folder below is open only
    // to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(m_server.DataDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Guessing: after a few wrong passwords even the right one is refused from
    // that address, while the owner elsewhere still logs in.
    TWireClient guesser;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Login(guesser, DemoContent::kPracticeLogin, "guess" + std::to_string(i)), TradeMsg::WrongPassword);
    // After the six wrong guesses, even the right password is refused from this address.
    EXPECT_EQ(Login(guesser, DemoContent::kPracticeLogin, DemoContent::kDemoPassword), TradeMsg::WrongPassword);
    TWireClient owner;
    ASSERT_EQ(Login(owner, DemoContent::kPracticeLogin, DemoContent::kDemoPassword, "127.0.0.2"), TradeCode::LoginOk);

    // The root company is refused whatever the password.
    TWireClient company;
    ASSERT_TRUE(company.Connect(kHost, m_server.TradePort()));
    TCompanyItem root;
    root.CompId = DemoContent::kRootCompany;
    TWireClient::TMessage m;
    // Both an empty password and the digest of an empty one are refused for the root company.
    for (const std::string& password : {std::string(), PasswordDigest("")}) {
        root.Password = password;
        ASSERT_TRUE(company.Call(TradeCode::ReLoginCompany, TWireClient::Encode(root), m));
        EXPECT_EQ(ErrorCode(m.Payload), TradeMsg::WrongPassword);
    }
    // A company reads its customers, not their digests.
    TCompanyItem member;
    member.CompId = DemoContent::kMemberCompany;
    member.Password = PasswordDigest(DemoContent::kMemberPassword);
    ASSERT_TRUE(company.Call(TradeCode::ReLoginCompany, TWireClient::Encode(member), m));
    ASSERT_EQ(m.Code, TradeCode::LoginOk);
    ASSERT_TRUE(company.Call(TradeCode::Customer, DemoContent::kPracticeLogin, m));
    ASSERT_EQ(m.Code, TradeCode::Customer);
    // The company's copy of the customer lacks the password digest, while the owner's own copy
    // below contains it.
    EXPECT_EQ(m.Payload.find(PasswordDigest(DemoContent::kDemoPassword)), std::string::npos);
    ASSERT_TRUE(owner.Call(TradeCode::Customer, DemoContent::kPracticeLogin, m));
    EXPECT_NE(m.Payload.find(PasswordDigest(DemoContent::kDemoPassword)), std::string::npos);

    // Another account's open position is not found, like an unknown number.
    TCustBillItem order;
    order.Symbol = "EURUSD";
    order.itype = 1;
    order.Qty = 1;
    order.stype = "MO";
    // The owner opens a position, giving a real bill id for another account to aim at.
    ASSERT_TRUE(owner.Call(TradeCode::SubmitOrder, TWireClient::Encode(order), m));
    TOrderResult done;
    ASSERT_TRUE(done.Decode(reinterpret_cast<const unsigned char*>(m.Payload.data()), m.Payload.size()));
    ASSERT_TRUE(done.Done());
    TWireClient other;
    // A third address, so the lockout from the guessing above does not apply.
    ASSERT_TRUE(other.Connect(kHost, m_server.TradePort(), 5000, "127.0.0.3"));
    TCustomerItem reg;
    reg.FirstName = "Other";
    reg.CustId = "other01";
    ASSERT_TRUE(other.Call(TradeCode::RegisterCustomer, TWireClient::Encode(reg), m));
    ASSERT_EQ(m.Code, TradeCode::AnswerOk);
    // The account just registered logs in with its id as its password.
    ASSERT_EQ(Login(other, "other01", "other01"), TradeCode::LoginOk);
    TCustBillItem modify;
    modify.BillId = std::string(done.BillIdView());
    modify.Stop = 1.0;
    ASSERT_TRUE(other.Call(TradeCode::ModifyBill, TWireClient::Encode(modify), m));
    TOrderResult refused;
    ASSERT_TRUE(refused.Decode(reinterpret_cast<const unsigned char*>(m.Payload.data()), m.Payload.size()));
    // Modifying another account's bill gets InvalidOrder, the same answer an unknown bill number
    // gets.
    EXPECT_EQ(refused.Code, TradeMsg::InvalidOrder);
}

TEST_F(WireLimitsTest, RegistrationIsBounded)
{
    TWireClient c;
    ASSERT_TRUE(c.Connect(kHost, m_server.TradePort()));
    // Returns 0 when registration is accepted, the refusal code when it is refused, and -1 when
    // the call fails.
    auto reg = [&](const std::string& name, const std::string& address) {
        TCustomerItem req;
        req.FirstName = name;
        req.Address = address;
        TWireClient::TMessage m;
        if (!c.Call(TradeCode::RegisterCustomer, TWireClient::Encode(req), m))
            return -1;
        return m.Code == TradeCode::AnswerOk ? 0 : ErrorCode(m.Payload);
    };
    // A 16-character first name is refused.
    EXPECT_EQ(reg(std::string(16, 'n'), {}), TradeMsg::RegisterFailed);
    // A 100000-character address is refused while the record is decoded, before any registration
    // takes place.
    EXPECT_EQ(reg("Name", std::string(100000, 'a')), TradeMsg::Serialize);
    // Three registrations succeed on one connection, and the fourth is refused.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reg("Name", std::string(100, 'a')), 0) << i;
    EXPECT_EQ(reg("Name", {}), TradeMsg::RegisterFailed); // the connection's share is used up
}

// The server holds its database: another process can neither take its lock
// nor make an order wait for one.
TEST_F(WireLimitsTest, AnotherProcessCannotStallTheDatabase)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((m_server.DataDir() + "/orvo-server.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // A zero busy timeout makes a lock request fail at once instead of waiting.
    sqlite3_busy_timeout(other, 0);
    // BEGIN IMMEDIATE asks for the write lock; the server already holds it, so this must fail.
    const int rc = sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Should the lock be taken, a write is still made, so the orders below would have to wait for
    // it.
    if (rc == SQLITE_OK)
        sqlite3_exec(other, "UPDATE meta SET value = value", nullptr, nullptr, nullptr);
    EXPECT_NE(rc, SQLITE_OK);

    TWireClient c;
    ASSERT_EQ(Login(c, DemoContent::kPracticeLogin, DemoContent::kDemoPassword), TradeCode::LoginOk);
    for (int i = 0; i < 3; ++i) {
        TCustBillItem order;
        order.Symbol = "EURUSD";
        order.itype = i % 2;
        order.Qty = 1;
        order.stype = "MO";
        QElapsedTimer t;
        t.start();
        TWireClient::TMessage m;
        ASSERT_TRUE(c.Call(TradeCode::SubmitOrder, TWireClient::Encode(order), m));
        // Each order completes, and the speed probe after it returns, within one second of
        // sending.
        EXPECT_EQ(m.Code, TradeCode::OrderDone);
        EXPECT_LT(t.elapsed(), 1000);
        ASSERT_TRUE(c.Call(TradeCode::SpeedTest, {}, m));
        EXPECT_LT(t.elapsed(), 1000);
    }
    // Rolling back with no open transaction does no harm, so cleanup runs either way.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

} // namespace
