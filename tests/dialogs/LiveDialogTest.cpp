// The dialogs against the practice server: what they send, what comes back and
// what the lists look like afterwards.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/TickContainer.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "terminal/BoundSpinEdit.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/frmOrderNewDlgEx.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmTradePendDlg.h"

namespace {

// Each test gets its own logged-in session; the tests build the dialogs they need themselves.
class LiveDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_session.Start(error)) << error;
    }
    TAppDM& DM() { return m_session.DM(); }

    // Opens a position or places a pending order without a dialog; its number.
    std::string Place(const std::string& symbol, int side, double lots, bool pending = false, double price = 0)
    {
        // The ticket helpers fill the order from the product and the customer, with stop and limit
        // left at 0.
        TProductItem* p = DM().Products().ProductBySymbol(symbol);
        TCustBillItem order;
        // The count before, taken from the list the order will land in, lets the wait know when
        // the new entry has arrived.
        const int before = (pending ? DM().PendingBills() : DM().OpenBills()).Count();
        if (pending)
            TOrderTicket::BuildPending(order, *p, DM().Customer(), side, lots, price, 0, 0);
        else
            TOrderTicket::BuildMarket(order, *p, DM().Customer(), side, lots, 0, 0);
        std::string error;
        // EXPECT rather than ASSERT, so a refused order still reaches the return below and yields
        // an empty number.
        EXPECT_TRUE(DM().Trading().SubmitOrder(order, error)) << error;
        EXPECT_TRUE(m_session.WaitForBills(pending, before + 1));
        TCustBills& bills = pending ? DM().PendingBills() : DM().OpenBills();
        // Returns the last entry's number only when the list grew; otherwise empty, which callers
        // assert against.
        return bills.Count() > before ? bills.GetItem(bills.Count() - 1)->BillId : std::string();
    }

    // Builds a QString from a UTF-8 literal for comparing with dialog texts.
    static QString Gbk(const char* utf8) { return QString::fromUtf8(utf8); }

    TLiveSession m_session;
};

// The index of an item's text, -1 when the box has no such item.
int IndexOfText(const QComboBox* box, const char* text)
{
    return box->findText(QString::fromLatin1(text));
}

} // namespace

TEST_F(LiveDialogs, MarketBuyWithStopAndLimit)
{
    // The observer count is the baseline: an open dialog adds one tick observer, and closing it
    // must give it back.
    const int observers = DM().TickStore().ObserverCount();
    bool confirmed = false;
    QString result;
    QString shownAsk;
    int observersWhileOpen = 0;
    {
        // Scoped so the dialog is destroyed before the observer count is checked again after the
        // block.
        TfrmOrderNewDlgEx dlg(DM());
        RunModal<TfrmOrderNewDlgEx>(
            [&] { confirmed = dlg.ShowMarket("EURUSD"); },
            [&](TfrmOrderNewDlgEx& d) {
                // Live prices from one second on.
                ASSERT_TRUE(WaitFor([&] { return d.TickWatching(); }, 3000));
                // Read while the dialog is up; it must be one more than before.
                observersWhileOpen = DM().TickStore().ObserverCount();
                d.chbStop->setChecked(true);
                d.edtStop->setValue(0.0100);
                d.chbLimit->setChecked(true);
                d.edtLimit->setValue(0.0100);
                // The shown ask is split over two labels, so both parts are joined to check the
                // panel shows a price.
                shownAsk = d.m_buyPanel->Big()->text() + d.m_buyPanel->Small()->text();
                Click(d.m_buyPanel);
                // The click moves the dialog to the waiting page before returning, ahead of any
                // answer.
                EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgWaiting);
                ASSERT_TRUE(WaitFor([&] { return d.Page() != TfrmOrderNewDlgEx::pgWaiting; }, 5000));
                ASSERT_EQ(d.Page(), TfrmOrderNewDlgEx::pgOK) << d.m_failureText->text().toStdString();
                result = d.m_okText->text();
                // The stop sent is the fill price minus 0.01, rounded to 4 places, e.g. 1.08523 −
                // 0.01 = 1.07523 → 1.0752.
                EXPECT_DOUBLE_EQ(d.Order().Stop, RoundTo(d.Order().OpenPrice - 0.01, 4));
                d.btnOK->click();
            });
    }
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(observersWhileOpen, observers + 1);
    EXPECT_EQ(DM().TickStore().ObserverCount(), observers);
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    const TCustBillItem* b = DM().OpenBills().GetItem(0);
    EXPECT_TRUE(result.startsWith(Gbk("市价订单 #") + QString::fromStdString(b->BillId) +
                                  Gbk(" \n买入 1.00 欧元/美元 \n于价位: ")))
        << result.toStdString();
    EXPECT_TRUE(result.endsWith(Gbk(" 成功")));
    EXPECT_EQ(b->itype, 1);
    // The tolerance of 0.01 allows for the rounding and the price moving between the shown quote
    // and the fill.
    EXPECT_NEAR(b->Stop, b->OpenPrice - 0.01, 0.01);
    EXPECT_NEAR(b->Limit, b->OpenPrice + 0.01, 0.01);
    EXPECT_FALSE(shownAsk.isEmpty());
    // Ticks go on without the dialog (its receiver gone, the session's still there).
    const TProductItem* eurusd = DM().Products().ProductBySymbol("EURUSD");
    ASSERT_NE(eurusd, nullptr);
    // Ticks must keep changing this time after the dialog has gone, so its observer removal left
    // the session's own feed intact.
    const auto lastTick = eurusd->LastTickTime;
    EXPECT_TRUE(WaitFor([&] { return eurusd->LastTickTime != lastTick; }, 5000));
}

