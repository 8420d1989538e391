// The order dialogs as the main window opens them, against the practice server.
#include <memory>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/frmExplorer.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "records/CustBills.h"
#include "records/Products.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/NxPendOrderGridS.h"
#include "terminal/NxRateGrid.h"
#include "terminal/OrderPricePanel.h"
#include "terminal/frmOrderNewDlgEx.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmTradePendDlg.h"

namespace {

class ExplorerDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal assert in SetUp makes gtest skip the test body, so no test runs without a
        // logged-in session and a window.
        ASSERT_TRUE(m_session.Start(error)) << error;
        // Built only after Start succeeded, because DM() dereferences the session's data module.
        m_explorer = std::make_unique<TfrmExplorer>(m_session.DM());
    }
    // Drops the window while the session is still up; the session itself goes when the fixture is
    // destroyed.
    void TearDown() override { m_explorer.reset(); }

    TAppDM& DM() { return m_session.DM(); }
    TfrmExplorer& Explorer() { return *m_explorer; }

    // The grid row showing a bill, -1 when none does.
    static int RowOf(TNxColGrid* grid, const std::string& billId)
    {
        for (int r = 0; r < grid->DataRowCount(); ++r)
            if (grid->GetDataCell(0, r).contains(QString::fromStdString(billId)))
                return r;
        return -1;
    }

    // A market buy through the order command; its number.
    std::string BuyThroughTheWindow(const char* lots)
    {
        // The count before the order lets the wait below know when the new position has arrived,
        // e.g. 0 before means waiting for 1.
        const int before = DM().OpenBills().Count();
        RunModal<TfrmOrderNewDlgEx>([&] { Explorer().OpenOrderDialog("EURUSD", TTradeType::ttAll); },
                                    [&](TfrmOrderNewDlgEx& d) {
                                        // The lot size is picked by its text; a text the box lacks
                                        // gives index -1, which clears the selection.
                                        d.cmbQty->setCurrentIndex(d.cmbQty->findText(QString::fromLatin1(lots)));
                                        Click(d.m_buyPanel);
                                        // An assert inside the lambda only leaves the lambda, so
                                        // OK is not clicked; the failure page's text goes into the
                                        // message.
                                        ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000))
                                            << d.m_failureText->text().toStdString();
                                        d.btnOK->click();
                                    });
        // An empty number tells the caller that no position arrived; every caller asserts it is
        // not empty.
        if (!m_session.WaitForBills(false, before + 1))
            return {};
        // Takes the last bill in the list as the one just opened.
        return DM().OpenBills().GetItem(DM().OpenBills().Count() - 1)->BillId;
    }

    TLiveSession m_session;
    std::unique_ptr<TfrmExplorer> m_explorer;
};

} // namespace

// Buys with stop and limit each 0.0100 away through the main window's order command, then checks
// the result text and the position grid.
TEST_F(ExplorerDialogs, MarketBuyAppearsInThePositionGrid)
{
    ASSERT_TRUE(Explorer().actTrade_New->isEnabled());
    QString text;
    RunModal<TfrmOrderNewDlgEx>([&] { Explorer().OpenOrderDialog("EURUSD", TTradeType::ttBuy); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    d.chbStop->setChecked(true);
                                    d.edtStop->setValue(0.0100);
                                    d.chbLimit->setChecked(true);
                                    d.edtLimit->setValue(0.0100);
                                    Click(d.m_buyPanel);
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000))
                                        << d.m_failureText->text().toStdString();
                                    text = d.m_okText->text();
                                    d.btnOK->click();
                                });
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    // With exactly one open position after the wait, item 0 is the order just placed.
    const std::string id = DM().OpenBills().GetItem(0)->BillId;
    // The result page must start with the market-order line carrying the server's bill number and
    // the 1.00-lot buy.
    EXPECT_TRUE(text.startsWith(QStringLiteral("市价订单 #%1 \n买入 1.00 ").arg(QString::fromStdString(id))));
    EXPECT_TRUE(WaitFor([&] { return RowOf(Explorer().OrderGrid(), id) >= 0; }, 3000));
}

