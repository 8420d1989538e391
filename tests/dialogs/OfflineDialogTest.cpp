// The dialogs' rules against a data module filled by hand: nothing is sent.
#include <algorithm>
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

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "core/TextUtils.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SysResources.h"
#include "records/TickRecord.h"
#include "terminal/BoundSpinEdit.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/TextBridge.h"
#include "terminal/frmOrderNewDlgEx.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmTradePendDlg.h"

namespace {

QStringList Items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList Split(const char* s)
{
    return QString::fromLatin1(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(OrderDialogs, QuantityLists)
{
    struct TCase
    {
        const char* name;
        int unitSize;
        const char* qtyList;
        int openQty; // 0: a new order
        const char* items;
        const char* selected;
    };
    const TCase cases[] = {
        {"standard, 100000", 100000, "", 0,
         "1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10 15 20 25 30 35 40 50 60 70 80 90 100", "1.0"},
        {"standard, 10000", 10000, "", 0,
         "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.5 2.0 2.5 3.0 3.5 4.0 5.0 6.0 7.0 8.0 9.0 10", "0.1"},
        {"close 3 of the standard list", 100000, "", 3, "1.0 2.0 3.0", "3.0"},
        {"close 12: no entry for 12", 100000, "", 12, "1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10", "1.0"},
        {"close 3 of 2;5;10", 100000, "2;5;10", 3, "3.0 2.0", "3.0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOfflineSession s;
        s.DM->Customer().UnitSize = c.unitSize;
        s.DM->Company().QtyList = c.qtyList;
        s.AddProduct("EURUSD", 4, 0.0001, 1.2, 1.2003, 10, 10, 10);
        if (c.openQty == 0) {
            TfrmOrderNewDlgEx dlg(*s.DM);
            EXPECT_EQ(Items(dlg.cmbQty), Split(c.items));
            EXPECT_EQ(Items(dlg.cmbQty2), Split(c.items));
            EXPECT_EQ(dlg.cmbQty->currentText(), QString::fromLatin1(c.selected));
            continue;
        }
        s.AddBill(false, "P1", "EURUSD", 1, c.openQty, 1.2);
        s.AddBill(true, "E1", "EURUSD", 1, c.openQty, 1.19);
        TfrmOrderSellDlgEx close(*s.DM);
        ASSERT_TRUE(close.Fill("P1"));
        EXPECT_EQ(Items(close.cmbQty), Split(c.items));
        EXPECT_EQ(close.cmbQty->currentText(), QString::fromLatin1(c.selected));
        TfrmTradePendDlg pend(*s.DM);
        ASSERT_TRUE(pend.Fill("E1"));
        EXPECT_EQ(Items(pend.cmbQty), Split(c.items));
        EXPECT_EQ(pend.cmbQty->currentText(), QString::fromLatin1(c.selected));
    }
}

TEST(OrderDialogs, PriceSplitsIntoBigAndSmallDigits)
{
    struct TCase
    {
        const char* text;
        int digit;
        const char* big;
        const char* small;
    };
    const TCase cases[] = {
        {"4892.78", 2, "4892.", "78"},
        {"1.23456", 5, "1.234", "56"},
        {"123.4", 1, "12", "3.4"},
        {"4892", 0, "48", "92"},
        {"7", 0, "", "7"},
    };
    for (const TCase& c : cases) {
        std::string big;
        std::string small;
        TOrderPricePanel::SplitPriceDigits(c.text, c.digit, big, small);
        EXPECT_EQ(big, c.big) << c.text;
        EXPECT_EQ(small, c.small) << c.text;
    }
}

class MarketRules : public ::testing::Test
{
protected:
    MarketRules()
    {
        s.AddProduct("EURUSD", 4, 0.0001, 1.2000, 1.2003, 30, 30, 20);
        dlg = std::make_unique<TfrmOrderNewDlgEx>(*s.DM);
        dlg->SetProduct("EURUSD");
        dlg->ShowPage(TfrmOrderNewDlgEx::pgMarket);
    }
    TOfflineSession s;
    std::unique_ptr<TfrmOrderNewDlgEx> dlg;
};

TEST_F(MarketRules, StopDistanceStartsAtTheMinimumAndCannotGoBelow)
{
    TOfflineSession g;
    g.AddProduct("XAUUSD", 2, 0.01, 2030.00, 2030.50, 30, 40, 50, 100);
    TfrmOrderNewDlgEx gold(*g.DM);
    gold.SetProduct("XAUUSD");
    EXPECT_DOUBLE_EQ(gold.edtStop->value(), 0.30);
    EXPECT_DOUBLE_EQ(gold.edtStop->minimum(), 0.30);
    EXPECT_DOUBLE_EQ(gold.edtLimit->value(), 0.40);
    gold.edtStop->setValue(0.10);
    EXPECT_DOUBLE_EQ(gold.edtStop->value(), 0.30);
    EXPECT_EQ(gold.edtStopHint->text(), QStringLiteral("距离当前价格 0.30"));
    EXPECT_DOUBLE_EQ(gold.edtStopLimit->value(), 2030.50);
    EXPECT_EQ(gold.m_sellPanel->Big()->text() + gold.m_sellPanel->Small()->text(), QStringLiteral("2030.00"));
    EXPECT_EQ(gold.m_sellPanel->Small()->text(), QStringLiteral("00"));
    EXPECT_EQ(gold.lblTickCaption->text(), QStringLiteral(" 2030.00 / 2030.50"));
    // One lot of 100 at leverage 100 and a margin factor of 1: what the server
    // will book, in the account's currency whatever the product's.
    EXPECT_EQ(gold.edtAmount->text(), QStringLiteral("100"));
    EXPECT_EQ(gold.m_marginText->text(), QStringLiteral("1.00 USD"));
}

TEST_F(MarketRules, SellStopTooCloseIsRedUntilFarEnough)
{
    dlg->chbStop->setChecked(true);
    dlg->edtStop->setMinimum(0); // an account whose product allows a smaller step
    dlg->edtStop->setValue(0.0020);
    dlg->BuildOrder(0);
    EXPECT_DOUBLE_EQ(dlg->Order().Stop, 1.2020);
    EXPECT_FALSE(dlg->CheckOrder());
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtLimit));

    dlg->edtStop->setValue(0.0040);
    dlg->BuildOrder(0);
    EXPECT_DOUBLE_EQ(dlg->Order().Stop, 1.2040);
    EXPECT_TRUE(dlg->CheckOrder());
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_EQ(dlg->Order().stype, "MO");
    EXPECT_DOUBLE_EQ(dlg->Order().OpenPrice, 1.2000);
    EXPECT_EQ(dlg->Order().Qty, 1);
    EXPECT_EQ(dlg->Order().Amount, 100000);
}

TEST_F(MarketRules, RefusalNamesTheBoundAndClearsWhenTheValueIsValid)
{
    dlg->chbStop->setChecked(true);
    dlg->edtStop->setMinimum(0);
    dlg->edtStop->setValue(0.0020);
    dlg->BuildOrder(0);
    ASSERT_FALSE(dlg->CheckOrder());
    // A sell's stop lies at least 30 points above the bid of 1.2000: the field holds a
    // distance, so the reason names the shortest distance, in the product's four digits.
    EXPECT_EQ(dlg->edtStop->toolTip(), QStringLiteral("止损须 ≥ 0.0030"));
    EXPECT_EQ(dlg->edtStopHint->text(), QStringLiteral("止损须 ≥ 0.0030"));
    // Still too close: still red. Far enough: the red and the reason go at once, no submit needed.
    dlg->edtStop->setValue(0.0025);
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtStop));
    dlg->edtStop->setValue(0.0030);
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_TRUE(dlg->edtStop->toolTip().isEmpty());
    EXPECT_EQ(dlg->edtStopHint->text(), QStringLiteral("距离当前价格 0.0030"));