// A stop typed too close to the market, and then a limit typed far past it, are both refused in
// the dialog with nothing sent.
TEST_F(LiveDialogs, StopTooCloseSendsNothing)
{
    TfrmOrderNewDlgEx dlg(DM());
    RunModal<TfrmOrderNewDlgEx>([&] { dlg.ShowMarket("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    d.chbStop->setChecked(true);
                                    // Typing into the spin box's line edit goes through the same
                                    // validation a user's keystrokes would; selecting all first
                                    // makes the typed text replace the value.
                                    auto* line = d.edtStop->findChild<QLineEdit*>();
                                    line->selectAll();
                                    QTest::keyClicks(line, QStringLiteral("0.0005"));
                                    Click(d.m_sellPanel);
                                    // The dialog marks the field and stays on the market page,
                                    // with no order in flight.
                                    EXPECT_TRUE(IsMarkedInvalid(d.edtStop));
                                    EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgMarket);
                                    EXPECT_EQ(DM().OrderDesk().InFlight(), 0);
                                    // A take profit typed far past the market is held to the server's
                                    // price band, and the dialog names the longest distance that stays
                                    // inside it (half the price away) instead of sending.
                                    d.chbStop->setChecked(false);
                                    d.chbLimit->setChecked(true);
                                    line = d.edtLimit->findChild<QLineEdit*>();
                                    line->selectAll();
                                    // A limit 5 away from a price near 1 lies outside the server's
                                    // band; the hint names 0.5 as the longest allowed distance.
                                    QTest::keyClicks(line, QStringLiteral("5"));
                                    Click(d.m_buyPanel);
                                    EXPECT_TRUE(IsMarkedInvalid(d.edtLimit));
                                    EXPECT_TRUE(d.edtLimitHint->text().startsWith(QStringLiteral("止盈须 ≤ 0.5")))
                                        << d.edtLimitHint->text().toStdString();
                                    EXPECT_EQ(DM().OrderDesk().InFlight(), 0);
                                });
    // Settle makes sure any push the server sent has been handled before the count is asserted to
    // be 0.
    ASSERT_TRUE(m_session.Settle());
    EXPECT_EQ(DM().OpenBills().Count(), 0);
}