// Opens 3 lots, then closes 1 from the close dialog that double-clicking the grid row opens,
// leaving 2 open and the row still shown.
TEST_F(ExplorerDialogs, PartialCloseFromThePositionGrid)
{
    const std::string id = BuyThroughTheWindow("3.0");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitFor([&] { return RowOf(Explorer().OrderGrid(), id) >= 0; }, 3000));
    bool shown = false;
    RunModal<TfrmOrderSellDlgEx>(
        [&] { Explorer().OrderGrid()->DataCellDblClick(RowOf(Explorer().OrderGrid(), id), 1); },
        [&](TfrmOrderSellDlgEx& d) {
            shown = true;
            EXPECT_EQ(d.Page(), TfrmOrderSellDlgEx::pgClose);
            d.cmbQty->setCurrentIndex(d.cmbQty->findText(QStringLiteral("1.0")));
            Click(d.m_closePanel);
            ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderSellDlgEx::pgOK; }, 5000))
                << d.m_failureText->text().toStdString();
            d.btnOK->click();
        });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(WaitFor(
        [&] {
            TCustBillItem* b = nullptr;
            // The remaining size is Qty minus CloseQty, so 3 bought and 1 closed gives 2.
            return DM().OpenBills().FindBill(id, b) && b->Qty - b->CloseQty == 2;
        },
        5000));
    EXPECT_GE(RowOf(Explorer().OrderGrid(), id), 0);
}

// Double-clicking column 6, the stop column, opens the modify page; submitting it unchanged closes
// the dialog as rejected.
TEST_F(ExplorerDialogs, ModifyWithoutChangesFromTheStopColumn)
{
    const std::string id = BuyThroughTheWindow("1.0");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitFor([&] { return RowOf(Explorer().OrderGrid(), id) >= 0; }, 3000));
    bool shown = false;
    RunModal<TfrmOrderSellDlgEx>(
        [&] { Explorer().OrderGrid()->DataCellDblClick(RowOf(Explorer().OrderGrid(), id), 6); },
        [&](TfrmOrderSellDlgEx& d) {
            shown = true;
            EXPECT_EQ(d.Page(), TfrmOrderSellDlgEx::pgUpdate);
            d.btnSubmit->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(d.result(), QDialog::Rejected);
        });
    EXPECT_TRUE(shown);
}

TEST_F(ExplorerDialogs, PendingOrderThroughThePendingCommandAndGrid)
{
    RunModal<TfrmOrderNewDlgEx>([&] { Explorer().OpenPendingOrder("EURUSD"); },
                                [&](TfrmOrderNewDlgEx& d) {
                                    EXPECT_EQ(d.Page(), TfrmOrderNewDlgEx::pgPending);
                                    d.rbBuy->click();
                                    // A buy 0.0100 above the shown ask, rounded to 4 places, is
                                    // placed as an entry stop, hence type "ES" below.
                                    d.edtStopLimit->setValue(RoundTo(d.ShownAsk() + 0.0100, 4));
                                    d.btnSubmit->click();
                                    ASSERT_TRUE(WaitFor([&] { return d.Page() == TfrmOrderNewDlgEx::pgOK; }, 5000))
                                        << d.m_failureText->text().toStdString();
                                    d.btnOK->click();
                                });
    ASSERT_TRUE(m_session.WaitForBills(true, 1));
    const std::string id = DM().PendingBills().GetItem(0)->BillId;
    EXPECT_EQ(DM().PendingBills().GetItem(0)->stype, "ES");
    ASSERT_TRUE(WaitFor([&] { return RowOf(Explorer().PendOrderGrid(), id) >= 0; }, 3000));

    // Deleted behind the dialog's back: the server's text, and the dialog stays.
    RunModal<TfrmTradePendDlg>(
        [&] { Explorer().PendOrderGrid()->DataCellDblClick(RowOf(Explorer().PendOrderGrid(), id), 1); },
        [&](TfrmTradePendDlg& d) {
            std::string error;
            // Cancels a copy of the dialog's order straight through the trading link, as another
            // client would, while the dialog still shows it.
            TCustBillItem copy = d.Bill();
            ASSERT_TRUE(DM().Trading().CancelPendingOrder(copy, error)) << error;
            ASSERT_TRUE(m_session.WaitForBills(true, 0));
            // Set before the click because the boxes are modal: the first asks for confirmation,
            // the second carries the server's refusal.
            auto boxes = AnswerMessageBoxes(2);
            d.btnDelete->click();
            ASSERT_EQ(boxes->size(), 2);
            EXPECT_TRUE(boxes->at(0).startsWith(QStringLiteral("确定删除这个挂单吗?"))) << boxes->at(0).toStdString();
            EXPECT_EQ(boxes->at(1), QStringLiteral("无效的订单号，订单已经被取消或生效."));
            // After the refusal the dialog stays open and is closed with Cancel.
            EXPECT_TRUE(d.isVisible());
            d.btnCancel->click();
        });
    // An order the list no longer has opens nothing.
    Explorer().OpenPendingDialog(id);
    // OpenPendingDialog for a number the list no longer holds leaves no modal window up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