    // A pending buy limit above the ask's bound: the reason names the highest allowed entry price.
    dlg->ShowPage(TfrmOrderNewDlgEx::pgPending);
    dlg->rbBuy->click();
    dlg->edtStopLimit->setValue(1.1990);
    dlg->cmbPendType->setCurrentIndex(0);
    dlg->BuildOrder(1);
    ASSERT_EQ(dlg->Order().stype, "EL");
    ASSERT_FALSE(dlg->CheckOrder());
    EXPECT_EQ(dlg->edtStopLimit->toolTip(), QStringLiteral("价格须 ≤ 1.1983"));
    dlg->edtStopLimit->setValue(1.1980);
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStopLimit));

    // A disabled edit keeps the disabled look after a failed check.
    dlg->ShowPage(TfrmOrderNewDlgEx::pgMarket);
    dlg->edtStop->setValue(0.0010);
    dlg->BuildOrder(0);
    ASSERT_FALSE(dlg->CheckOrder());
    const QPalette app = QApplication::palette(dlg->edtStop);
    EXPECT_EQ(dlg->edtStop->palette().color(QPalette::Disabled, QPalette::Text),
              app.color(QPalette::Disabled, QPalette::Text));
    // Unticking the box takes the edit out of the order, and its red with it.
    dlg->chbStop->setChecked(false);
    EXPECT_FALSE(dlg->edtStop->isEnabled());
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStop));
}