TEST_F(LiveDialogs, RefusalShowsTheServerText)
{
    TfrmOrderNewDlgEx dlg(DM());
    RunModal<TfrmOrderNewDlgEx>([&] { dlg.ShowMarket("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    // 50 lots need more margin than the practice deposit.
                                    const int fifty = IndexOfText(d.cmbQty, "50");
                                    ASSERT_GE(fifty, 0);
                                    d.cmbQty->setCurrentIndex(fifty);
                                    // Choosing 50 lots shows an amount of 5000000, i.e. 100000
                                    // units per lot.
                                    EXPECT_EQ(d.edtAmount->text(), QStringLiteral("5000000"));
                                    Click(d.m_buyPanel);
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgFailed; }, 5000));
                                    EXPECT_EQ(d.m_failureText->text(), Gbk("交易保证金不足，交易失败."));
                                    // Acknowledging the failure goes back to the market page for
                                    // another try.
                                    d.btnFailedOK->click();
                                    EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgMarket);
                                });
    EXPECT_EQ(DM().OpenBills().Count(), 0);
}

TEST_F(LiveDialogs, PendingBuyAboveTheAskIsAStopEntry)
{
    bool confirmed = false;
    TfrmOrderNewDlgEx dlg(DM());
    RunModal<TfrmOrderNewDlgEx>([&] { confirmed = dlg.ShowPending("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    d.rbBuy->click();
                                    d.edtStopLimit->setValue(RoundTo(d.ShownAsk() + 0.0100, 4));
                                    // Index 1 of the pending-type box is picked by the dialog
                                    // itself once the price is above the ask.
                                    EXPECT_EQ(d.cmbPendType->currentIndex(), 1);
                                    d.btnSubmit->click();
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000))
                                        << d.m_failureText->text().toStdString();
                                    EXPECT_TRUE(d.m_okText->text().startsWith(Gbk("委托订单 #")));
                                    d.btnOK->click();
                                });
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(m_session.WaitForBills(true, 1));
    EXPECT_EQ(DM().PendingBills().GetItem(0)->stype, "ES");
    // itype 1 is the buy side in these orders.
    EXPECT_EQ(DM().PendingBills().GetItem(0)->itype, 1);
}

// A double-click sends one order, and further clicks on either panel while it waits send nothing
// more.
TEST_F(LiveDialogs, DoubleClickSendsOneOrder)
{
    TfrmOrderNewDlgEx dlg(DM());
    RunModal<TfrmOrderNewDlgEx>([&] { dlg.ShowMarket("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    DoubleClick(d.m_buyPanel);
                                    EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgWaiting);
                                    // The second click of the double-click is swallowed: only one
                                    // order is out.
                                    EXPECT_EQ(DM().OrderDesk().InFlight(), 1);
                                    Click(d.m_buyPanel);
                                    Click(d.m_sellPanel);
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000));
                                    // Pump lets any late events from the extra clicks arrive
                                    // before the dialog closes, so a stray second order would show
                                    // up in the count.
                                    Pump(500);
                                    d.btnOK->click();
                                });
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    // Settle confirms no second position is still on its way before the count is checked.
    ASSERT_TRUE(m_session.Settle());
    EXPECT_EQ(DM().OpenBills().Count(), 1);
    EXPECT_EQ(DM().OrderDesk().InFlight(), 0);
}

