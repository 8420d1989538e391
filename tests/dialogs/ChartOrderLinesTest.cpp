// Positions and pending orders as lines on the chart, against the practice server.
#include <cmath>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/frmExplorer.h"
#include "chart/ChartOrderLines.h"
#include "chart/ChartPopupMenu.h"
#include "chart/GP.h"
#include "chart/NxChartXMng.h"
#include "chart/OneClickPanel.h"
#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "session/PriceAlerts.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/frmOrderSellDlgEx.h"
#include "terminal/frmPriceAlertDlg.h"

namespace {

// Fixture for every test below: SetUp starts a live session against the practice server and shows
// a 1400x900 explorer window, and the helpers place orders, open the EURUSD chart and send mouse
// input, all sharing m_session and m_explorer.
class ChartOrderLines : public ::testing::Test
{
protected:
    // The session must start first, because the tick port written into the config comes from its
    // server; a failed start stops the test with the server's message.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_session.Start(error)) << error;
        // The practice server serves the chart history on its tick port.
        DM().Config().TickCenter_Host = "127.0.0.1";
        DM().Config().TickCenter_Port = m_session.Server().TickPort();
        m_explorer = std::make_unique<TfrmExplorer>(m_session.DM());
        m_explorer->resize(1400, 900);
        m_explorer->show();
    }
    // The window is destroyed here while the session still exists; the session member's destructor
    // then turns off the tick feed and stops the server.
    void TearDown() override { m_explorer.reset(); }

    TAppDM& DM() { return m_session.DM(); }

    // A buy of one lot with a stop 50 pips under the market; its number.
    std::string BuyWithStop()
    {
        // SetUp's successful Start already required EURUSD to be in the product list.
        const TProductItem& p = *DM().Products().ProductBySymbol("EURUSD");
        TCustBillItem order;
        // For Bid 1.10000 and Digit 5 the stop is RoundTo(1.09500, 5) = 1.09500; the last argument
        // is the take profit, left at 0, the position that the far take-profit test fills with a
        // price.
        TOrderTicket::BuildMarket(order, p, DM().Customer(), 1, 1.0, RoundTo(p.Bid - 0.0050, p.Digit), 0);
        std::string error;
        // An empty number means Submit returned 0 or the open-bill count never reached one; with a
        // single open bill, item 0 is the new position.
        if (DM().OrderDesk().Submit(order, error) == 0 || !m_session.WaitForBills(false, 1))
            return {};
        return DM().OpenBills().GetItem(0)->BillId;
    }

    // The EURUSD chart, its history loaded and its lines painted.
    TfrmStockChart* OpenChart()
    {
        // Returns nullptr when the active chart is not EURUSD or its history is not loaded within
        // 10 s.
        m_explorer->ShowSymbolChart("EURUSD");
        TfrmStockChart* f = m_explorer->ChartMng()->ActiveChart();
        if (!f || f->Symbol() != "EURUSD" || !WaitFor([&] { return f->Loaded(); }, 10000))
            return nullptr;
        // A paint now: the lines' places are those of the last picture.
        const TPanePainter& pane = f->Chart->Painter(0);
        // PriceY, YPrice and LineAt map through the last painted scale, so a render with a
        // non-empty price range (ScaleMax above ScaleMin) must have happened first.
        if (!WaitFor([&] { return f->Chart->RenderChart() && pane.ScaleMax > pane.ScaleMin; }, 3000))
            return nullptr;
        return f;
    }

    // Gives -1 when the bill is not found, which no real stop can equal.
    static double StopOf(TCustBills& bills, const std::string& id)
    {
        TCustBillItem* b = nullptr;
        return bills.FindBill(id, b) ? b->Stop : -1;
    }