TEST_F(MarketRules, KeyboardReachesThePricesAndTheResultButton)
{
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    // Figures to read take no focus.
    for (QLineEdit* e : {dlg->edtAmount, dlg->m_marginText})
        EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);
    dlg->cmbQty->setFocus();
    std::vector<QWidget*> reached;
    for (int i = 0; i < 12 && QApplication::focusWidget() != dlg->m_buyPanel; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_NE(std::find(reached.begin(), reached.end(), dlg->m_sellPanel), reached.end());
    ASSERT_EQ(QApplication::focusWidget(), dlg->m_buyPanel);
    // Return on the buy panel is the click: offline, the order cannot go and the
    // failure page says so; Return there presses its button and the entry page is back.
    QTest::keyClick(dlg->m_buyPanel, Qt::Key_Return);
    ASSERT_EQ(dlg->Page(), TfrmOrderNewDlgEx::pgFailed);
    EXPECT_EQ(QApplication::focusWidget(), dlg->btnFailedOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dlg->Page(), TfrmOrderNewDlgEx::pgMarket);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MarketRules, UntickedBoxSendsNoStop)
{
    dlg->chbStop->setChecked(true);
    dlg->edtStop->setMinimum(0);
    dlg->edtStop->setValue(0.0010);
    dlg->BuildOrder(1);
    EXPECT_FALSE(dlg->CheckOrder());
    dlg->chbStop->setChecked(false);
    dlg->BuildOrder(1);
    EXPECT_DOUBLE_EQ(dlg->Order().Stop, 0);
    EXPECT_TRUE(dlg->CheckOrder());
}

TEST_F(MarketRules, TypedTextOutsideTheRangeIsNotSentAsAnotherValue)
{
    // The edit shows 0.0010 but holds its minimum 0.0030: checking 0.0030 would
    // check a price the user does not see.
    dlg->chbStop->setChecked(true);
    dlg->edtStop->setFocus();
    auto* line = dlg->edtStop->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("0.0010"));
    dlg->BuildOrder(1);
    EXPECT_FALSE(dlg->CheckOrder());
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_EQ(line->text(), QStringLiteral("0.0010"));
}

