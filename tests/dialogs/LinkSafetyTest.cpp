// What keeps a trader safe when the server stalls, orders outlive their
// dialogs, or a click would close everything: against a real server process.
#include <csignal>
#include <memory>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/frmExplorer.h"
#include "chart/ChartOrderLines.h"
#include "chart/NxChartXMng.h"
#include "chart/OneClickPanel.h"
#include "chart/StockChart.h"
#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "session/OrderDesk.h"
#include "terminal/NxRateGrid.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/frmOrderNewDlgEx.h"

namespace {

// Freezes the server process as a hung machine would; always thaws it again.
class TFrozenServer
{
public:
    explicit TFrozenServer(long long pid)
        : m_pid(static_cast<pid_t>(pid))
    {
        ::kill(m_pid, SIGSTOP);
    }
    ~TFrozenServer() { Thaw(); }
    void Thaw()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

class LinkSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_session.Start(error)) << error;
        m_explorer = std::make_unique<TfrmExplorer>(DM());
        m_explorer->show();
        m_explorer->Timer_IdleTimer();
    }
    void TearDown() override
    {
        m_explorer.reset();
        TClientConfig::SetConfirmWanted("demo01", "CloseAll", true);
    }

    TAppDM& DM() { return m_session.DM(); }
    TfrmExplorer& Explorer() { return *m_explorer; }

    // A market buy of the session's account.
    TCustBillItem MarketBuy(const char* symbol, int qty)
    {
        TCustBillItem order;
        order.CustId = DM().Customer().CustId;
        order.Symbol = symbol;
        order.itype = 1;
        order.stype = "MO";
        order.Qty = qty;
        return order;
    }

    // Buys through the order desk; the position arrives by the server's push.
    void Buy(const char* symbol, int qty)
    {
        const TCustBillItem order = MarketBuy(symbol, qty);
        const int before = DM().OpenBills().Count();
        std::string error;
        ASSERT_NE(DM().OrderDesk().Submit(order, error), 0) << error;
        ASSERT_TRUE(m_session.WaitForBills(false, before + 1));
    }

    TLiveSession m_session;
    std::unique_ptr<TfrmExplorer> m_explorer;
};

} // namespace

TEST_F(LinkSafety, FrozenServerShowsStaleRefusesOrdersAndRecovers)
{
    // Short limits so the test sees every stage within seconds.
    DM().Trading().Channel().SetHeartbeat(200, 800, 4000);
    ASSERT_FALSE(Explorer().Offline());
    {
        TFrozenServer frozen(m_session.Server().Pid());
        ASSERT_TRUE(WaitFor([&] { return DM().LinkState() == TAppDM::TLinkState::Stalled; }, 3000));
        EXPECT_TRUE(Explorer().Offline());
        EXPECT_TRUE(Explorer().windowTitle().endsWith(QStringLiteral(" - 连接停滞")))
            << Explorer().windowTitle().toStdString();
        EXPECT_FALSE(Explorer().lblConnection->isHidden());
        EXPECT_TRUE(Explorer().RateGrid()->Stale());
        EXPECT_FALSE(Explorer().actTrade_Buy->isEnabled());
        EXPECT_TRUE(Explorer().lblCustInfo->text().startsWith(QStringLiteral("<font color=\"#909090\">")));
        // The chart says why its prices stand still, and one-click trading is off.
        TfrmStockChart* chart = Explorer().ChartMng()->Sheet(0)->Frame;
        EXPECT_EQ(chart->StaleText(), Explorer().lblConnection->text());
        EXPECT_FALSE(chart->findChild<QLabel*>(QStringLiteral("lblChartStale"))->isHidden());
        EXPECT_FALSE(chart->OneClick().isEnabled());
        QString told;
        ASSERT_NE(chart->OneClick().Source, nullptr);
        EXPECT_FALSE(chart->OneClick().Source->OneClickOrder("EURUSD", 1, 1, [&](const QString& t) { told = t; }));
        EXPECT_EQ(told, QStringLiteral("交易连接中断，订单没有发送。"));

        // The order dialog says so at the click and sends nothing.
        const int before = DM().OpenBills().Count();
        RunModal<TfrmOrderNewDlgEx>([&] { Explorer().OpenOrderDialog("EURUSD", TTradeType::ttAll); },
                                    [&](TfrmOrderNewDlgEx& d) {
                                        Click(d.m_buyPanel);
                                        EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgFailed);
                                        EXPECT_EQ(d.m_failureText->text(),
                                                  QStringLiteral("交易连接中断，订单没有发送。"));
                                        EXPECT_EQ(DM().OrderDesk().InFlight(), 0);
                                    });
        frozen.Thaw();
        // Back without restarting anything: quotes and orders flow again.
        ASSERT_TRUE(WaitFor([&] { return !Explorer().Offline(); }, 15000));
        EXPECT_FALSE(Explorer().RateGrid()->Stale());
        EXPECT_TRUE(Explorer().actTrade_Buy->isEnabled());
        EXPECT_TRUE(chart->StaleText().isEmpty());
        EXPECT_TRUE(chart->OneClick().isEnabled());
        ASSERT_TRUE(m_session.Settle());
        EXPECT_EQ(DM().OpenBills().Count(), before);
    }
    Buy("EURUSD", 1);
}