    // Press on the line at y, move to toY, release: the drag a user makes.
    static void Drag(TGP* chart, int x, int y, int toY)
    {
        // Every event names LeftButton as its button, while the buttons held are empty on the
        // release, as for a real release.
        const auto send = [&](QEvent::Type type, int atY, Qt::MouseButtons buttons) {
            const QPointF pos(x, atY);
            QMouseEvent e(type, pos, chart->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(chart, &e);
        };
        // A midway move before the final one, so the line is dragged in steps rather than jumping
        // straight to the drop.
        send(QEvent::MouseButtonPress, y, Qt::LeftButton);
        send(QEvent::MouseMove, (y + toY) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, toY, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, toY, Qt::NoButton);
    }

    static void RightClick(TGP* chart, QPoint at)
    {
        // A context-menu event with reason Mouse goes straight to the chart's menu handler; a menu
        // it opens modally blocks inside sendEvent, which is why PickFromPopup must be armed
        // first.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
        QApplication::sendEvent(chart, &e);
    }

    // Once the popup that the next right click opens is up: its captions into
    // captions, then it closes and the item captioned item (empty: the first) runs.
    static void PickFromPopup(QStringList& captions, const QString& item)
    {
        // The 50 ms timer fires inside the popup's event loop while RightClick is still running,
        // so captions, held by reference, is still alive; if no popup is active by then, nothing
        // is recorded or triggered.
        QTimer::singleShot(50, [&captions, item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            // Every action goes into captions, separators included, and the first whose text
            // matches item is chosen.
            for (QAction* a : menu->actions()) {
                captions.append(a->text());
                if (!chosen && (item.isEmpty() || a->text() == item))
                    chosen = a;
            }
            // The popup closes before the action runs, so a modal dialog that the action opens
            // does not sit under an open menu.
            menu->close();
            if (chosen)
                chosen->trigger();
        });
    }

    TLiveSession m_session;
    std::unique_ptr<TfrmExplorer> m_explorer;
};

} // namespace

// A stop dragged up is confirmed by a question naming the bill, reaches the server, and the grid
// and the line both show the new value.
TEST_F(ChartOrderLines, DraggedStopIsConfirmedSentAndShownAfterThePush)
{
    const std::string id = BuyWithStop();
    ASSERT_FALSE(id.empty());
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TChartOrderLines& lines = f->OrderLines();
    ASSERT_EQ(lines.Orders().size(), 1u);
    EXPECT_EQ(lines.Orders()[0].BillId, id);
    const double stop = StopOf(DM().OpenBills(), id);
    // 100 px into the plot keeps the pointer off the price axis.
    const int x = f->Chart->Painter(0).PlotLeft + 100;
    const int y = lines.PriceY(stop);
    int index = -1;
    TOrderLineKind kind = TOrderLineKind::olEntry;
    // On a miss, the message prints y, the scale and the stop, so the mapping can be checked by
    // hand.
    ASSERT_TRUE(lines.LineAt(x, y, index, kind))
        << y << " " << f->Chart->Painter(0).ScaleMin << " " << f->Chart->Painter(0).ScaleMax << " " << stop;
    EXPECT_EQ(kind, TOrderLineKind::olStop);

    // 15 pips up: still far enough under the market.
    const int toY = lines.PriceY(stop + 0.0015);
    const double expected = lines.YPrice(toY);
    ASSERT_GT(expected, stop);
    // Armed before the drag, because the question is modal and comes up during the release.
    auto question = AnswerNextMessageBox(true);
    Drag(f->Chart, x, y, toY);
    EXPECT_TRUE(question->contains(QStringLiteral("止损"))) << question->toStdString();
    EXPECT_TRUE(question->contains(QString::fromStdString(id)));
    EXPECT_FALSE(lines.Dragging());
    // Exact equality: the stop sent must be exactly the value YPrice gave for the drop pixel.
    ASSERT_TRUE(WaitFor([&] { return StopOf(DM().OpenBills(), id) == expected; }, 5000))
        << StopOf(DM().OpenBills(), id) << " " << expected;
    // The grid shows the pushed stop; the line follows it.
    TNxOrderGridS* grid = m_explorer->OrderGrid();
    QString cell;
    EXPECT_TRUE(WaitFor(
        [&] {
            for (int r = 0; r < grid->DataRowCount(); ++r)
                if (grid->GetDataCell(0, r).contains(QString::fromStdString(id)))
                    cell = grid->GetDataCell(6, r);
            return std::abs(cell.toDouble() - expected) < 1e-9;
        },
        3000))
        << cell.toStdString();
    EXPECT_TRUE(WaitFor([&] { return lines.Orders().size() == 1 && lines.Orders()[0].Stop == expected; }, 3000));
}