TEST_F(MarketRules, PendingPricesAndKinds)
{
    dlg->ShowPage(TfrmOrderNewDlgEx::pgPending);
    // The sell default: a limit above the bid.
    EXPECT_DOUBLE_EQ(dlg->edtStopLimit->value(), 1.2020);
    EXPECT_EQ(dlg->cmbPendType->currentIndex(), 0);

    // Buy: the default below the ask is a limit order, and the type box says so.
    dlg->rbBuy->click();
    EXPECT_DOUBLE_EQ(dlg->edtStopLimit->value(), 1.1983);
    EXPECT_EQ(dlg->cmbPendType->currentIndex(), 0);
    dlg->BuildOrder(1);
    EXPECT_EQ(dlg->Order().stype, "EL");
    EXPECT_TRUE(dlg->CheckOrder());

    // Above the ask it becomes a stop entry, which needs HangPips above the ask.
    dlg->edtStopLimit->setValue(1.2010);
    EXPECT_EQ(dlg->cmbPendType->currentIndex(), 1);
    dlg->BuildOrder(1);
    EXPECT_EQ(dlg->Order().stype, "ES");
    EXPECT_FALSE(dlg->CheckOrder());
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtStopLimit));
    dlg->edtStopLimit->setValue(1.2023);
    dlg->BuildOrder(1);
    EXPECT_TRUE(dlg->CheckOrder());

    // Choosing the stop kind keeps a valid price; a price of 0 is reset, and never sent.
    dlg->cmbPendType->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(dlg->edtStopLimit->value(), 1.1983);
    dlg->edtStopLimit->setValue(0);
    dlg->BuildOrder(1);
    EXPECT_FALSE(dlg->CheckOrder());
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtStopLimit));

    // The pending stop is a distance from the entry price.
    dlg->edtStopLimit->setValue(1.1983);
    dlg->chbStop2->setChecked(true);
    dlg->edtStop2->setValue(0.0030);
    dlg->BuildOrder(1);
    EXPECT_DOUBLE_EQ(dlg->Order().Stop, 1.1953);
    EXPECT_EQ(dlg->Order().State, 2);
    EXPECT_TRUE(dlg->CheckOrder());
}

TEST_F(MarketRules, ShownPricesAreTheCheckedPrices)
{
    // The list moves before the dialog shows the tick: the order keeps the shown prices.
    TProductItem* p = s.DM->Products().ProductBySymbol("EURUSD");
    p->Bid = 1.3000;
    p->Ask = 1.3003;
    dlg->BuildOrder(1);
    EXPECT_DOUBLE_EQ(dlg->Order().OpenPrice, 1.2003);
    EXPECT_EQ(dlg->m_buyPanel->Big()->text() + dlg->m_buyPanel->Small()->text(), QStringLiteral("1.2003"));

    TTickRecord tick;
    tick.SetSymbol("eurusd");
    tick.Bid = 1.3000;
    tick.Ask = 1.3003;
    tick.High = 1.31;
    tick.Low = 1.19;
    dlg->TickArrived(tick);
    dlg->BuildOrder(1);
    EXPECT_DOUBLE_EQ(dlg->Order().OpenPrice, 1.3003);
    EXPECT_EQ(dlg->m_buyPanel->Big()->text() + dlg->m_buyPanel->Small()->text(), QStringLiteral("1.3003"));
    EXPECT_EQ(dlg->m_highText->text(), QStringLiteral("1.3100"));
    EXPECT_EQ(dlg->m_lowText->text(), QStringLiteral("1.1900"));
}

TEST_F(MarketRules, WaitingPageHidesTheEntryPages)
{
    dlg->ShowPage(TfrmOrderNewDlgEx::pgWaiting);
    for (QWidget* w : {dlg->tbsMO, dlg->tbsPend, dlg->tbsOK, dlg->tbsFailed})
        EXPECT_FALSE(dlg->pcMain->isTabVisible(dlg->pcMain->indexOf(w)));
    EXPECT_EQ(dlg->pcMain->currentWidget(), dlg->tbsWaiting);
    // Neither a click on a price nor Escape acts while an order is out.
    Click(dlg->m_buyPanel);
    EXPECT_EQ(dlg->Page(), TfrmOrderNewDlgEx::pgWaiting);
    dlg->reject();
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(dlg->Page(), TfrmOrderNewDlgEx::pgWaiting);
    dlg->ShowPage(TfrmOrderNewDlgEx::pgPending);
    EXPECT_TRUE(dlg->pcMain->isTabVisible(dlg->pcMain->indexOf(dlg->tbsMO)));
    EXPECT_FALSE(dlg->pcMain->isTabVisible(dlg->pcMain->indexOf(dlg->tbsWaiting)));
    EXPECT_EQ(dlg->pcMain->currentWidget(), dlg->tbsPend);
}

