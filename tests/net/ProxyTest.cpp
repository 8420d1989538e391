/*
 * Connects TIPClientBase through real proxy processes on loopback, SOCKS4 and SOCKS5 through
 * danted and HTTP CONNECT through tinyproxy, with and without credentials. Each case checks that
 * an echoed frame comes back, or that a refused handshake fails well before the time-out.
 * ProxyTest starts the four proxies once per suite, each on a free port with its configuration
 * written into its own temporary folder, and keeps the reason any of them could not start. A case
 * is skipped when its proxy or the needed account is missing, and the whole test is skipped when
 * no case ran.
 */
#include <pwd.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/IPClientBase.h"

// Real proxy servers on loopback: dante for SOCKS4/5, tinyproxy for HTTP CONNECT.
// Dante checks SOCKS5 passwords against the system's accounts, so the
// authenticated cases need the account below (the set-up creates it; as root
// the test creates it itself).

namespace {

const char* const kProxyUser = "orvoproxy";
const char* const kProxyPassword = "Px-s3cret";

// Listens on port 0 to learn a free port; the probe closes when it goes out of scope, leaving the
// port for a proxy to bind.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// True when the account exists. Otherwise only root can create it, as a system account with no
// home folder and a non-login shell, and then set its password by writing "user:password" to
// chpasswd's standard input.
bool EnsureProxyAccount()
{
    if (getpwnam(kProxyUser) != nullptr)
        return true;
    if (geteuid() != 0)
        return false;
    const QString user = QString::fromLatin1(kProxyUser);
    if (QProcess::execute("useradd", {"-M", "-r", "-s", "/usr/sbin/nologin", user}) != 0)
        return false;
    QProcess chpasswd;
    chpasswd.start("chpasswd", QStringList{});
    chpasswd.write(QByteArray(kProxyUser) + ":" + kProxyPassword + "\n");
    chpasswd.closeWriteChannel();
    return chpasswd.waitForFinished(5000) && chpasswd.exitCode() == 0;
}

// One proxy process with its configuration in a folder of its own.
class TProxyProcess
{
public:
    // Empty reason when running.
    std::string Start(const QString& program, const QString& config, const QStringList& args)
    {
        // Looks for the program only in the system binary folders listed.
        const QString exe = QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
        if (exe.isEmpty())
            return program.toStdString() + " is not installed";
        QFile f(m_dir.filePath("proxy.conf"));
        if (!f.open(QIODevice::WriteOnly))
            return "cannot write the proxy configuration";
        // @DIR@ in the configuration becomes the temporary folder, so logs land there; @CONF@ in
        // the arguments becomes the path of the written file.
        f.write(QString(config).replace("@DIR@", m_dir.path()).toUtf8());
        f.close();
        QStringList full = args;
        full.replaceInStrings("@CONF@", f.fileName());
        // Merged channels mean the output returned on failure includes what the program wrote to
        // its error stream.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(exe, full);
        if (!m_process.waitForStarted(3000))
            return program.toStdString() + " did not start";
        // Ready once the port accepts connections.
        QElapsedTimer t;
        t.start();
        // Tries a connection about every 20 ms for up to 3 s, stopping early if the process has
        // exited; the failure reason then carries its output.
        while (t.elapsed() < 3000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(Port));
            if (s.waitForConnected(200))
                return {};
            if (m_process.state() != QProcess::Running)
                break;
            QThread::msleep(20);
        }
        return program.toStdString() + " is not listening: " + m_process.readAll().toStdString();
    }

    // Asks the process to end, kills it if it has not ended within 2 s, then waits once more.
    ~TProxyProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // Picked when the object is created, before Start, so the configuration can name it.
    int Port = FreePort();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

std::string DanteConfig(int port, bool withPassword)
{
    return "logoutput: @DIR@/danted.log\n"
           "internal: 127.0.0.1 port = " +
           std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "clientmethod: none\n"
           "socksmethod: " +
           (withPassword ? "username" : "none") +
           "\n"
           "user.privileged: root\n"
           "user.unprivileged: nobody\n"
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n";
}

std::string TinyproxyConfig(int port, bool withPassword)
{
    std::string conf = "Port " + std::to_string(port) +
                       "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Critical\n"
                       "LogFile \"@DIR@/tinyproxy.log\"\nMaxClients 20\n";
    // When the suite runs as root, tinyproxy is told to switch to nobody/nogroup.
    if (geteuid() == 0)
        conf += "User nobody\nGroup nogroup\n";
    // Basic authentication uses the same account name and password as the SOCKS5 case.
    if (withPassword)
        conf += std::string("BasicAuth ") + kProxyUser + " " + kProxyPassword + "\n";
    return conf;
}

enum TProxyKind
{
    pkDanteOpen,
    pkDanteAuth,
    pkTinyOpen,
    pkTinyAuth,
    pkCount
};

class ProxyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without root, danted is not started and its cases are skipped with that reason.
        const bool rootless = geteuid() != 0;
        s_accountReady = EnsureProxyAccount();
        for (int kind = 0; kind < pkCount; ++kind) {
            auto proxy = std::make_unique<TProxyProcess>();
            const bool dante = kind == pkDanteOpen || kind == pkDanteAuth;
            const bool auth = kind == pkDanteAuth || kind == pkTinyAuth;
            std::string why;
            if (dante && rootless) {
                why = "danted needs root to switch users here";
            } else if (dante) {
                why = proxy->Start("danted", QString::fromStdString(DanteConfig(proxy->Port, auth)),
                                   {"-f", "@CONF@", "-N", "1"});
            } else {
                why = proxy->Start("tinyproxy", QString::fromStdString(TinyproxyConfig(proxy->Port, auth)),
                                   {"-d", "-c", "@CONF@"});
            }
            // An empty reason marks a running proxy; only running proxies are kept in s_proxies.
            s_missing[kind] = why;
            if (why.empty())
                s_proxies[kind] = std::move(proxy);
        }
    }

    // Stops the proxies, which also removes their folders, at the end of the suite.
    static void TearDownTestSuite()
    {
        for (auto& p : s_proxies)
            p.reset();
    }

    void SetUp() override { ClearLog(); }

    static inline std::unique_ptr<TProxyProcess> s_proxies[pkCount];
    static inline std::string s_missing[pkCount];
    static inline bool s_accountReady = false;
};

