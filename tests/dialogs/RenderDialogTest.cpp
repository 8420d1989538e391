// Renders every page of the order dialogs to PNG files in the build folder, for
// anyone to look at.
#include <set>
#include <string>

#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "records/CustBills.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "terminal/frmOrderNewDlgEx.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmTradePendDlg.h"

namespace {

// Saves the dialog as it looks and checks that it drew something.
void Render(QDialog& dlg, const std::string& name)
{
    // The dialog is grown to at least 460 by 360, so a page with a small size hint still gives an
    // image with enough area to check and look at.
    dlg.resize(dlg.sizeHint().expandedTo(QSize(460, 360)));
    const QImage image = dlg.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name;
    // Pixels are sampled every fourth row and column and their distinct colours collected, which
    // is enough to tell a drawn page from a blank one.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    // Eight or fewer distinct colours means the grab held little more than a background, so the
    // page counts as empty.
    EXPECT_GT(colours.size(), 8u) << name << " looks empty";
    // Each image is named after its page and written to OutputDir, so a later run replaces the
    // file of the same name.
    const std::string file = OutputDir() + "/" + name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(file))) << file;
}

// Builds an order answer for TradeAnswer: a done answer gets kStatusDone and code 0, any other
// gets status 5002 and code 30008, the failure code whose text EveryPage expects.
TOrderResult Answer(const char* billId, double price, bool done)
{
    TOrderResult r;
    r.SetBillId(billId);
    r.Price = price;
    r.Status = done ? TOrderResult::kStatusDone : 5002;
    r.Code = done ? 0 : 30008;
    return r;
}

} // namespace

TEST(RenderDialogs, EveryPage)
{
    // One offline session gives all three dialogs the same product and two bills, so each dialog
    // renders from the same data.
    TOfflineSession s;
    s.AddProduct("XAUUSD", 2, 0.01, 2030.15, 2030.65, 50, 50, 50, 100);
    s.AddBill(false, "MA0001", "XAUUSD", 1, 3, 2025.40, 2010.00, 0);
    s.AddBill(true, "MA0002", "XAUUSD", 0, 2, 2040.00, 0, 2031.00);

    {
        TfrmOrderNewDlgEx dlg(*s.DM);
        dlg.SetProduct("XAUUSD");
        // Each page is rendered in turn by switching pages on the same dialog instance rather than
        // building a new dialog per page.
        dlg.ShowPage(TfrmOrderNewDlgEx::pgMarket);
        Render(dlg, "order_market");
        dlg.ShowPage(TfrmOrderNewDlgEx::pgPending);
        Render(dlg, "order_pending");
        dlg.ShowPage(TfrmOrderNewDlgEx::pgWaiting);
        Render(dlg, "order_waiting");
        dlg.ShowPage(TfrmOrderNewDlgEx::pgMarket);
        // An order is built on the market page first, so the done answer that follows moves the
        // dialog to the OK page.
        dlg.BuildOrder(1);
        dlg.TradeAnswer(Answer("MA0003", 2030.65, true));
        EXPECT_EQ(dlg.Page(), TfrmOrderNewDlgEx::pgOK);
        Render(dlg, "order_ok");
        // A failing answer sent after the success switches the dialog to its failure text, and the
        // test expects the text for code 30008.
        dlg.TradeAnswer(Answer("", 0, false));
        EXPECT_EQ(dlg.m_failureText->text(), QStringLiteral("交易保证金不足，交易失败."));
        Render(dlg, "order_failed");
    }
    {
        TfrmOrderSellDlgEx dlg(*s.DM);
        // Fill must find bill MA0001 in the session; without it the close and modify pages would
        // have nothing to show.
        ASSERT_TRUE(dlg.Fill("MA0001"));
        dlg.ShowPage(TfrmOrderSellDlgEx::pgClose);
        Render(dlg, "close_close");
        dlg.ShowPage(TfrmOrderSellDlgEx::pgUpdate);
        Render(dlg, "close_modify");
        // A stop above the bid of a buy: the edit turns red and the hint says the bound.
        dlg.edtStop->setValue(2030.00);
        // CheckModify is expected to refuse this stop and leave the refused state on screen for
        // the next render.
        EXPECT_FALSE(dlg.CheckModify(2030.00, 0));
        Render(dlg, "close_modify_refused");
        dlg.ShowPage(TfrmOrderSellDlgEx::pgOK);
        Render(dlg, "close_ok");
    }
    {
        TfrmTradePendDlg dlg(*s.DM);
        // The pending-order dialog is filled from the second bill, the one added with the first
        // argument true.
        ASSERT_TRUE(dlg.Fill("MA0002"));
        Render(dlg, "pending_order");
    }
}

// Checks that a code with no text of its own falls back to the dialog's default unknown-error
// text.
TEST(RenderDialogs, UnknownAnswerCodeHasTheDefaultText)
{
    TOfflineSession s;
    s.AddProduct("EURUSD", 4, 0.0001, 1.2, 1.2003, 10, 10, 10);
    TfrmOrderNewDlgEx dlg(*s.DM);
    dlg.SetProduct("EURUSD");
    TOrderResult r = Answer("", 0, false);
    // Only the code changes from the failing answer; 12345 is chosen as a code the dialog has no
    // text for.
    r.Code = 12345;
    dlg.TradeAnswer(r);
    EXPECT_EQ(dlg.m_failureText->text(), QStringLiteral("交易发生未知错误."));
}