class CloseRules : public ::testing::Test
{
protected:
    CloseRules()
    {
        s.AddProduct("EURUSD", 4, 0.0001, 1.2000, 1.2003, 20, 20, 20);
        s.AddBill(false, "P1", "EURUSD", 1, 1, 1.1900, 1.1800, 0);
        dlg = std::make_unique<TfrmOrderSellDlgEx>(*s.DM);
        EXPECT_TRUE(dlg->Fill("P1"));
        dlg->ShowPage(TfrmOrderSellDlgEx::pgUpdate);
    }
    TOfflineSession s;
    std::unique_ptr<TfrmOrderSellDlgEx> dlg;
};

TEST_F(CloseRules, FillShowsThePosition)
{
    EXPECT_TRUE(dlg->chbStop->isChecked());
    EXPECT_TRUE(dlg->edtStop->isEnabled());
    EXPECT_FALSE(dlg->chbLimit->isChecked());
    EXPECT_FALSE(dlg->edtLimit->isEnabled());
    EXPECT_DOUBLE_EQ(dlg->edtStop->value(), 1.1800);
    EXPECT_EQ(dlg->cmbBS->currentIndex(), 1);
    EXPECT_EQ(dlg->m_openPriceText2->text(), QStringLiteral("1.1900"));
    EXPECT_EQ(dlg->edtAmount->text(), QStringLiteral("100000"));
    // A buy closes at the bid, in the colours of a sell.
    EXPECT_DOUBLE_EQ(dlg->ShownClosePrice(), 1.2000);
    EXPECT_EQ(dlg->lblTickCaption->text(), QStringLiteral("1.2000"));
    EXPECT_EQ(dlg->m_closePanel->ColorFrom(), QColor(74, 185, 2));
    // Ticking the limit box proposes the nearest allowed price.
    dlg->chbLimit->setChecked(true);
    EXPECT_DOUBLE_EQ(dlg->edtLimit->value(), 1.2020);
}

TEST_F(CloseRules, StopBoundsAgainstTheClosingPrice)
{
    EXPECT_FALSE(dlg->CheckModify(1.1990, 0));
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_TRUE(dlg->CheckModify(1.1970, 0));
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStop));
    // The position's own stop is not checked again.
    EXPECT_TRUE(dlg->CheckModify(1.1800, 0));
    EXPECT_FALSE(dlg->CheckModify(0, 1.2010));
    EXPECT_TRUE(IsMarkedInvalid(dlg->edtLimit));
}

TEST_F(CloseRules, RefusalNamesTheBoundAndClearsWhenTheValueIsValid)
{
    // A buy's stop lies at least 20 points below the bid of 1.2000.
    EXPECT_FALSE(dlg->CheckModify(1.1990, 0));
    EXPECT_EQ(dlg->edtStop->toolTip(), QStringLiteral("止损须 ≤ 1.1980"));
    EXPECT_EQ(dlg->edtStopHint->text(), QStringLiteral("止损须 ≤ 1.1980"));
    dlg->edtStop->setValue(1.1980);
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_EQ(dlg->edtStopHint->text(), QStringLiteral("距离当前价格 0.0020"));
    // Read-only figures take no focus.
    for (QLineEdit* e :
         {dlg->edtAmount, dlg->m_billIdText, dlg->m_billIdText2, dlg->m_openPriceText2, dlg->m_openPriceText})
        EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);
}