struct TProxyCase
{
    const char* Name;
    TProxyKind Proxy;
    int FirewallType;
    std::string Host; // the server's address as the client names it
    std::string User;
    std::string Password;
    // Whether the connect is expected to succeed; when false, only a fast failure is checked.
    bool Connects;
};

} // namespace

TEST_F(ProxyTest, ConnectsThroughEachProxyKindAndFailsOnWrongCredentials)
{
    // SOCKS4 sends a user name but no password, so the password-only proxy must refuse it; the
    // host-name case passes "localhost" instead of an address.
    const std::vector<TProxyCase> cases = {
        {"socks5", pkDanteOpen, TIPClientBase::fwSocks5, "127.0.0.1", "", "", true},
        {"socks4", pkDanteOpen, TIPClientBase::fwSocks4, "127.0.0.1", "trader", "", true},
        {"socks4 host name", pkDanteOpen, TIPClientBase::fwSocks4, "localhost", "trader", "", true},
        {"socks5 password", pkDanteAuth, TIPClientBase::fwSocks5, "127.0.0.1", kProxyUser, kProxyPassword, true},
        {"socks5 wrong password", pkDanteAuth, TIPClientBase::fwSocks5, "127.0.0.1", kProxyUser, "nope", false},
        {"socks4 to a password-only proxy", pkDanteAuth, TIPClientBase::fwSocks4, "127.0.0.1", kProxyUser, "", false},
        {"http", pkTinyOpen, TIPClientBase::fwTunnel, "127.0.0.1", "", "", true},
        {"http basic auth", pkTinyAuth, TIPClientBase::fwTunnel, "127.0.0.1", kProxyUser, kProxyPassword, true},
        {"http wrong password", pkTinyAuth, TIPClientBase::fwTunnel, "127.0.0.1", kProxyUser, "nope", false},
    };
    int ran = 0;
    for (const TProxyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!s_proxies[c.Proxy]) {
            std::cerr << "[ SKIPPED  ] " << c.Name << ": " << s_missing[c.Proxy] << "\n";
            continue;
        }
        // The password-protected dante proxy checks system accounts, so its cases also need the
        // account.
        if (c.Proxy == pkDanteAuth && !s_accountReady) {
            std::cerr << "[ SKIPPED  ] " << c.Name << ": no proxy account " << kProxyUser << "\n";
            continue;
        }
        ++ran;
        TTestServer server(true);
        // The prefixed echo shows that the frame made the full round trip through the proxy.
        server.OnBody = [](TTestServer& s, QTcpSocket* peer, const std::string& body) { s.Send(peer, "re:" + body); };
        TIPClientBase client;
        std::vector<std::string> got;
        client.OnRecvData = [&](TIPClientBase*, const std::string&, int, const char* data, int len) {
            got.emplace_back(data, static_cast<std::size_t>(len));
        };
        client.Compress = true;
        client.RemoteHost = c.Host;
        client.RemotePort = server.Port();
        client.FirewallType = c.FirewallType;
        client.FirewallHost = "127.0.0.1";
        client.FirewallPort = s_proxies[c.Proxy]->Port;
        client.FirewallUser = c.User;
        client.FirewallPassword = c.Password;
        client.SetConnectTimeout(3000);
        QElapsedTimer t;
        t.start();
        client.SetActive(true);
        EXPECT_EQ(client.Connected(), c.Connects) << LogText();
        if (!c.Connects) {
            EXPECT_TRUE(client.ConnectError());
            // The connect time-out is 3 s, so failing in under 2 s shows the refusal was detected
            // rather than waited out.
            EXPECT_LT(t.elapsed(), 2000); // refused, not left hanging until the time-out
            continue;
        }
        ASSERT_TRUE(client.SendRaw("ping", 4));
        ASSERT_TRUE(WaitFor([&] { return !got.empty(); }, 2000));
        EXPECT_EQ(got[0], "re:ping");
    }
    // Skips only when no case at all could run; skipped cases were reported one by one above.
    if (ran == 0)
        GTEST_SKIP() << "no proxy server could be started";
}