// A stop moved onto the market is refused by the dialog's own check, nothing is sent, and the line
// returns to its old price.
TEST_F(ChartOrderLines, StopTooCloseIsRefusedByTheDialogsCheckAndSnapsBack)
{
    const std::string id = BuyWithStop();
    ASSERT_FALSE(id.empty());
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TChartOrderLines& lines = f->OrderLines();
    const double stop = StopOf(DM().OpenBills(), id);
    const int x = f->Chart->Painter(0).PlotLeft + 100;
    // Onto the bid itself: no stop distance at all.
    const TProductItem& p = *DM().Products().ProductBySymbol("EURUSD");
    // The refusal has no Yes button, so the answerer falls back to Ok.
    auto reason = AnswerNextMessageBox(true);
    // Bid + 0.0002 is above the bid, a stop with no distance at all for a buy.
    Drag(f->Chart, x, lines.PriceY(stop), lines.PriceY(p.Bid + 0.0002));
    // The dialog's text, not a question and not the server's refusal: nothing was sent.
    EXPECT_TRUE(reason->startsWith(QStringLiteral("止损须 ≤ "))) << reason->toStdString();
    EXPECT_FALSE(lines.Dragging());
    // A server round trip first, so a change sent by mistake would have arrived before the stop is
    // compared.
    ASSERT_TRUE(m_session.Settle());
    EXPECT_EQ(StopOf(DM().OpenBills(), id), stop);
    // A repaint puts the lines back at their stored prices, so LineAt finds the stop line at its
    // old y again.
    f->Chart->RenderChart();
    ASSERT_EQ(lines.Orders().size(), 1u);
    EXPECT_EQ(lines.Orders()[0].Stop, stop);
    int index = -1;
    TOrderLineKind kind = TOrderLineKind::olEntry;
    EXPECT_TRUE(lines.LineAt(x, lines.PriceY(stop), index, kind));
    EXPECT_EQ(kind, TOrderLineKind::olStop);
}

// A take profit far from the market does not squash the bars into a line: the
// scale stays with the bars and the near stop, and the far line is named at the top.
TEST_F(ChartOrderLines, FarTakeProfitLeavesTheScaleToTheBarsAndIsNamedAtTheEdge)
{
    // Opens a buy with a near stop and a far take profit, then checks the chart's price range and
    // the colour of the price tag drawn at the top of the axis.
    const TProductItem& p = *DM().Products().ProductBySymbol("EURUSD");
    const double stop = RoundTo(p.Bid - 0.0050, p.Digit);
    // With Ask 1.10010 the take profit is 1.50010, 4000 pips away.
    const double limit = RoundTo(p.Ask + 0.4000, p.Digit);
    TCustBillItem order;
    TOrderTicket::BuildMarket(order, p, DM().Customer(), 1, 1.0, stop, limit);
    std::string error;
    ASSERT_NE(DM().OrderDesk().Submit(order, error), 0) << error;
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    const TPanePainter& pane = f->Chart->Painter(0);
    // A maximum more than 0.2 below the take profit shows the far line did not stretch the scale.
    EXPECT_LT(pane.ScaleMax, limit - 0.2);
    EXPECT_LE(pane.ScaleMin, stop + 1e-6); // the scale is single precision
    // The take profit's price tag sits at the top of the axis, in the take-profit colour.
    const QImage picture = f->Chart->grab().toImage();
    // Samples a pixel 3 px in from the axis's right edge and 7 px below the plot top, where the
    // clamped tag sits; the picture is also saved to the build folder for inspection.
    const QColor tag = picture.pixelColor(pane.PlotRight + TGP::kAxisWidth - 3, pane.PlotTop + 7);
    EXPECT_EQ(tag, QColor(40, 190, 60)) << tag.name().toStdString();
    picture.save(QString::fromLatin1(ORVO_BUILD_DIR "/chart-far-take-profit.png"));
}