TEST_F(LiveDialogs, KeyboardSendsOneOrderAndConfirmsTheResult)
{
    const int digit = DM().Products().ProductBySymbol("EURUSD")->Digit;
    bool confirmed = false;
    QString result;
    TfrmOrderNewDlgEx dlg(DM());
    RunModal<TfrmOrderNewDlgEx>([&] { confirmed = dlg.ShowMarket("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    QApplication::setActiveWindow(&d);
                                    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                                    d.cmbQty->setFocus();
                                    ASSERT_EQ(QApplication::focusWidget(), d.cmbQty);
                                    // At most 12 tabs, so a panel missing from the tab order ends
                                    // in the failed assert below instead of a loop that never
                                    // ends.
                                    for (int i = 0; i < 12 && QApplication::focusWidget() != d.m_buyPanel; ++i)
                                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                    ASSERT_EQ(QApplication::focusWidget(), d.m_buyPanel);
                                    // Space and Return on the panel while the first order is out send nothing more.
                                    QTest::keyClick(d.m_buyPanel, Qt::Key_Return);
                                    EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgWaiting);
                                    QTest::keyClick(d.m_buyPanel, Qt::Key_Space);
                                    // Return sent to the dialog itself is also ignored while the
                                    // order waits.
                                    QTest::keyClick(&d, Qt::Key_Return);
                                    EXPECT_EQ(DM().OrderDesk().InFlight(), 1);
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000));
                                    result = d.m_okText->text();
                                    // After the result arrives, focus is on OK so Return confirms
                                    // it.
                                    ASSERT_EQ(QApplication::focusWidget(), d.btnOK);
                                    QTest::keyClick(d.btnOK, Qt::Key_Return);
                                });
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    // A short pump so a stray second order would arrive before the count is checked.
    Pump(300);
    EXPECT_EQ(DM().OpenBills().Count(), 1);
    // The price on the result page has every digit of the product.
    const qsizetype at = result.indexOf(Gbk("于价位: "));
    ASSERT_GE(at, 0) << result.toStdString();
    // The 5 characters of the price marker are skipped and the next word is the price.
    const QString price = result.mid(at + 5).section(QLatin1Char(' '), 0, 0);
    // Digits after the point must equal the product's Digit, e.g. "1.08523": 7 − 1 − 1 = 5.
    EXPECT_EQ(price.size() - price.indexOf(QLatin1Char('.')) - 1, digit) << price.toStdString();
}

TEST_F(LiveDialogs, ResultAfterCloseIsAnnouncedNotShown)
{
    std::vector<std::string> announced;
    // Records the bill number of every order whose dialog went away before its result; DM is the
    // connection context, so the slot lives as long as the session.
    QObject::connect(&DM().OrderDesk(), &TOrderDesk::AbandonedFinished, &DM(),
                     [&](const TDeskOrder& o, const TOrderResult& r) {
                         EXPECT_EQ(o.Order.itype, 1);
                         EXPECT_TRUE(r.Done());
                         announced.emplace_back(r.BillIdView());
                     });
    // The first dialog sends and is gone before its result comes.
    {
        TfrmOrderNewDlgEx a(DM());
        a.SetProduct("EURUSD");
        a.ShowPage(TfrmOrderNewDlgEx::pgMarket);
        // Side 1 is a buy of the default lot, as the announcement check expects itype 1.
        a.SubmitEntry(1);
        ASSERT_EQ(a.Page(), TfrmOrderNewDlgEx::pgWaiting);
        // Rejecting and then destroying the dialog leaves its order in flight with nobody to show
        // the result.
        static_cast<QDialog&>(a).done(QDialog::Rejected);
    }
    EXPECT_EQ(DM().OrderDesk().InFlight(), 1);
    // The next one sends before that result arrives: it shows its own, not the first.
    TfrmOrderNewDlgEx b(DM());
    b.SetProduct("EURUSD");
    b.ShowPage(TfrmOrderNewDlgEx::pgMarket);
    // 2.0 lots, sold with side 0, keeps this position apart from the 1-lot buys when it is looked
    // up by Qty below.
    b.cmbQty->setCurrentIndex(IndexOfText(b.cmbQty, "2.0"));
    b.SubmitEntry(0);
    ASSERT_EQ(b.Page(), TfrmOrderNewDlgEx::pgWaiting);
    // The dialog must leave the waiting page on its own answer, not on the first order's.
    ASSERT_TRUE(WaitFor([&] { return b.Page() != TfrmOrderNewDlgEx::pgWaiting; }, 5000));
    ASSERT_EQ(b.Page(), TfrmOrderNewDlgEx::pgOK) << b.m_failureText->text().toStdString();
    ASSERT_TRUE(m_session.WaitForBills(false, 2));
    std::string secondId;
    for (int i = 0; i < DM().OpenBills().Count(); ++i)
        if (DM().OpenBills().GetItem(i)->Qty == 2)
            secondId = DM().OpenBills().GetItem(i)->BillId;
    ASSERT_FALSE(secondId.empty());
    // The result names the 2-lot position's number, so it did not take the first order's result.
    EXPECT_TRUE(b.m_okText->text().contains(QStringLiteral("#%1 \n").arg(QString::fromStdString(secondId))))
        << b.m_okText->text().toStdString();
    EXPECT_TRUE(b.m_okText->text().contains(Gbk("卖出 2.00")));
    EXPECT_EQ(DM().OrderDesk().InFlight(), 0);

    // A result for nobody: nothing waits for it and nothing breaks.
    {
        // This dialog is destroyed while its order waits, without being rejected first.
        TfrmOrderNewDlgEx c(DM());
        c.SetProduct("EURUSD");
        c.ShowPage(TfrmOrderNewDlgEx::pgMarket);
        c.SubmitEntry(1);
    }
    // Waits until the abandoned order has been answered, so its announcement has come.
    ASSERT_TRUE(WaitFor([this] { return DM().OrderDesk().InFlight() == 0; }, 5000));
    // Both abandoned orders were announced, each with its own position's number.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_NE(announced[0], secondId);
    EXPECT_NE(announced[1], secondId);
    EXPECT_NE(announced[0], announced[1]);
}