TEST_F(CloseRules, UnchangedModifyClosesWithCancel)
{
    dlg->btnSubmit->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(CloseRules, UntickedLimitIsNeitherCheckedNorSent)
{
    dlg->chbLimit->setChecked(true);
    dlg->edtLimit->setValue(1.2001); // too close, but about to be unticked
    dlg->chbLimit->setChecked(false);
    dlg->edtStop->setValue(1.1970);
    // Not connected: the request fails and says so; it got past the checks.
    auto text = AnswerNextMessageBox();
    dlg->btnSubmit->click();
    EXPECT_FALSE(text->isEmpty());
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtLimit));
    EXPECT_FALSE(IsMarkedInvalid(dlg->edtStop));
    EXPECT_EQ(dlg->Page(), TfrmOrderSellDlgEx::pgUpdate);
}

TEST(PendingDialog, BoundsHintsAndSteps)
{
    TOfflineSession s;
    s.AddProduct("EURUSD", 4, 0.0001, 1.2100, 1.2103, 20, 30, 20);
    s.AddBill(true, "E1", "EURUSD", 1, 1, 1.2000);
    TCustBillItem& sell = s.AddBill(true, "E2", "EURUSD", 0, 2, 1.2200);
    sell.stype = "ES";

    TfrmTradePendDlg buy(*s.DM);
    ASSERT_TRUE(buy.Fill("E1"));
    EXPECT_EQ(buy.cmbBS2->currentIndex(), 2);
    EXPECT_EQ(buy.cmbType->currentText(), GbkQ(s.DM->Resources().GetText("", "PendingBill", "")));
    EXPECT_EQ(buy.edtStopHint->text(), QStringLiteral("<= 1.1980"));
    EXPECT_EQ(buy.edtLimitHint->text(), QStringLiteral(">= 1.2030"));
    EXPECT_EQ(buy.edtOpenPrice->text(), QStringLiteral("1.2000"));
    buy.edtStop2->setValue(1.1990);
    EXPECT_FALSE(buy.CheckPending());
    EXPECT_TRUE(IsMarkedInvalid(buy.edtStop2));
    EXPECT_EQ(buy.edtStop2->toolTip(), QStringLiteral("止损须 ≤ 1.1980"));
    // No stop at all is allowed: the red goes as the value changes.
    buy.edtStop2->setValue(0);
    EXPECT_FALSE(IsMarkedInvalid(buy.edtStop2));
    EXPECT_EQ(buy.edtStopHint->text(), QStringLiteral("<= 1.1980"));
    EXPECT_TRUE(buy.CheckPending());
    // Stepping away from 0 lands on the bound, in either direction.
    buy.edtStop2->stepBy(1);
    EXPECT_DOUBLE_EQ(buy.edtStop2->value(), 1.1980);
    buy.edtLimit2->stepBy(-1);
    EXPECT_DOUBLE_EQ(buy.edtLimit2->value(), 1.2030);
    buy.edtLimit2->stepBy(1);
    EXPECT_DOUBLE_EQ(buy.edtLimit2->value(), 1.2031);
    EXPECT_TRUE(buy.CheckPending());

    TfrmTradePendDlg sellDlg(*s.DM);
    ASSERT_TRUE(sellDlg.Fill("E2"));
    EXPECT_EQ(sellDlg.cmbBS2->currentIndex(), 1);
    EXPECT_EQ(sellDlg.edtStopHint->text(), QStringLiteral(">= 1.2220"));
    EXPECT_EQ(sellDlg.edtLimitHint->text(), QStringLiteral("<= 1.2170"));
    EXPECT_EQ(sellDlg.edtAmount->text(), QStringLiteral("200000"));

    TfrmTradePendDlg none(*s.DM);
    std::string id;
    std::string action;
    int qty = 0;
    double price = 0;
    try {
        none.ShowPendingBill("NOPE", id, action, qty, price);
        ADD_FAILURE() << "an unknown order opened";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not Found Bill");
    }
}