// A position and a pending order both get lines, the pending one is found by LineAt, and the menu
// switch hides every line.
TEST_F(ChartOrderLines, PendingLinesTheMenuSwitchAndAPicture)
{
    ASSERT_FALSE(BuyWithStop().empty());
    const TProductItem& p = *DM().Products().ProductBySymbol("EURUSD");
    TCustBillItem pending;
    // Side 0 with 2 lots, at Bid + 0.0040, plus two more prices 0.0080 above and 0.0030 below the
    // bid.
    TOrderTicket::BuildPending(pending, p, DM().Customer(), 0, 2.0, RoundTo(p.Bid + 0.0040, p.Digit),
                               RoundTo(p.Bid + 0.0080, p.Digit), RoundTo(p.Bid - 0.0030, p.Digit));
    std::string error;
    ASSERT_NE(DM().OrderDesk().Submit(pending, error), 0) << error;
    ASSERT_TRUE(m_session.WaitForBills(true, 1));
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TChartOrderLines& lines = f->OrderLines();
    // The position comes first and the pending order second, hence index 1.
    ASSERT_EQ(lines.Orders().size(), 2u);
    const TChartOrder& order = lines.Orders()[1];
    EXPECT_TRUE(order.Pending);
    EXPECT_EQ(order.Side, 0);
    EXPECT_DOUBLE_EQ(order.Lots, 2.0);
    const int x = f->Chart->Painter(0).PlotLeft + 100;
    int index = -1;
    TOrderLineKind kind = TOrderLineKind::olEntry;
    ASSERT_TRUE(lines.LineAt(x, lines.PriceY(order.Price), index, kind));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(kind, TOrderLineKind::olPending);
    // The picture shows the one-click panel too (its statement accepted beforehand).
    TClientConfig::SetConfirmWanted(DM().Customer().CustId, "OneClickRisk", false);
    f->Menu()->OneClickItem()->trigger();
    ASSERT_TRUE(f->OneClick().isVisible());
    ASSERT_TRUE(f->Chart->RenderChart());
    f->Chart->grab().save(QString::fromLatin1(ORVO_BUILD_DIR "/chart-order-lines.png"));

    // The menu's switch hides them: nothing is painted or grabbed.
    QAction* item = f->Menu()->OrderLinesItem();
    ASSERT_TRUE(item->isChecked());
    // A copy, so the comparison is not made against an image that the next render overwrites.
    const QImage before = f->Chart->Image().copy();
    item->trigger();
    EXPECT_FALSE(lines.Shown());
    ASSERT_TRUE(f->Chart->RenderChart());
    EXPECT_NE(f->Chart->Image(), before);
    // With the lines hidden, LineAt finds nothing at the pending order's y.
    EXPECT_FALSE(lines.LineAt(x, lines.PriceY(order.Price), index, kind));
    // Switched back on, so the lines are shown again at the end of the test.
    item->trigger();
    EXPECT_TRUE(lines.Shown());
}