TEST_F(LiveDialogs, PartialCloseLeavesTheRest)
{
    // A buy of 3 lots; the dialog offers the full size by default.
    const std::string id = Place("EURUSD", 1, 3);
    ASSERT_FALSE(id.empty());
    bool confirmed = false;
    TfrmOrderSellDlgEx dlg(DM());
    RunModal<TfrmOrderSellDlgEx>([&] { confirmed = dlg.ShowClose(id); },
                                 [&](TfrmOrderSellDlgEx& d) {
                                     EXPECT_EQ(d.cmbQty->currentText(), QStringLiteral("3.0"));
                                     d.cmbQty->setCurrentIndex(IndexOfText(d.cmbQty, "1.0"));
                                     // Choosing 1.0 lot shows an amount of 100000.
                                     EXPECT_EQ(d.edtAmount->text(), QStringLiteral("100000"));
                                     // A double-click on the close panel sends a single close
                                     // request.
                                     DoubleClick(d.m_closePanel);
                                     ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderSellDlgEx::pgOK; }, 5000))
                                         << d.Page() << " " << d.m_failureText->text().toStdString();
                                     EXPECT_TRUE(d.m_okText->text().contains(Gbk(" 成功\n平仓 1.00 于价位 ")))
                                         << d.m_okText->text().toStdString();
                                     EXPECT_TRUE(d.m_okText->text().contains(Gbk("买入 3.00")));
                                     d.btnOK->click();
                                 });
    EXPECT_TRUE(confirmed);
    ASSERT_TRUE(WaitFor(
        [&] {
            TCustBillItem* b = nullptr;
            // 3 lots minus 1 closed leaves 2 open under the same number.
            return DM().OpenBills().FindBill(id, b) && b->Qty - b->CloseQty == 2;
        },
        5000));
}