// A frozen server still completes a reconnect's connect in its kernel: the
// terminal stays offline, and orders stay unsent, until the login is taken again.
TEST_F(LinkSafety, ReconnectToAFrozenServerStaysOfflineUntilTheLoginIsTaken)
{
    TIPClientTrading& channel = DM().Trading().Channel();
    channel.SetHeartbeat(200, 800, 1500);
    channel.SetKeepAliveInterval(300);
    channel.Timeout = 1500; // the wait for the login's answer
    int connects = 0;
    bool thawed = false;
    bool onlineWhileFrozen = false;
    QObject guard;
    QObject::connect(&channel, &TIPClientBase::LinkEstablished, &guard, [&] { ++connects; });
    QObject::connect(&DM(), &TAppDM::LinkStateChanged, &guard, [&] {
        if (!thawed && DM().LinkState() == TAppDM::TLinkState::Online)
            onlineWhileFrozen = true;
    });
    {
        TFrozenServer frozen(m_session.Server().Pid());
        ASSERT_TRUE(WaitFor([&] { return DM().LinkState() == TAppDM::TLinkState::Offline; }, 5000));
        // Two connects: the first one's login went unanswered and its link was given up.
        ASSERT_TRUE(WaitFor([&] { return connects >= 2; }, 20000));
        EXPECT_FALSE(onlineWhileFrozen);
        EXPECT_NE(DM().LinkState(), TAppDM::TLinkState::Online);
        EXPECT_TRUE(Explorer().Offline());
        std::string error;
        EXPECT_EQ(DM().OrderDesk().Submit(MarketBuy("EURUSD", 1), error), 0);
        EXPECT_EQ(error, Utf8ToGbk("交易连接中断，订单没有发送。"));
        thawed = true;
    }
    ASSERT_TRUE(WaitFor([&] { return DM().LinkState() == TAppDM::TLinkState::Online; }, 20000));
    EXPECT_FALSE(onlineWhileFrozen);
    Buy("EURUSD", 1);
}

// A login the server refuses after a reconnect (the password no longer matches)
// is not tried again by itself, as each try would count as a failed login; the
// terminal stays offline and says why.
TEST_F(LinkSafety, LoginRefusedAfterAReconnectIsNotRetriedAndSaysWhy)
{
    TIPClientTrading& channel = DM().Trading().Channel();
    channel.SetKeepAliveInterval(300);
    int connects = 0;
    QObject guard;
    QObject::connect(&channel, &TIPClientBase::LinkEstablished, &guard, [&] { ++connects; });
    DM().Customer().password = PasswordDigest("not the password"); // what the re-login sends
    channel.DropLink();
    ASSERT_TRUE(WaitFor([&] { return connects == 1 && !DM().LoginRefusal().empty(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Explorer().Offline(); }, 3000));
    EXPECT_TRUE(Explorer().lblConnection->text().startsWith(QStringLiteral("服务器没有接受重新登录 (")))
        << Explorer().lblConnection->text().toStdString();
    EXPECT_EQ(Explorer().ChartMng()->Sheet(0)->Frame->StaleText(), Explorer().lblConnection->text());
    // Five keep-alive periods later: the link is still there and nothing logged in again.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(DM().Trading().Connected());
    EXPECT_EQ(DM().LinkState(), TAppDM::TLinkState::Offline);
    std::string error;
    EXPECT_EQ(DM().OrderDesk().Submit(MarketBuy("EURUSD", 1), error), 0);
}

TEST_F(LinkSafety, OrderOfAClosedDialogIsAnnouncedWhenItsResultComes)
{
    {
        TfrmOrderNewDlgEx d(DM());
        d.SetProduct("EURUSD");
        d.ShowPage(TfrmOrderNewDlgEx::pgMarket);
        d.SubmitEntry(1);
        ASSERT_EQ(d.Page(), TfrmOrderNewDlgEx::pgWaiting);
        static_cast<QDialog&>(d).done(QDialog::Rejected); // "取消操作" → Yes
    }
    ASSERT_TRUE(WaitFor([&] { return Explorer().NoticeBox() && Explorer().NoticeBox()->isVisible(); }, 5000));
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    const QString id = QString::fromStdString(DM().OpenBills().GetItem(0)->BillId);
    const QString notice = Explorer().NoticeBox()->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("已成交 #") + id)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("买入 EURUSD"))) << notice.toStdString();
    EXPECT_TRUE(Explorer().statusBar()->currentMessage().contains(id));
    EXPECT_FALSE(Explorer().NoticeBox()->isModal());
}

TEST_F(LinkSafety, CloseAllAsksNamingThePositionsAndCanStopAsking)
{
    Buy("EURUSD", 1);
    Buy("USDJPY", 2);
    {
        auto no = AnswerNextMessageBox(false);
        Explorer().actTrade_CloseALL->trigger();
        EXPECT_TRUE(no->contains(QStringLiteral("2 个持仓"))) << no->toStdString();
        EXPECT_TRUE(no->contains(QStringLiteral("EURUSD")));
        EXPECT_TRUE(no->contains(QStringLiteral("USDJPY")));
        ASSERT_TRUE(m_session.Settle());
        EXPECT_EQ(DM().OpenBills().Count(), 2);
    }
    // Yes with "do not ask again": everything closes, and the next time nobody asks.
    bool ticked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->checkBox())
            return;
        box->checkBox()->setChecked(true);
        ticked = true;
        box->button(QMessageBox::Yes)->click();
    });
    answer.start(5);
    Explorer().actTrade_CloseALL->trigger();
    answer.stop();
    ASSERT_TRUE(ticked);
    ASSERT_TRUE(m_session.WaitForBills(false, 0));

    Buy("EURUSD", 1);
    int asked = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++asked;
            box->button(QMessageBox::No)->click();
        }
    });
    watch.start(5);
    Explorer().actTrade_CloseALL->trigger();
    EXPECT_TRUE(m_session.WaitForBills(false, 0));
    watch.stop();
    EXPECT_EQ(asked, 0);
}