// The one-click panel sends one market order per click, including a double click, and sends
// nothing while it is hidden or its risk statement is declined.
TEST_F(ChartOrderLines, OneClickSendsOneOrderPerClickAndNothingWhenOff)
{
    // Forces the risk statement to be asked when the panel is switched on.
    ASSERT_TRUE(TClientConfig::SetConfirmWanted(DM().Customer().CustId, "OneClickRisk", true));
    ASSERT_TRUE(TClientConfig::ConfirmWanted(DM().Customer().CustId, "OneClickRisk"));
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TOneClickPanel& panel = f->OneClick();
    QAction* item = f->Menu()->OneClickItem();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(panel.isVisible());
    // Off: a click reaches the hidden button and sends nothing.
    Click(panel.BuyButton());
    ASSERT_TRUE(m_session.Settle());
    EXPECT_EQ(DM().OpenBills().Count(), 0);

    // Declining the statement leaves it off.
    auto declined = AnswerNextMessageBox(false);
    // The statement is answered No and must contain the risk wording.
    item->trigger();
    ASSERT_TRUE(declined->contains(QStringLiteral("风险"))) << declined->toStdString();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(panel.isVisible());

    auto accepted = AnswerNextMessageBox(true);
    item->trigger();
    EXPECT_FALSE(accepted->isEmpty());
    ASSERT_TRUE(item->isChecked());
    ASSERT_TRUE(panel.isVisible());
    // The order dialog's list.
    QComboBox* qty = panel.QuantityBox();
    ASSERT_GT(qty->count(), 1);
    // If "2.0" is not in the list, findText gives -1 and the next assertion stops the test.
    qty->setCurrentIndex(qty->findText(QStringLiteral("2.0")));
    ASSERT_GE(qty->currentIndex(), 0);

    Click(panel.BuyButton());
    ASSERT_TRUE(m_session.WaitForBills(false, 1));
    ASSERT_TRUE(WaitFor([&] { return panel.ResultLabel()->text().startsWith(QStringLiteral("市价订单 #")); }, 5000))
        << panel.ResultLabel()->text().toStdString();
    EXPECT_TRUE(panel.ResultLabel()->isVisible());
    // itype 1 is a buy and 0 a sell.
    EXPECT_EQ(DM().OpenBills().GetItem(0)->itype, 1);
    EXPECT_DOUBLE_EQ(DM().Products().LotsOfAmount("EURUSD", DM().OpenBills().GetItem(0)->Amount), 2.0);

    // A double click is one click.
    DoubleClick(panel.SellButton());
    ASSERT_TRUE(m_session.WaitForBills(false, 2));
    ASSERT_TRUE(m_session.Settle());
    EXPECT_EQ(DM().OpenBills().Count(), 2);
    EXPECT_EQ(DM().OpenBills().GetItem(1)->itype, 0);

    // Accepted once for the account: off and on again asks nothing.
    item->trigger();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(TClientConfig::ConfirmWanted(DM().Customer().CustId, "OneClickRisk"));
    item->trigger();
    EXPECT_TRUE(panel.isVisible());
}

// A right click on a position's line offers exactly two captions, and the chosen one opens the
// order dialog on its close page.
TEST_F(ChartOrderLines, LineMenuOpensTheCloseDialogOfItsPosition)
{
    const std::string id = BuyWithStop();
    ASSERT_FALSE(id.empty());
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TChartOrderLines& lines = f->OrderLines();
    // At the y of the position's open price.
    const QPoint at(f->Chart->Painter(0).PlotLeft + 100, lines.PriceY(lines.Orders()[0].Price));
    QStringList captions;
    bool shown = false;
    // The first function opens the dialog, the second inspects it once it is up; shown proves it
    // appeared.
    RunModal<TfrmOrderSellDlgEx>(
        [&] {
            PickFromPopup(captions, QStringLiteral("平仓"));
            RightClick(f->Chart, at);
        },
        [&](TfrmOrderSellDlgEx& d) {
            shown = true;
            EXPECT_EQ(d.Page(), TfrmOrderSellDlgEx::pgClose);
        });
    EXPECT_EQ(captions, (QStringList{QStringLiteral("平仓"), QStringLiteral("修改止损/止盈")}));
    EXPECT_TRUE(shown);
}