TEST_F(LiveDialogs, PositionClosedElsewhereWhileTheDialogIsOpen)
{
    // Side 0, a sell of 1 lot.
    const std::string id = Place("EURUSD", 0, 1);
    ASSERT_FALSE(id.empty());
    TfrmOrderSellDlgEx dlg(DM());
    RunModal<TfrmOrderSellDlgEx>([&] { dlg.ShowClose(id); },
                                 [&](TfrmOrderSellDlgEx& d) {
                                     ASSERT_TRUE(WaitFor([&] { return d.TickWatching(); }, 3000));
                                     // Closed by another client: the list entry goes, the ticks go on.
                                     TCustBillItem close;
                                     // A full close of the dialog's bill, sent straight through
                                     // the trading link as another client would.
                                     TOrderTicket::BuildClose(close, d.Bill(), DM().Customer(), 1);
                                     std::string error;
                                     ASSERT_TRUE(DM().Trading().CloseBill(close, error)) << error;
                                     ASSERT_TRUE(m_session.WaitForBills(false, 0));
                                     ASSERT_TRUE(m_session.Settle());
                                     // The dialog keeps its close page and the bill number after
                                     // the position has gone from the list.
                                     EXPECT_EQ(d.Page(), TfrmOrderSellDlgEx::pgClose);
                                     EXPECT_EQ(d.m_billIdText->text(), QString::fromStdString(id));
                                     Click(d.m_closePanel);
                                     ASSERT_TRUE(
                                         WaitFor([&] { return d.Page() == TfrmOrderSellDlgEx::pgFailed; }, 5000));
                                     // The server's refusal text is shown, and acknowledging it
                                     // returns to the close page.
                                     EXPECT_EQ(d.m_failureText->text(), Gbk("无效的订单号，订单已经被平仓."));
                                     d.btnFailedOK->click();
                                     EXPECT_EQ(d.Page(), TfrmOrderSellDlgEx::pgClose);
                                 });
}

TEST_F(LiveDialogs, ModifyStopAndLimit)
{
    const std::string id = Place("EURUSD", 1, 1);
    ASSERT_FALSE(id.empty());
    // Without changes: Cancel at once, no request.
    {
        TfrmOrderSellDlgEx dlg(DM());
        bool confirmed = true;
        RunModal<TfrmOrderSellDlgEx>([&] { confirmed = dlg.ShowModify(id); },
                                     [&](TfrmOrderSellDlgEx& d) { d.btnSubmit->click(); });
        EXPECT_FALSE(confirmed);
    }
    // A stop far enough below the bid is accepted and comes back in the list.
    double stop = 0;
    {
        TfrmOrderSellDlgEx dlg(DM());
        bool confirmed = false;
        RunModal<TfrmOrderSellDlgEx>([&] { confirmed = dlg.ShowModify(id); },
                                     [&](TfrmOrderSellDlgEx& d) {
                                         d.chbStop->setChecked(true);
                                         // The stop is the shown close price minus 0.0100, rounded
                                         // to 4 places.
                                         stop = RoundTo(d.ShownClosePrice() - 0.0100, 4);
                                         d.edtStop->setValue(stop);
                                         d.btnSubmit->click();
                                     });
        EXPECT_TRUE(confirmed);
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            TCustBillItem* b = nullptr;
            // Waits until the list's copy of the position carries the new stop.
            return DM().OpenBills().FindBill(id, b) && b->Stop == stop;
        },
        5000));
}

TEST_F(LiveDialogs, DeletingAnOrderTheServerNoLongerKnows)
{
    TProductItem* p = DM().Products().ProductBySymbol("EURUSD");
    // A buy 0.0100 below the ask, placed as a pending order.
    const std::string id = Place("EURUSD", 1, 1, true, RoundTo(p->Ask - 0.0100, 4));
    ASSERT_FALSE(id.empty());
    TfrmTradePendDlg dlg(DM());
    std::string resultId;
    std::string action;
    int qty = 0;
    double price = 0;
    bool confirmed = true;
    RunModal<TfrmTradePendDlg>([&] { confirmed = dlg.ShowPendingBill(id, resultId, action, qty, price); },
                               [&](TfrmTradePendDlg& d) {
                                   // Cancelled elsewhere: the list entry goes while the dialog shows it.
                                   std::string error;
                                   TCustBillItem copy = d.Bill();
                                   // Cancelled straight through the trading link while the dialog
                                   // shows it.
                                   ASSERT_TRUE(DM().Trading().CancelPendingOrder(copy, error)) << error;
                                   ASSERT_TRUE(m_session.WaitForBills(true, 0));
                                   // Two modal boxes follow the delete click: the confirmation and
                                   // the server's refusal.
                                   auto texts = AnswerMessageBoxes(2);
                                   d.btnDelete->click();
                                   ASSERT_EQ(texts->size(), 2);
                                   EXPECT_EQ(texts->at(1), Gbk("无效的订单号，订单已经被取消或生效."));
                                   EXPECT_TRUE(d.isVisible());
                                   Pump(100);
                                   d.btnCancel->click();
                               });
    // Cancel after the refusal makes ShowPendingBill return false and leaves resultId unset.
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(resultId.empty());
}

