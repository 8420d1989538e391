/*
 * Drives the trading terminal's windows end to end against a practice server. The server is
 * started once per suite on loopback ports, with a temporary home folder and a distribution file
 * that points the program at it. Each test gets a fresh TAppDM from SetUp and usually logs in
 * through the real login dialog. It then opens the main window, runs its deferred start by hand,
 * and acts through widgets, actions, key clicks and server pushes. Asynchronous results are
 * awaited by pumping the Qt event loop in WaitUntil, while timers poll for the active modal widget
 * to answer message boxes and dialogs. Some tests rebuild the session in place to check that
 * charts and the window layout come back after a restart.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "PracticeServer.h"
#include "TerminalTestSupport.h"
#include "WidgetTestSupport.h"
#include "app/ApplicationEx.h"
#include "app/Workspace.h"
#include "app/frmExplorer.h"
#include "chart/GP.h"
#include "chart/NxChartXMng.h"
#include "core/ClientConfig.h"
#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "server/DistributionFile.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "terminal/FormNewsDetail.h"
#include "terminal/NxAccountInfoGrid.h"
#include "terminal/NxHistOrderGrid.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/NxRSSNewsGrid.h"
#include "terminal/NxRateGrid.h"
#include "terminal/NxRatePanel.h"
#include "terminal/TextBridge.h"
#include "terminal/frmBroadcastDlg.h"
#include "terminal/frmLoginX.h"
#include "terminal/frmOrderNewDlgEx.h"

namespace {

// Polls the predicate, letting Qt handle events between checks, and returns false once more than
// ms milliseconds have passed. The predicate is checked before the clock, so a condition that is
// already true returns at once, even with ms at 0. Tests that pass a predicate that is always
// false use this to run the event loop for a fixed time and ignore the result.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        // The 20 ms cap bounds each pass, so a steady stream of tick events cannot keep the loop
        // from checking the deadline for long.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers the next message box with the given button and keeps its text.
class TMessageBoxAnswer
{
public:
    // Starts a 20 ms timer that fires from inside the message box's own modal loop, which is how a
    // blocking exec() in the code under test gets answered. The timer keeps polling for the
    // object's whole life, so one answer object can answer several boxes in a row. Count tells how
    // many it answered.
    explicit TMessageBoxAnswer(QMessageBox::StandardButton button)
    {
        // The lambda uses this, but it runs only through m_timer, a member that is destroyed with
        // the object, so no callback outlives it.
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            // qobject_cast yields null for any other kind of modal dialog, or when none is open,
            // and those ticks do nothing.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            Text = box->text();
            ++Count;
            // button() is asked for a standard button by value, so the caller must pick one that
            // the box actually shows.
            box->button(button)->click();
        });
        m_timer.start(20);
    }

    // Text of the most recent box answered; it stays empty until one is.
    QString Text;
    // Boxes answered so far; tests compare it with 0 or 1 to prove that a box did or did not
    // appear.
    int Count = 0;

private:
    // Declared last, so it is destroyed first and stops calling back before Text and Count go
    // away.
    QTimer m_timer;
};

// A practice server on free loopback ports, and a program folder whose
// distribution file points at it.
class PracticeSession : public ::testing::Test
{
protected:
    // Runs once for all PracticeSession tests. It makes sure the application object exists, sets
    // ORVO_HOME to a fresh temporary folder, starts the server and writes Distribution.dst beside
    // the program. An ASSERT here only leaves this function, so if the server fails to start, no
    // distribution file is written.
    static void SetUpTestSuite()
    {
        TestApp();
        s_home = new QTemporaryDir;
        // The last argument 1 overwrites any ORVO_HOME already in the environment. It is set
        // before any TAppDM exists, because each test builds its data module only in SetUp.
        setenv("ORVO_HOME", s_home->path().toUtf8().constData(), 1);
        s_server = new TPracticeServer;
        // Wide enough steps that a shown price visibly moves within the waits below.
        ASSERT_TRUE(s_server->Start({"--tick-ms", "20", "--volatility", "5"})) << s_server->Output();
        // The server's ports are known only after Start succeeds, so this must follow it.
        ASSERT_TRUE(WriteDistributionFile(CombinePath({GetAppPath(), "Distribution.dst"}), "127.0.0.1",
                                          s_server->TradePort(), s_server->TickPort(), s_server->NewsPort()));
    }

    // Deletes the server and then the temporary home, whose folder QTemporaryDir removes on
    // destruction. The pointers are set to null so that a later suite setup never sees stale ones.
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_home;
        s_home = nullptr;
    }

    // Every test begins with a new data module, so no login carries over from the one before,
    // although the home and program folders are shared by the whole suite.
    void SetUp() override { dm = std::make_unique<TAppDM>(); }

    // The window is built on *dm, so it must go first; reversing these two resets would leave the
    // window referring to a destroyed data module while it is torn down.
    void TearDown() override
    {
        explorer.reset();
        dm.reset();
    }

    // Logs in through the login window, as a user would.
    void LogIn(const char* user = "demo01", const char* password = "123456")
    {
        // The dialog is neither shown nor exec'd; BitBtn4Click is called directly and the asserts
        // read the result it sets.
        TfrmLoginX login(*dm);
        login.cmbUser->setEditText(QString::fromLatin1(user));
        login.edtPwd->setText(QString::fromLatin1(password));
        login.BitBtn4Click();
        // An ASSERT inside a helper only leaves the helper, so a failed login here lets the
        // calling test go on, and later failures may stem from this one.
        ASSERT_EQ(login.result(), QDialog::Accepted);
        ASSERT_TRUE(dm->SessionLoaded());
    }

    void OpenMainWindow()
    {
        // The fixed 1280 by 800 size is what the screenshot test expects its grab of the main
        // window to measure.
        explorer = std::make_unique<TfrmExplorer>(*dm);
        explorer->resize(1280, 800);
        explorer->show();
        explorer->Timer_IdleTimer(); // the deferred start, without its two seconds
    }

    // Buys one lot; the position arrives through the server's push.
    void BuyOneLot(const char* symbol)
    {
        TCustBillItem bill;
        bill.CustId = dm->Customer().CustId;
        bill.Symbol = symbol;
        // itype 1 with stype "MO" are the values this fixture sends for its single-lot market buy.
        bill.itype = 1;
        bill.stype = "MO";
        // The quantity is one lot in the account's units: 1 divided by LotFactor, rounded. With a
        // LotFactor of 0.01 that gives 100; lround keeps a quotient that lands just below a whole
        // number from being truncated one short.
        bill.Qty = static_cast<int32_t>(std::lround(1.0 / dm->Customer().LotFactor()));
        std::string error;
        // Counted before sending, so that the wait below sees the new position arrive rather than
        // one that was already open.
        const int before = dm->OpenBills().Count();
        ASSERT_TRUE(dm->Trading().SubmitOrder(bill, error)) << error;
        ASSERT_TRUE(WaitUntil([&] { return dm->OpenBills().Count() > before; }));
    }

    // Owns the temporary home for the whole suite.
    static QTemporaryDir* s_home;
    // Shared by every test; tests read its ports to check addresses built from them.
    static TPracticeServer* s_server;
    // Rebuilt for each test, and rebuilt again by tests that act out a restart.
    std::unique_ptr<TAppDM> dm;
    // Null until OpenMainWindow; tests that restart or loop reset it themselves.
    std::unique_ptr<TfrmExplorer> explorer;
};

QTemporaryDir* PracticeSession::s_home = nullptr;
TPracticeServer* PracticeSession::s_server = nullptr;

// One dialog is taken through a blank password, then a wrong one, then the right one, checking
// what each attempt leaves behind.
TEST_F(PracticeSession, LoginRefusesEmptyPasswordAndShowsTheServersText)
{
    TfrmLoginX login(*dm);
    // No "confirm.rtf" beside the program: no agreement to tick.
    EXPECT_TRUE(login.chbConfirm->isHidden());
    login.cmbUser->setEditText(QStringLiteral("DEMO01"));
    // A password of only spaces is refused before anything is sent, and the label is marked in
    // red.
    login.edtPwd->setText(QStringLiteral("   "));
    login.BitBtn4Click();
    EXPECT_TRUE(login.Label10->styleSheet().contains(QStringLiteral("#FF0000")));
    EXPECT_FALSE(dm->Trading().Connected()); // nothing was sent

    login.edtPwd->setText(QStringLiteral("wrong"));
    // Created before the click, because the server's refusal appears as a modal box inside
    // BitBtn4Click.
    TMessageBoxAnswer answer(QMessageBox::Ok);
    login.BitBtn4Click();
    EXPECT_EQ(answer.Count, 1);
    EXPECT_FALSE(answer.Text.isEmpty());
    EXPECT_NE(login.result(), QDialog::Accepted);
    // A refusal from the server clears the red mark left by the earlier local refusal and leaves
    // the login button enabled for another try.
    EXPECT_FALSE(login.Label10->styleSheet().contains(QStringLiteral("#FF0000")));
    EXPECT_TRUE(login.BitBtn4->isEnabled());

    // The right password loads the session and remembers the account.
    login.edtPwd->setText(QStringLiteral("123456"));
    login.BitBtn4Click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_TRUE(login.ProgressBar1->isHidden());
    // The progress bar is sized to the number of load steps and is hidden again once loading ends.
    EXPECT_EQ(login.ProgressBar1->maximum(), TAppDM::kLoadSteps);
    // LastUser keeps the name exactly as typed, capitals included.
    EXPECT_EQ(dm->Config().LastUser, "DEMO01");
    EXPECT_GT(dm->Products().Count(), 0);
}

TEST_F(PracticeSession, LoginWindowFollowsTheLanguageAndItsSettings)
{
    TfrmLoginX login(*dm);
    // Index 0 selects the English resource file; index 1 switches the texts, which is checked
    // through the first entry of the account type box.
    login.cmblanguage->setCurrentIndex(0);
    EXPECT_EQ(dm->Resources().FileName, TSYSResources::LanguageFileName("English"));
    login.cmblanguage->setCurrentIndex(1);
    EXPECT_EQ(login.cmbtype->itemText(0), QStringLiteral("模拟账户"));
    // A port that is not a number colours its label and sends nothing.
    login.edtPwd->setText(QStringLiteral("123456"));
    // The proxy port field gets a value that is not a number while the password is valid, so only
    // the port can cause the refusal.
    login.Edit2->setText(QStringLiteral("80a"));
    login.BitBtn4Click();
    EXPECT_TRUE(login.lblProxyPort->styleSheet().contains(QStringLiteral("#FF0000")));
    // After the refusal the options panel is visible; TogglePanels switches back to the main
    // panel.
    EXPECT_FALSE(login.pnOption->isHidden());
    EXPECT_FALSE(dm->Trading().Connected());
    login.TogglePanels();
    EXPECT_TRUE(login.pnOption->isHidden());
    EXPECT_FALSE(login.pnMain->isHidden());
}

TEST_F(PracticeSession, LoginStartsAtThePasswordOfTheRememberedUserAndItsType)
{
    // Two saves leave LIVE07 recorded with type 1 before DEMO01 becomes the last user with type 0.
    // The checks below expect each user's type to be remembered separately.
    TClientConfig& config = dm->Config();
    config.UserList = {"DEMO01", "LIVE07"};
    config.LastUser = "LIVE07";
    config.LastUserType = 1;
    ASSERT_TRUE(config.Save());
    config.LastUser = "DEMO01";
    config.LastUserType = 0;
    ASSERT_TRUE(config.Save());
    {
        // Kept in its own scope, so this dialog is destroyed before the fresh one below is built.
        TfrmLoginX login(*dm);
        EXPECT_EQ(login.cmbUser->currentText(), QStringLiteral("DEMO01"));
        // With a remembered user, focus goes straight to the password field.
        EXPECT_EQ(login.focusWidget(), login.edtPwd);
        EXPECT_EQ(login.cmbtype->currentIndex(), 0);
        // Picking the other remembered user picks the type it logged in with.
        login.cmbUser->setCurrentIndex(login.cmbUser->findText(QStringLiteral("LIVE07")));
        EXPECT_EQ(login.cmbtype->currentIndex(), 1);
    }
    // Nobody remembered: the user box comes first.
    config.UserList.clear();
    config.LastUser.clear();
    ASSERT_TRUE(config.Save());
    TfrmLoginX fresh(*dm);
    // An editable combo box may hand focus to its line edit, so either widget counts.
    EXPECT_TRUE(fresh.focusWidget() == fresh.cmbUser || fresh.focusWidget() == fresh.cmbUser->lineEdit());
}

TEST_F(PracticeSession, MainWindowFillsQuotesAndFollowsTicks)
{
    LogIn();
    OpenMainWindow();
    TNxRateGrid* quotes = explorer->RateGrid();
    // One quote row per product, and the first product is the current symbol.
    EXPECT_EQ(quotes->DataRowCount(), dm->Products().Count());
    EXPECT_EQ(explorer->CurrentSymbol(), dm->Products().GetItem(0)->Symbol);
    // Ticks reach the quote grid through the tick store and the window.
    ASSERT_TRUE(WaitUntil([&] { return !quotes->GetDataCell(2, quotes->FindRow("EURUSD")).isEmpty(); }));

    BuyOneLot("EURUSD");
    TNxOrderGridS* positions = explorer->OrderGrid();
    ASSERT_TRUE(WaitUntil([&] { return positions->DataRowCount() == dm->OpenBills().Count(); }));
    // Column 1 shows the product's display name and column 3 shows the single lot that BuyOneLot
    // sent.
    EXPECT_EQ(positions->GetDataCell(1, 0), QStringLiteral("欧元/美元"));
    EXPECT_EQ(positions->GetDataCell(3, 0), QStringLiteral("1.0"));
    // Column 5's first value is kept so the wait below can see a later tick revalue the position.
    // The longer ten-second limit allows for ticks that repeat a price.
    const QString first = positions->GetDataCell(5, 0);
    ASSERT_TRUE(WaitUntil([&] { return positions->GetDataCell(5, 0) != first; }, 10000));
    // The cell shows what the valuation stored in the bill.
    const TCustBillItem* bill = dm->OpenBills().GetItem(0);
    EXPECT_EQ(positions->GetDataCell(5, 0).toStdString(), FormatPrice(4, true, "", bill->ClosePrice));
    // LogIn typed demo01 in lower case, so the account line is searched without regard to case.
    EXPECT_NE(explorer->lblCustInfo->text().indexOf(QStringLiteral("DEMO01"), 0, Qt::CaseInsensitive), -1);
    EXPECT_TRUE(explorer->windowTitle().contains(QStringLiteral("模拟账户")));
    // The trade buttons follow the ticks of the chart's product.
    const QString sell = explorer->btnSell->text();
    // The sell button's text starts with the sell word and a space; the wait then expects that
    // text to change as ticks arrive.
    ASSERT_TRUE(sell.startsWith(QStringLiteral("卖出 ")));
    ASSERT_TRUE(WaitUntil([&] { return explorer->btnSell->text() != sell; }));
    // The fourth price, 1.15, must appear as the close to four decimal places, and the time built
    // by EncodeDateTime must end the hint in the format checked below.
    explorer->ShowKLineHint("EURUSD", 1.1, 1.2, 1.0, 1.15, EncodeDateTime(2024, 5, 6, 7, 8));
    EXPECT_TRUE(explorer->lblChartKHint->text().contains(QStringLiteral("收:<b>1.1500</B>")));
    EXPECT_TRUE(explorer->lblChartKHint->text().endsWith(QStringLiteral("时间:<b>2024.05.06 07:08</B>")));
}

TEST_F(PracticeSession, AccountLineTurnsRedBelowTheForceSellLevelAndBack)
{
    LogIn();
    OpenMainWindow();
    BuyOneLot("EURUSD");
    TCustomerItem& c = dm->Customer();
    ASSERT_GT(c.usedMrg, 0);
    // The line is expected to be red below Account_ForceSell plus 20; with the default of 70, that
    // means below a risk rate of 90.
    const int threshold = dm->SysParams().GetParamInt("Account_ForceSell", 70) + 20;
    // Equity at half the used margin: the next tick of the position recalculates it.
    c.Balance = c.usedMrg * 0.5 - c.Netpl + c.MC;
    ASSERT_TRUE(WaitUntil([&] { return explorer->AccountLineIsRed(); }));
    EXPECT_LT(c.RiskRate(), threshold);
    EXPECT_TRUE(explorer->lblCustInfo->text().startsWith(QStringLiteral("<font color=\"#FF0000\">")));
    // The first time in a session it turns red, a margin call says so; not again.
    ASSERT_TRUE(WaitUntil([&] { return explorer->NoticeBox() && explorer->NoticeBox()->isVisible(); }));
    // The same box that showed the margin call is later reused for the stop-out notice.
    EXPECT_TRUE(explorer->NoticeBox()->text().contains(QStringLiteral("追加保证金通知")));
    explorer->NoticeBox()->accept();
    // Ten times the used margin lifts the risk rate back above the threshold, and the red colour
    // must go.
    c.Balance = c.usedMrg * 10;
    ASSERT_TRUE(WaitUntil([&] { return !explorer->AccountLineIsRed(); }));
    EXPECT_GE(c.RiskRate(), threshold);
    EXPECT_FALSE(explorer->lblCustInfo->text().contains(QStringLiteral("#FF0000")));
    c.Balance = c.usedMrg * 0.5 - c.Netpl + c.MC;
    ASSERT_TRUE(WaitUntil([&] { return explorer->AccountLineIsRed(); }));
    // Events are run before the check, so a second margin call would have had time to appear and
    // its absence means something.
    QApplication::processEvents();
    EXPECT_FALSE(explorer->NoticeBox()->isVisible());

    // A position the server closed at the stop-out level is named, word for word.
    const std::string notice = Utf8ToGbk("强制平仓: 订单 OR1 买入 EURUSD 1手 价格 1.0650");
    dm->Trading().HandlePush(TradeCode::Notice, notice.data(), static_cast<int>(notice.size()));
    // Checked without a wait, because the push is handled on this thread inside the HandlePush
    // call.
    ASSERT_TRUE(explorer->NoticeBox()->isVisible());
    EXPECT_TRUE(
        explorer->NoticeBox()->text().endsWith(QStringLiteral("强制平仓: 订单 OR1 买入 EURUSD 1手 价格 1.0650")))
        << explorer->NoticeBox()->text().toStdString();
}

// Replaces the window's order, close, pending and chart hooks with recorders, so a test can see
// which hook an action reached and with what argument. Each entry is a prefix naming the hook,
// followed by the argument. The hooks capture this, so the log must outlive any call made through
// them.
struct TPluginLog
{
    std::vector<std::string> Calls;
    TExplorerPlugins Plugins()
    {
        TExplorerPlugins p;
        // Market and pending orders share one hook; the flag chooses the prefix order: or pend:.
        p.OrderDialog = [this](const std::string& s, bool pending) {
            Calls.push_back((pending ? "pend:" : "order:") + s);
        };
        // The flag chooses modify: or close: in front of the bill id.
        p.CloseDialog = [this](const std::string& id, bool sl) { Calls.push_back((sl ? "modify:" : "close:") + id); };
        p.PendingDialog = [this](const std::string& id) { Calls.push_back("pending:" + id); };
        // Records the symbol and period, for example chart:EURUSD/30.
        p.OpenChart = [this](const TProductItem& prod, int period) {
            Calls.push_back("chart:" + prod.Symbol + "/" + std::to_string(period));
        };
        return p;
    }
};

TEST_F(PracticeSession, CustomerWithoutTradingRightsOpensNothing)
{
    LogIn();
    BuyOneLot("EURUSD");
    // Two passes, one with trading rights and one without. bCanTrade is set before a new window is
    // built in each pass.
    for (int canTrade : {1, 0}) {
        dm->Customer().bCanTrade = canTrade;
        OpenMainWindow();
        TPluginLog log;
        explorer->SetPlugins(log.Plugins());
        const int row = explorer->RateGrid()->FindRow("EURUSD");
        // These seven calls are the trade entry points: a price double-click, two position cells
        // and four actions. With rights, each one reaches a hook once, the first being the market
        // order for EURUSD.
        explorer->RateGrid()->DataCellDblClick(row, 2);
        explorer->OrderGrid()->DataCellDblClick(0, 3);
        explorer->OrderGrid()->DataCellDblClick(0, 6);
        explorer->actTrade_New->trigger();
        explorer->actTrade_Sell->trigger();
        explorer->actTrade_Close->trigger();
        explorer->actTrade_StopLimitDel->trigger();
        if (canTrade) {
            EXPECT_EQ(log.Calls.size(), 7u);
            EXPECT_EQ(log.Calls[0], "order:EURUSD");
        } else {
            // Without rights, no hook runs at all and every trade action in the list is disabled.
            EXPECT_TRUE(log.Calls.empty());
            for (QAction* a : {explorer->actTrade_New, explorer->actTradePend_New, explorer->actTrade_Close,
                               explorer->actTrade_Sell, explorer->actTrade_Buy, explorer->actTrade_StopLimitDel})
                EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
        // Charts still open either way.
        explorer->RateGrid()->DataCellDblClick(row, 4);
        // A chart opened from column 4 of the quote grid is recorded with period 30 in both
        // passes.
        EXPECT_EQ(log.Calls.back(), "chart:EURUSD/30");
        // Reset inside the loop so the second pass builds its own window, and so this pass's
        // window goes before its log.
        explorer.reset();
    }
}

TEST_F(PracticeSession, DisablePendBillDisablesOnlyThePendingAction)
{
    LogIn();
    TSYSParamItem* p = nullptr;
    // DisablePendBill is set to 1 with state 1 in the loaded parameters, adding the row if the
    // server sent none, before the window is built.
    if (!dm->SysParams().FindParam("DisablePendBill", p))
        p = dm->SysParams().Add();
    p->ParamId = "DisablePendBill";
    p->ParamValue = "1";
    p->State = 1;
    OpenMainWindow();
    TPluginLog log;
    explorer->SetPlugins(log.Plugins());
    EXPECT_TRUE(explorer->actTrade_New->isEnabled());
    EXPECT_FALSE(explorer->actTradePend_New->isEnabled());
    // The disabled pending action stays in the quote grid's menu, only greyed out.
    EXPECT_TRUE(explorer->pmQuoteGrid->actions().contains(explorer->actTradePend_New));
    explorer->actTradePend_New->trigger();
    explorer->actTrade_New->trigger();
    // Of the two triggers, only the market action reached a hook, with the grid's selected symbol.
    EXPECT_EQ(log.Calls, std::vector<std::string>{"order:" + explorer->RateGrid()->SelectedSymbol()});
}

TEST_F(PracticeSession, ChartActionSkipsTheIndexSymbols)
{
    LogIn();
    OpenMainWindow();
    TPluginLog log;
    explorer->SetPlugins(log.Plugins());
    TNxRateGrid* quotes = explorer->RateGrid();
    const int usdx = quotes->FindRow("USDX");
    ASSERT_GE(usdx, 0);
    // Clears anything recorded while the window settled, so only the two actChart triggers below
    // count.
    log.Calls.clear();
    quotes->selectRow(usdx);
    ASSERT_EQ(quotes->SelectedSymbol(), "USDX");
    // USDX gives no chart call at all, while XAUUSD opens with period 30.
    explorer->actChart->trigger();
    EXPECT_TRUE(log.Calls.empty());
    quotes->selectRow(quotes->FindRow("XAUUSD"));
    explorer->actChart->trigger();
    EXPECT_EQ(log.Calls, std::vector<std::string>{"chart:XAUUSD/30"});
}

TEST_F(PracticeSession, ExitAsksFirstAndTheServerQuitSaysWhy)
{
    LogIn();
    OpenMainWindow();
    {
        // Answering No to the exit question keeps the window open. Each answer object sits in its
        // own scope so its timer stops before the next one starts.
        TMessageBoxAnswer no(QMessageBox::No);
        explorer->close();
        EXPECT_EQ(no.Count, 1);
        EXPECT_TRUE(explorer->isVisible());
    }
    {
        TMessageBoxAnswer yes(QMessageBox::Yes);
        explorer->close();
        EXPECT_FALSE(explorer->isVisible());
    }
    // Shown again so the close forced by the server below can be observed.
    explorer->show();
    // The same account logs in from another place: the server ends this session,
    // and the window says why before it goes, without the exit question.
    TMessageBoxAnswer ok(QMessageBox::Ok);
    // A second data module logs the same account in over another connection, after which the
    // server ends the first session.
    TAppDM elsewhere;
    std::string error;
    int serverIndex = 0;
    int line = 0;
    // On failure, the error is converted from GBK for printing.
    ASSERT_TRUE(elsewhere.Login("demo01", "123456", error, serverIndex, line, 0)) << GbkToUtf8(error);
    ASSERT_TRUE(WaitUntil([&] { return !explorer->isVisible(); }));
    EXPECT_EQ(ok.Count, 1);
    // Exactly one box, whose text gives the login from elsewhere as the reason.
    EXPECT_TRUE(ok.Text.contains(QStringLiteral("其他地方登录"))) << ok.Text.toStdString();
    // No reconnect logs this session in again behind the user's back.
    EXPECT_FALSE(dm->Trading().Connected());
    EXPECT_TRUE(elsewhere.Trading().Connected());
}

TEST_F(PracticeSession, LostTradingLinkShowsOfflineUntilItReturns)
{
    LogIn();
    OpenMainWindow();
    EXPECT_FALSE(explorer->Offline());
    // DropLink cuts the trading connection on the client side. Within three seconds the window
    // must show offline, with its connection label visible, the title suffix added and both quote
    // views marked stale.
    dm->Trading().Channel().DropLink();
    ASSERT_TRUE(WaitUntil([&] { return explorer->Offline(); }, 3000));
    EXPECT_FALSE(explorer->lblConnection->isHidden());
    EXPECT_TRUE(explorer->windowTitle().endsWith(QStringLiteral("离线")));
    EXPECT_TRUE(explorer->RateGrid()->Stale());
    EXPECT_TRUE(explorer->RatePanel()->Stale());
    // The keep-alive reconnects and logs in again by itself.
    ASSERT_TRUE(WaitUntil([&] { return !explorer->Offline(); }, 12000));
    EXPECT_TRUE(explorer->lblConnection->isHidden());
    EXPECT_FALSE(explorer->RateGrid()->Stale());
    EXPECT_FALSE(explorer->RatePanel()->Stale());
}

TEST_F(PracticeSession, TilesFollowTicksAndTheNewsTabFills)
{
    LogIn();
    OpenMainWindow();
    TNxRatePanel* tiles = explorer->RatePanel();
    EXPECT_EQ(tiles->TileCount(), dm->Products().Count());
    // By default, tradable products are not grouped first among the tiles.
    EXPECT_FALSE(tiles->GroupTradableFirst);
    // Index 1 of the list type box switches the quote stack to the tile panel.
    explorer->cmbProListType->setCurrentIndex(1);
    EXPECT_EQ(explorer->stQuote->currentWidget(), explorer->pnRatePanel);
    // Events run so the switched page is shown before its visibility and column count are checked;
    // at this window size the tiles lie in one column.
    QApplication::processEvents();
    EXPECT_TRUE(tiles->isVisible());
    EXPECT_EQ(tiles->TileColumns(), 1);
    // Ticks reach the tiles through the tick store and the window.
    const int eur = tiles->FindTile("EURUSD");
    ASSERT_GE(eur, 0);
    // A tick Time of 0 means no tick has reached the tile yet. The first bid is then kept, and a
    // later different bid proves updates continue, with at least one tile repainted.
    ASSERT_TRUE(WaitUntil([&] { return tiles->Tile(eur)->LastTick().Time != 0; }));
    const double bid = tiles->Tile(eur)->LastTick().Bid;
    ASSERT_TRUE(WaitUntil([&] { return tiles->Tile(eur)->LastTick().Bid != bid; }, 10000));
    EXPECT_GT(tiles->RepaintedTiles(), 0);

    // The news tab is open and shows the practice server's feed.
    EXPECT_TRUE(explorer->pcBottom->isTabEnabled(3));
    TNxRSSNewsGrid* news = explorer->NewsGrid();
    EXPECT_TRUE(news->FeedUrl().endsWith(QStringLiteral("/CHS/news/content/xml/rss.xml")));
    // The feed address carries the server's news port and ends in the fixed feed path.
    EXPECT_TRUE(news->FeedUrl().contains(QStringLiteral(":%1/").arg(s_server->NewsPort())));
    // An empty FeedStatus once rows have arrived means no error was reported; on a timeout the
    // status is printed.
    ASSERT_TRUE(WaitUntil([&] { return news->DataRowCount() > 0; }, 10000)) << news->FeedStatus().toStdString();
    EXPECT_TRUE(news->FeedStatus().isEmpty());
    EXPECT_FALSE(news->GetDataCell(1, 0).isEmpty());
}

TEST_F(PracticeSession, PriceDoubleClickOpensTheOrderDialog)
{
    LogIn();
    OpenMainWindow();
    EXPECT_TRUE(explorer->actTrade_New->isEnabled());
    EXPECT_TRUE(explorer->actChart->isEnabled());
    std::vector<std::string> opened;
    // Polls every 50 ms for any modal dialog, recording its class name and rejecting it, so the
    // double-click's exec() returns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened.push_back(dlg->metaObject()->className());
            dlg->reject();
        }
    });
    poll.start(50);
    TNxRateGrid* quotes = explorer->RateGrid();
    // Waits for a price in column 3, so the double-click lands on a filled cell.
    ASSERT_TRUE(WaitUntil([&] { return !quotes->GetDataCell(3, 0).isEmpty(); }));
    quotes->DataCellDblClick(0, 3);
    // Exactly one modal dialog opened, and it was the market order dialog.
    EXPECT_EQ(opened, std::vector<std::string>{"TfrmOrderNewDlgEx"});
}

TEST_F(PracticeSession, HistorySearchTakesAReversedRangeAndKeepsOtherTradesOut)
{
    LogIn();
    OpenMainWindow();
    const QDate today = QDate::currentDate();
    // Typed end first: the days are swapped, the times stay the day's first and last second.
    explorer->dtHistStartDate->setDate(today.addDays(1));
    explorer->dtHistEndDate->setDate(today.addDays(-1));
    explorer->SearchHistory();
    EXPECT_EQ(explorer->dtHistStartDate->date(), today.addDays(-1));
    EXPECT_EQ(explorer->dtHistEndDate->date(), today.addDays(1));
    EXPECT_EQ(explorer->dtHistStartTime->time(), QTime(0, 0, 0));
    EXPECT_EQ(explorer->dtHistEndTime->time(), QTime(23, 59, 59));

    // The grid shows last week; a trade closed now belongs to no day of it.
    explorer->dtHistStartDate->setDate(today.addDays(-8));
    explorer->dtHistEndDate->setDate(today.addDays(-2));
    explorer->SearchHistory();
    // History count for a range that ends two days ago; a trade closed now must not join it.
    const int shown = dm->Historys().Count();
    BuyOneLot("EURUSD");
    TCustBills& open = dm->OpenBills();
    const int before = open.Count();
    // A copy of the last open bill, which is expected to be the one just bought, since it is read
    // right after the buy.
    const TCustBillItem position = *open.GetItem(before - 1);
    TCustBillItem close;
    TOrderTicket::BuildClose(close, position, dm->Customer(), 1.0);
    std::string error;
    ASSERT_TRUE(dm->Trading().CloseBill(close, error)) << error;
    // Waits for the position to leave the open list after the close request.
    ASSERT_TRUE(WaitUntil([&] { return open.Count() == before - 1; }));
    WaitUntil([] { return false; }, 500); // the history push arrives meanwhile
    // Neither the history list nor its grid may grow, because the search range leaves today out.
    EXPECT_EQ(dm->Historys().Count(), shown);
    EXPECT_EQ(explorer->HistGrid()->DataRowCount(), shown);

    // Searching today finds it.
    explorer->dtHistStartDate->setDate(today);
    explorer->dtHistEndDate->setDate(today);
    explorer->SearchHistory();
    bool found = false;
    // Looks for the history row whose OPENBILLID is the closed position's BillId.
    for (int i = 0; i < dm->Historys().Count(); ++i)
        found = found || dm->Historys().GetItem(i)->OPENBILLID == position.BillId;
    EXPECT_TRUE(found);
}

TEST_F(PracticeSession, FundCommandsSayWhyTheyCannotAct)
{
    LogIn();
    OpenMainWindow();
    // demo01 is a practice account: the deposit page has nothing to open, and says so.
    TMessageBoxAnswer answer(QMessageBox::Ok);
    explorer->PayClick();
    EXPECT_EQ(answer.Count, 1);
    // Exactly one box, with the exact refusal text for a practice account.
    EXPECT_EQ(answer.Text, QStringLiteral("模拟账户不能进行资金转账。"));
}

TEST(ApplicationErrors, EscapedExceptionsGoToTheLogOnly)
{
    // Outside the fixture: this test needs only the application object, which must be a
    // TApplicationEx.
    TestApp();
    ASSERT_NE(dynamic_cast<TApplicationEx*>(QApplication::instance()), nullptr);
    std::vector<std::string> messages;
    // Errors are collected here during the test, and the handler is cleared afterwards, before
    // messages goes out of scope.
    TApplicationEx::SetErrorHandler([&](const std::string& m) { messages.push_back(m); });
    QObject target;
    // The lambda throws from a timer call queued on target. The only expected result is that
    // what() reaches the handler.
    QTimer::singleShot(0, &target, [] { throw std::runtime_error("boom"); });
    // The result is ignored, because the comparison below reports a missing message.
    WaitUntil([&] { return !messages.empty(); }, 1000);
    TApplicationEx::SetErrorHandler(nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"boom"});
}

// Two different ideographs that draw alike are missing-glyph boxes.
bool DrawsChinese(const QFont& font)
{
    // Renders a string in black on white, centred on a 40 by 40 image, using the font under test.
    auto draw = [&](const QString& s) {
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(img.rect(), Qt::AlignCenter, s);
        p.end();
        return img;
    };
    const QImage a = draw(QStringLiteral("账"));
    const QImage b = draw(QStringLiteral("户"));
    const QImage blank = draw(QString());
    // The first glyph must differ from the second and from the empty image, so a font that draws
    // the same box for both, or nothing at all, fails.
    return a != b && a != blank;
}

// Counts distinct colours on a grid of every fourth pixel in each direction, so a 1280 by 800
// image is sampled at 320 by 200 points. Tests use a count above 20 to tell a rendered window from
// a blank or single-colour grab.
int DistinctColours(const QImage& img)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
            colours.insert(img.pixel(x, y));
    return colours.size();
}

TEST_F(PracticeSession, RendersTheWindowsToPictures)
{
    // ORVO_RENDER_DIR is a macro naming the folder where the pictures are saved.
    const QString dir = QString::fromUtf8(ORVO_RENDER_DIR);
    TfrmLoginX login(*dm);
    login.cmbUser->setEditText(QStringLiteral("DEMO01"));
    login.edtPwd->setText(QStringLiteral("123456"));
    login.show();
    QApplication::processEvents();
    // Grabbed after events run, so the dialog has been laid out; its size is expected to be 480 by
    // 380.
    const QImage loginShot = login.grab().toImage();
    ASSERT_TRUE(loginShot.save(dir + QStringLiteral("/login-window.png")));
    EXPECT_EQ(loginShot.size(), QSize(480, 380));
    EXPECT_GT(DistinctColours(loginShot), 20);
    // The label's font must draw ideographs rather than missing-glyph boxes.
    EXPECT_TRUE(DrawsChinese(login.Label10->font()));
    login.BitBtn4Click();
    ASSERT_EQ(login.result(), QDialog::Accepted);

    OpenMainWindow();
    BuyOneLot("EURUSD");
    TNxRateGrid* quotes = explorer->RateGrid();
    // Waits until every quote row has a price, then gives 300 ms more for the repaint timers.
    ASSERT_TRUE(WaitUntil([&] {
        for (int r = 0; r < quotes->DataRowCount(); ++r)
            if (quotes->GetDataCell(2, r).isEmpty())
                return false;
        return true;
    }));
    WaitUntil([] { return false; }, 300); // let the repaint timers run
    const QImage mainShot = explorer->grab().toImage();
    ASSERT_TRUE(mainShot.save(dir + QStringLiteral("/main-window.png")));
    EXPECT_EQ(mainShot.size(), QSize(1280, 800));
    EXPECT_GT(DistinctColours(mainShot), 20);
    EXPECT_TRUE(DrawsChinese(explorer->lblCustInfo->font()));
    // The named font must render ideographs on the machine that runs the test.
    EXPECT_TRUE(DrawsChinese(QFont(QStringLiteral("宋体"), 11)));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/main-window.png")));

    // At 1024 x 700 the exit stays on the tool bar, and the account tab reaches its last row.
    explorer->resize(1024, 700);
    // Tab 4 of the bottom pages holds the account grid.
    explorer->pcBottom->setCurrentIndex(4);
    WaitUntil([] { return false; }, 300);
    ASSERT_TRUE(explorer->grab().toImage().save(dir + QStringLiteral("/main-window-1024x700.png")));
    QToolBar* system = explorer->findChild<QToolBar*>(QStringLiteral("tbSystem"));
    ASSERT_NE(system, nullptr);
    // The exit action's tool bar button is still visible at the smaller width.
    EXPECT_TRUE(system->widgetForAction(explorer->actSysExit)->isVisible());
    TNxAccountInfoGrid* account = explorer->AccountGrid();
    account->scrollToBottom();
    const int lastRow = account->model()->rowCount() - 1;
    // The last row's bottom edge lies within the viewport and its top is not above it, so after
    // scrolling the row is fully visible.
    EXPECT_LE(account->rowViewportPosition(lastRow) + account->rowHeight(lastRow), account->viewport()->height());
    EXPECT_GE(account->rowViewportPosition(lastRow), 0);
    // Size and first tab restored for the pictures that follow.
    explorer->resize(1280, 800);
    explorer->pcBottom->setCurrentIndex(0);

    // The buttons above the chart area name the product they trade.
    const QString chartProduct = GbkQ(dm->Products().GetItem(0)->sName);
    EXPECT_TRUE(explorer->btnSell->text().contains(chartProduct)) << explorer->btnSell->text().toStdString();
    EXPECT_TRUE(explorer->btnBuy->text().contains(chartProduct));

    // The tiles beside the chart area, and the news tab with an item open.
    explorer->cmbProListType->setCurrentIndex(1);
    explorer->pcBottom->setCurrentIndex(3);
    TNxRSSNewsGrid* news = explorer->NewsGrid();
    ASSERT_TRUE(WaitUntil([&] { return news->DataRowCount() > 0; }, 10000));
    WaitUntil([] { return false; }, 300);
    const QImage tilesShot = explorer->grab().toImage();
    ASSERT_TRUE(tilesShot.save(dir + QStringLiteral("/main-window-tiles-news.png")));
    // Resized and laid out by hand, so the tile picture has a fixed size.
    explorer->RatePanel()->resize(420, 360);
    explorer->RatePanel()->LayOutTiles();
    const QImage panelShot = explorer->RatePanel()->grab().toImage();
    ASSERT_TRUE(panelShot.save(dir + QStringLiteral("/quote-tiles.png")));
    EXPECT_GT(DistinctColours(panelShot), 20);
    // Opens the detail window of the first news item; its grab is expected to be 557 by 373.
    news->ShowNewsDetail(0);
    ASSERT_NE(news->DetailWindow(), nullptr);
    QApplication::processEvents();
    const QImage detailShot = news->DetailWindow()->grab().toImage();
    ASSERT_TRUE(detailShot.save(dir + QStringLiteral("/news-detail.png")));
    EXPECT_EQ(detailShot.size(), QSize(557, 373));
}

} // namespace

namespace {

// Five charts with their periods, indicators and drawings survive closing and
// starting the terminal again.
TEST_F(PracticeSession, ChartsComeBackAfterARestart)
{
    // Starts with no saved chart workspace and a fresh Chart.ind copied from the resources beside
    // the program.
    const std::string workspace = TNxChartXMng::WorkspacePath();
    std::remove(workspace.c_str());
    QFile::remove(QString::fromStdString(CombinePath({GetAppPath(), "Chart.ind"})));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVO_RESOURCES "/Chart.ind"),
                            QString::fromStdString(CombinePath({GetAppPath(), "Chart.ind"}))));
    LogIn();
    OpenMainWindow();
    TNxChartXMng* charts = explorer->ChartMng();
    // A new session opens one chart, on the first product.
    ASSERT_EQ(charts->count(), 1);
    EXPECT_EQ(charts->ActiveChart()->Symbol(), dm->Products().GetItem(0)->Symbol);
    // Four more from the quote grid's chart column, each switched to a period of its own.
    TNxRateGrid* quotes = explorer->RateGrid();
    std::vector<std::string> symbols;
    // Takes the first five products that may have a chart; the first of them is the chart already
    // open.
    for (int i = 0; i < dm->Products().Count() && symbols.size() < 5; ++i)
        if (!TNxRateGrid::HasNoChart(dm->Products().GetItem(i)->Symbol))
            symbols.push_back(dm->Products().GetItem(i)->Symbol);
    ASSERT_EQ(symbols.size(), 5u);
    const int periodAction[5] = {0, 4, 5, 6, 7}; // M1, H1, H4, D1, W1
    for (int i = 0; i < 5; ++i) {
        // Chart 0 already exists; the others open from column 4 of their quote row.
        if (i > 0)
            quotes->DataCellDblClick(quotes->FindRow(symbols[static_cast<std::size_t>(i)]), 4);
        ASSERT_EQ(charts->count(), i + 1);
        ASSERT_EQ(charts->ActiveChart()->Symbol(), symbols[static_cast<std::size_t>(i)]);
        // Each chart is given its own period through the period actions.
        explorer->actChart_period[periodAction[i]]->trigger();
        // The trade buttons follow the chart in front.
        TfrmStockChart* f = charts->ActiveChart();
        // Indicators and the line are added only after the bars load, because the line is placed
        // by bar index.
        ASSERT_TRUE(WaitUntil([&] { return f->Loaded(); }, 10000)) << symbols[static_cast<std::size_t>(i)];
        // Odd charts get KDJ and even ones RSI.
        f->Chart->AddIndicatorName(i % 2 ? "KDJ" : "RSI", true);
        XXLine line;
        line.Kind = 2;
        line.Color = QColor(192, 192, 192);
        // A kind-2 line runs from 30 bars before the end to 3 before, starting at that bar's close
        // and rising by 0.1 percent; a close of 1.1000 gives an end price of 1.1011. It goes to
        // painter 0 for even charts and painter 1 for odd ones.
        line.Bar[0] = f->Chart->BarCount() - 30;
        line.Bar[1] = f->Chart->BarCount() - 3;
        line.Price[0] = static_cast<float>(f->Chart->Engine(0).FindSeries("close")->At(line.Bar[0]));
        line.Price[1] = line.Price[0] * 1.001f;
        f->Chart->Painter(i % 2).LineObjects.push_back(line);
    }
    struct TKept
    {
        std::string Symbol;
        int Period;
        std::vector<std::string> Names;
        std::vector<TSavedLine> Lines;
    };
    std::vector<TKept> before;
    for (int i = 0; i < 5; ++i) {
        TfrmStockChart* f = charts->Sheet(i)->Frame;
        before.push_back({f->Symbol(), f->Period(), f->Chart->IndicatorNames(), f->SavedLines()});
    }
    // Chart 2 was switched with action 5, so its period is 240 and its tab reads the display name
    // followed by ,H4.
    EXPECT_EQ(before[2].Period, 240);
    EXPECT_EQ(charts->tabText(2).toStdString(), charts->Sheet(2)->Frame->DisplayName() + ",H4");
    // A sixth chart opens nothing.
    quotes->DataCellDblClick(quotes->FindRow(symbols[0]), 4);
    EXPECT_EQ(charts->count(), 5);
    // With chart 1 in front, the sell button shows its prefix again and period action 4 is
    // checked.
    charts->setCurrentIndex(1);
    ASSERT_TRUE(WaitUntil([&] { return explorer->btnSell->text().startsWith(QStringLiteral("卖出 ")); }));
    EXPECT_TRUE(explorer->actChart_period[4]->isChecked());

    // Closes without the exit question, then drops the window and data module before building new
    // ones, as a restart would.
    explorer->EndWithoutQuestion();
    explorer.reset();
    dm.reset();
    dm = std::make_unique<TAppDM>();
    LogIn();
    OpenMainWindow();
    charts = explorer->ChartMng();
    ASSERT_EQ(charts->count(), 5);
    // The chart that was in front comes back in front.
    EXPECT_EQ(charts->currentIndex(), 1);
    for (int i = 0; i < 5; ++i) {
        TfrmStockChart* f = charts->Sheet(i)->Frame;
        const TKept& k = before[static_cast<std::size_t>(i)];
        EXPECT_EQ(f->Symbol(), k.Symbol);
        EXPECT_EQ(f->Period(), k.Period);
        EXPECT_EQ(f->Chart->IndicatorNames(), k.Names);
        // Lines are compared only after loading, including the bar time of their first point.
        ASSERT_TRUE(WaitUntil([&] { return f->Loaded(); }, 10000)) << k.Symbol;
        const std::vector<TSavedLine> lines = f->SavedLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Pane, k.Lines[0].Pane);
        EXPECT_EQ(lines[0].BarTime[0], k.Lines[0].BarTime[0]);
        // EXPECT_FLOAT_EQ allows a difference of up to four units in the last place.
        EXPECT_FLOAT_EQ(lines[0].Line.Price[1], k.Lines[0].Line.Price[1]);
    }
    explorer.reset();
    // Removes the saved workspace so later tests do not start with these five charts.
    std::remove(workspace.c_str());
}

TEST_F(PracticeSession, WorkspaceComesBackAfterARestart)
{
    const std::string file = TWorkspace::FileName();
    // Starts without a workspace file.
    std::remove(file.c_str());
    LogIn();
    OpenMainWindow();
    // Changes the size, position, quote mode, bottom tab, both splitters and three column widths.
    explorer->resize(1180, 760);
    explorer->move(40, 30);
    explorer->cmbProListType->setCurrentIndex(1);
    explorer->pcBottom->setCurrentIndex(2);
    QApplication::processEvents();
    explorer->splTop->setSizes({260, 900});
    explorer->splMain->setSizes({420, 280});
    explorer->RateGrid()->horizontalHeader()->resizeSection(2, 151);
    explorer->OrderGrid()->horizontalHeader()->resizeSection(1, 163);
    explorer->HistGrid()->horizontalHeader()->resizeSection(3, 147);
    QApplication::processEvents();
    // Values are read back after events run, because the window and splitters may adjust what was
    // asked of them.
    const QSize size = explorer->size();
    const QList<int> top = explorer->splTop->sizes();
    const QList<int> main = explorer->splMain->sizes();
    // Saved explicitly before the window is ended.
    ASSERT_TRUE(explorer->SaveWorkspace());
    explorer->EndWithoutQuestion();
    explorer.reset();
    dm.reset();

    // A fresh window of a new session, shown as the program shows it.
    dm = std::make_unique<TAppDM>();
    LogIn();
    explorer = std::make_unique<TfrmExplorer>(*dm);
    // ShowWithWorkspace shows the window the way the program does. The window must not be
    // maximised and must match every value kept above; the position is not compared.
    explorer->ShowWithWorkspace();
    explorer->Timer_IdleTimer();
    QApplication::processEvents();
    EXPECT_FALSE(explorer->isMaximized());
    EXPECT_EQ(explorer->size(), size);
    EXPECT_EQ(explorer->cmbProListType->currentIndex(), 1);
    EXPECT_EQ(explorer->pcBottom->currentWidget()->objectName(), QStringLiteral("tsHistory"));
    EXPECT_EQ(explorer->splTop->sizes(), top);
    EXPECT_EQ(explorer->splMain->sizes(), main);
    EXPECT_EQ(explorer->RateGrid()->horizontalHeader()->sectionSize(2), 151);
    EXPECT_EQ(explorer->OrderGrid()->horizontalHeader()->sectionSize(1), 163);
    EXPECT_EQ(explorer->HistGrid()->horizontalHeader()->sectionSize(3), 147);
    explorer.reset();
    std::remove(file.c_str());
}

TEST_F(PracticeSession, BrokenWorkspaceRestoresNothing)
{
    const std::string file = TWorkspace::FileName();
    LogIn();
    // A file that would move the window to the tiles and the history tab, but for one fault.
    const QByteArray good = R"({"version":1,"quoteMode":1,"bottomTab":"tsHistory","splitters":{"splTop":[200,900]}})";
    // The faults are a truncated file, bytes that are not JSON, version 7, a negative splitter
    // size, sizes given as a string, quote mode 5, geometry that is not base64, and an empty file.
    const struct
    {
        const char* Why;
        QByteArray Text;
    } cases[] = {
        {"cut short", good.left(good.size() / 2)},
        {"not JSON", "\x01\x02garbage"},
        {"another version", QByteArray(good).replace("\"version\":1", "\"version\":7")},
        {"a negative size", QByteArray(good).replace("[200,900]", "[-200,900]")},
        {"sizes as text", QByteArray(good).replace("[200,900]", "\"200,900\"")},
        {"a mode out of range", QByteArray(good).replace("\"quoteMode\":1", "\"quoteMode\":5")},
        {"geometry not base64", QByteArray(good).replace("{\"version\":1", "{\"version\":1,\"geometry\":\"%%%\"")},
        {"an empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        // Labels any failure in this pass with the name of its case.
        SCOPED_TRACE(c.Why);
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Text);
        f.close();
        TWorkspace w;
        // Load must fail and leave the workspace empty, so no part of a broken file is taken.
        EXPECT_FALSE(w.Load(file));
        EXPECT_TRUE(w.Empty());
        explorer = std::make_unique<TfrmExplorer>(*dm);
        explorer->ShowWithWorkspace();
        // The defaults are shown instead: maximised, list mode 0 and the first bottom tab.
        EXPECT_TRUE(explorer->isMaximized());
        EXPECT_EQ(explorer->cmbProListType->currentIndex(), 0);
        EXPECT_EQ(explorer->pcBottom->currentIndex(), 0);
        explorer.reset();
    }
    // The same file without the fault is taken.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The intact version of the same text, written to the same file.
    f.write(good);
    f.close();
    explorer = std::make_unique<TfrmExplorer>(*dm);
    explorer->ShowWithWorkspace();
    // The tiles and the history tab are restored from it.
    EXPECT_EQ(explorer->cmbProListType->currentIndex(), 1);
    EXPECT_EQ(explorer->pcBottom->currentWidget()->objectName(), QStringLiteral("tsHistory"));
    explorer.reset();
    std::remove(file.c_str());
}

TEST_F(PracticeSession, ShortcutsOpenTheDialogAndWorkTheFocusedChart)
{
    LogIn();
    OpenMainWindow();
    TNxRateGrid* quotes = explorer->RateGrid();
    ASSERT_TRUE(WaitUntil([&] { return !quotes->GetDataCell(3, 0).isEmpty(); }));
    // Keys go to the active window: the broadcasts and notices that show themselves must not hold it.
    QTest::qWait(300);
    explorer->BroadcastDlg()->hide();
    if (explorer->NoticeBox())
        explorer->NoticeBox()->hide();
    // Activation is forced and awaited, so the key clicks reach this window.
    QApplication::setActiveWindow(explorer.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(explorer.get()));
    ASSERT_EQ(QApplication::activeWindow(), explorer.get());
    quotes->selectRow(quotes->FindRow("XAUUSD"));
    quotes->setFocus();

    // F9 opens the market order dialog on the selected product and sends nothing.
    const int open = dm->OpenBills().Count();
    const int pending = dm->PendingBills().Count();
    std::string dialogSymbol;
    // Armed before the key click; it reads the dialog's symbol and rejects the dialog.
    WhenModal<TfrmOrderNewDlgEx>([&](TfrmOrderNewDlgEx& dlg) {
        dialogSymbol = dlg.Symbol();
        dlg.reject();
    });
    QTest::keyClick(quotes, Qt::Key_F9);
    EXPECT_EQ(dialogSymbol, "XAUUSD");
    // Nothing is in flight right after the key, and 300 ms later there is no new open or pending
    // bill.
    EXPECT_EQ(dm->OrderDesk().InFlight(), 0);
    QTest::qWait(300);
    EXPECT_EQ(dm->OpenBills().Count(), open);
    EXPECT_EQ(dm->PendingBills().Count(), pending);
    // With the tiles in front, the tile picked there is the one.
    explorer->cmbProListType->setCurrentIndex(1);
    // The tile panel's own selection must differ from the grid's XAUUSD for the check below to
    // mean anything.
    const std::string tile = explorer->RatePanel()->SelectedSymbol();
    ASSERT_FALSE(tile.empty());
    ASSERT_NE(tile, "XAUUSD");
    // Activation is taken back after the first dialog closed.
    QApplication::setActiveWindow(explorer.get());
    WhenModal<TfrmOrderNewDlgEx>([&](TfrmOrderNewDlgEx& dlg) {
        dialogSymbol = dlg.Symbol();
        dlg.reject();
    });
    QTest::keyClick(explorer->RatePanel(), Qt::Key_F9);
    EXPECT_EQ(dialogSymbol, tile);
    explorer->cmbProListType->setCurrentIndex(0);

    // Two charts; the keys act on the focused one.
    TNxChartXMng* charts = explorer->ChartMng();
    // The second chart, on XAUUSD, becomes the active one.
    quotes->DataCellDblClick(quotes->FindRow("XAUUSD"), 4);
    ASSERT_EQ(charts->count(), 2);
    TGP* gp = charts->ActiveChart()->Chart;
    // The closed dialog gave the activation back to nobody here.
    QApplication::setActiveWindow(explorer.get());
    gp->setFocus();
    // Focus is set and awaited, so the keys go to the chart widget.
    ASSERT_TRUE(WaitUntil([&] { return gp->hasFocus(); }));
    const struct
    {
        Qt::Key Key;
        int Period;
    } periods[] = {{Qt::Key_1, 1}, {Qt::Key_5, 60}, {Qt::Key_7, 1440}, {Qt::Key_9, 43200}};
    for (const auto& p : periods) {
        QTest::keyClick(gp, p.Key);
        EXPECT_EQ(charts->ActiveChart()->Period(), p.Period);
        EXPECT_EQ(charts->Sheet(charts->currentIndex())->Period, p.Period);
    }
    // The period bar follows.
    EXPECT_TRUE(explorer->actChart_period[8]->isChecked());
    // Plus raises the scale and minus brings it back to the same value.
    const int scale = gp->Scale();
    QTest::keyClick(gp, Qt::Key_Plus);
    EXPECT_GT(gp->Scale(), scale);
    QTest::keyClick(gp, Qt::Key_Minus);
    EXPECT_EQ(gp->Scale(), scale);
    // The window's keys still reach it from the focused chart.
    QTest::keyClick(gp, Qt::Key_F8);
    // F8 switches ShowCursor on, and a second press switches it off.
    EXPECT_TRUE(gp->ShowCursor());
    QTest::keyClick(gp, Qt::Key_F8);
    EXPECT_FALSE(gp->ShowCursor());
    // With two charts, Ctrl+Tab from the second goes to the first and back again.
    QTest::keyClick(gp, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(charts->currentIndex(), 0);
    QTest::keyClick(charts->ActiveChart()->Chart, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(charts->currentIndex(), 1);
    // Ctrl+W closes the focused XAUUSD chart, leaving the first one.
    QTest::keyClick(charts->ActiveChart()->Chart, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(charts->count(), 1);
    EXPECT_NE(charts->ActiveChart()->Symbol(), "XAUUSD");
    // The last chart stays, as with its close button.
    QTest::keyClick(charts->ActiveChart()->Chart, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(charts->count(), 1);
}

} // namespace