// A right click on the price axis offers an alert at the price under the pointer and works with
// the order lines hidden.
TEST_F(ChartOrderLines, PriceAxisMenuSetsAnAlertAtThePriceUnderThePointer)
{
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TChartOrderLines& lines = f->OrderLines();
    // The menu works with the order lines hidden too.
    lines.SetShown(false);
    const TPanePainter& pane = f->Chart->Painter(0);
    // Mid-plot, where YPrice gives a price inside the scale.
    const int y = (pane.PlotTop + pane.PlotBottom) / 2;
    const double price = lines.YPrice(y);
    ASSERT_GT(price, 0);
    QStringList captions;
    double level = 0;
    QString symbol;
    RunModal<TfrmPriceAlertDlg>(
        [&] {
            PickFromPopup(captions, QString());
            // Half the axis width to the right of the plot: inside the axis strip.
            RightClick(f->Chart, QPoint(pane.PlotRight + TGP::kAxisWidth / 2, y));
        },
        [&](TfrmPriceAlertDlg& dlg) {
            symbol = dlg.cbSymbol->currentData().toString();
            level = dlg.edLevel->value();
            dlg.accept();
        });
    ASSERT_EQ(captions.size(), 1);
    // The caption shows the price formatted to the product's digits.
    EXPECT_TRUE(captions[0].contains(QString::number(price, 'f', DM().Products().ProductBySymbol("EURUSD")->Digit)))
        << captions[0].toStdString();
    EXPECT_EQ(symbol, QStringLiteral("EURUSD"));
    EXPECT_NEAR(level, price, 1e-9);
    ASSERT_EQ(m_explorer->PriceAlerts().Count(), 1);
    EXPECT_NEAR(m_explorer->PriceAlerts().At(0).Level, price, 1e-9);

    // Inside the plot the chart's own menu comes up, not the axis menu.
    RightClick(f->Chart, QPoint(pane.PlotLeft + 50, y));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("ChartPopupMenu"));
    menu->close();
}

// A change the server refuses shows the server's text and leaves no line once the position is
// gone.
TEST_F(ChartOrderLines, ChangeRefusedByTheServerShowsItsTextAndSnapsBack)
{
    const std::string id = BuyWithStop();
    ASSERT_FALSE(id.empty());
    TfrmStockChart* f = OpenChart();
    ASSERT_NE(f, nullptr);
    TChartOrderLines& lines = f->OrderLines();
    const double stop = StopOf(DM().OpenBills(), id);
    const int x = f->Chart->Painter(0).PlotLeft + 100;
    // While the question is open the position is closed: the change reaches the
    // server for a bill it no longer has.
    QStringList texts;
    // Polls every 5 ms. The first box, the question, is met by closing the position on the server
    // and waiting for no open bills before answering Yes; the second, the refusal, stops the timer
    // and is answered Ok.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts.append(box->text());
        if (texts.size() == 1) {
            TCustBillItem position = *DM().OpenBills().GetItem(0);
            TCustBillItem close;
            TOrderTicket::BuildClose(close, position, DM().Customer(), 1.0);
            std::string error;
            EXPECT_NE(DM().OrderDesk().Close(close, error), 0) << error;
            EXPECT_TRUE(m_session.WaitForBills(false, 0));
            box->button(QMessageBox::Yes)->click();
        } else {
            timer->stop();
            timer->deleteLater();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer->start();
    Drag(f->Chart, x, lines.PriceY(stop), lines.PriceY(stop + 0.0010));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QString::fromStdString(id)));
    EXPECT_FALSE(texts[1].isEmpty());
    // The second text must not be the dialog's own distance check, so it came from the server.
    EXPECT_FALSE(texts[1].startsWith(QStringLiteral("止损须")));
    EXPECT_FALSE(lines.Dragging());
    ASSERT_TRUE(f->Chart->RenderChart());
    // After a repaint there are no lines, since the only position is closed.
    EXPECT_TRUE(lines.Orders().empty());
}