TEST_F(LiveDialogs, PendingModifyAndDelete)
{
    TProductItem* p = DM().Products().ProductBySymbol("EURUSD");
    const double open = RoundTo(p->Ask - 0.0100, 4);
    const std::string id = Place("EURUSD", 1, 1, true, open);
    ASSERT_FALSE(id.empty());
    std::string resultId;
    std::string action;
    int qty = 0;
    double price = 0;
    {
        TfrmTradePendDlg dlg(DM());
        bool confirmed = false;
        bool busyInWait = false;
        bool lockedInWait = false;
        bool stayedInWait = false;
        RunModal<TfrmTradePendDlg>([&] { confirmed = dlg.ShowPendingBill(id, resultId, action, qty, price); },
                                   [&](TfrmTradePendDlg& d) {
                                       // One step up the stop spin box lands on StopBound; after
                                       // the modify the list shows the stop as open minus 0.0010,
                                       // e.g. 1.0750 → 1.0740.
                                       d.edtStop2->stepBy(1);
                                       EXPECT_DOUBLE_EQ(d.edtStop2->value(), d.StopBound);
                                       // Escape while the request waits for its answer closes nothing.
                                       QTimer::singleShot(0, &d, [&] {
                                           busyInWait = d.Busy();
                                           lockedInWait = !d.btnCancel->isEnabled();
                                           // Rejecting while busy must leave the dialog open.
                                           d.reject();
                                           stayedInWait = d.isVisible();
                                       });
                                       d.btnModify->click();
                                   });
        EXPECT_TRUE(busyInWait);
        EXPECT_TRUE(lockedInWait);
        EXPECT_TRUE(stayedInWait);
        ASSERT_TRUE(confirmed);
        EXPECT_EQ(resultId, id);
        // The action text comes back in GBK and is converted before comparing.
        EXPECT_EQ(GbkToUtf8(action), "修改委托订单");
        EXPECT_EQ(qty, 1);
        EXPECT_DOUBLE_EQ(price, open);
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            TCustBillItem* b = nullptr;
            return DM().PendingBills().FindBill(id, b) && b->Stop == RoundTo(open - 0.0010, 4);
        },
        5000));
    {
        TfrmTradePendDlg dlg(DM());
        bool confirmed = false;
        RunModal<TfrmTradePendDlg>([&] { confirmed = dlg.ShowPendingBill(id, resultId, action, qty, price); },
                                   [&](TfrmTradePendDlg& d) {
                                       // Asked first, naming the order; No deletes nothing.
                                       auto no = AnswerNextMessageBox(false);
                                       d.btnDelete->click();
                                       EXPECT_TRUE(no->contains(QString::fromStdString("#" + id))) << no->toStdString();
                                       EXPECT_TRUE(no->contains(QStringLiteral("EURUSD")));
                                       EXPECT_TRUE(d.isVisible());
                                       // Settle makes sure no cancel has reached the list before
                                       // it is checked for the one order still there.
                                       ASSERT_TRUE(m_session.Settle());
                                       EXPECT_EQ(DM().PendingBills().Count(), 1);
                                       // Kept in a variable so the Yes answer stays armed for the
                                       // second delete click.
                                       auto yes = AnswerNextMessageBox(true);
                                       d.btnDelete->click();
                                   });
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(GbkToUtf8(action), "取消委托订单");
    }
    // After Yes the pending order leaves the list.
    EXPECT_TRUE(m_session.WaitForBills(true, 0));
}
