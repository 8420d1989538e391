/*
 * Tests the terminal's Qt grids: the quote grid, the open-position, pending-order and history
 * grids, and the account grid. Each fixture builds products, bills or a customer in memory and
 * hands them over by pointer through SetProducts, SetBills, SetHistory or SetCustomer. The tests
 * then read cell text with GetDataCell(column, row), catch the grids' std::function events in
 * vectors, and check painted colours by grabbing the widget into an image. Note the argument
 * order: GetDataCell takes the column first, while DataCellDblClick takes the row first.
 */
#include <string>
#include <tuple>
#include <vector>

#include <QHeaderView>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include "TerminalTestSupport.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SysResources.h"
#include "records/TickRecord.h"
#include "terminal/NxAccountInfoGrid.h"
#include "terminal/NxHistOrderGrid.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/NxPendOrderGridS.h"
#include "terminal/NxRateGrid.h"

namespace {

// Fills only the fields the grids read in these tests. Direction 1 counts as up, -1 as down and 0
// as no move, as the flicker and colour tests below show.
TTickRecord Tick(const char* symbol, double bid, double ask, int8_t direction)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask;
    t.Direction = direction;
    return t;
}

// Products are added in the order EURUSD, USDX, XAUUSD, GBPUSD, so data rows 0 to 3 follow it. The
// last two get an extra argument that the tests call state 0 and state 2.
class QuoteGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object must exist before any widget is built.
        TestApp();
        AddProduct(products, "EURUSD", "欧元美元", 5);
        AddProduct(products, "USDX", "美元指数", 2);
        AddProduct(products, "XAUUSD", "黄金", 2, 0);
        AddProduct(products, "GBPUSD", "英镑美元", 5, 2);
        // Look, resources and the selection callback are set before SetProducts because
        // SetProducts selects the first row and raises OnSymbolSelected. A callback set later
        // would miss it, and the first test expects {"EURUSD"}.
        grid.ApplyDefaultLook();
        grid.Resources = &resources;
        grid.OnSymbolSelected = [this](QObject*, const std::string& s) { selected.push_back(s); };
        grid.SetProducts(&products);
        grid.LoadTitles();
    }

    TTestAppScope app;
    TProducts products;
    TSYSResources resources;
    // Declared after products and resources, so it is destroyed before the objects it points to.
    TNxRateGrid grid{nullptr};
    std::vector<std::string> selected;
};

TEST_F(QuoteGridTest, LoadsRowsTitlesAndSelectsTheFirstProduct)
{
    // Four products give four data rows, and the product's display name fills column 1 of row 0.
    EXPECT_EQ(grid.DataRowCount(), 4);
    EXPECT_EQ(grid.GetDataCell(1, 0), QStringLiteral("欧元美元"));
    EXPECT_EQ(grid.ColumnTitle(2), QStringLiteral("卖价"));
    EXPECT_EQ(grid.ColumnTitle(4), QStringLiteral("图表"));
    EXPECT_EQ(selected, std::vector<std::string>{"EURUSD"});
    EXPECT_EQ(grid.SelectedSymbol(), "EURUSD");
    EXPECT_TRUE(grid.FlickerTimerActive());
    // Prices stay empty until the first tick.
    EXPECT_TRUE(grid.GetDataCell(2, 0).isEmpty());

    // A translated title replaces the default.
    resources.AddText("TNxRateGrid", "TNxRateGrid_GridTitle(1)", true, "Product");
    // Adding the text alone changes nothing shown; LoadTitles has to run again to pick it up.
    grid.LoadTitles();
    EXPECT_EQ(grid.ColumnTitle(1), QStringLiteral("Product"));

    // A longer word than the column was made for widens it instead of being cut;
    // the untitled arrow column keeps its width.
    const int arrow = grid.columnWidth(0);
    // The arrow column's width is taken first so the test can show that widening the titled column
    // leaves it alone.
    const QString longTitle = QStringLiteral("Chart of the product");
    resources.AddText("TNxRateGrid", "TNxRateGrid_GridTitle(4)", true, longTitle.toStdString());
    grid.LoadTitles();
    EXPECT_GE(grid.columnWidth(4), grid.horizontalHeader()->fontMetrics().horizontalAdvance(longTitle));
    EXPECT_EQ(grid.columnWidth(0), arrow);
    // So do widths kept from a session in another language.
    grid.Column(4).Width = 25;
    grid.ApplyColumnWidths();
    EXPECT_GE(grid.columnWidth(4), grid.horizontalHeader()->fontMetrics().horizontalAdvance(longTitle));
}

TEST_F(QuoteGridTest, EmptyListShowsOneBlankRowWithoutSelection)
{
    TProducts none;
    selected.clear();
    grid.SetProducts(&none);
    // No data rows, yet the model keeps one blank row. Because no product exists, nothing is
    // selected and no event fires.
    EXPECT_EQ(grid.DataRowCount(), 0);
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(grid.FlickerTimerActive());
}

TEST_F(QuoteGridTest, TickFormatsPricesIgnoringSymbolCase)
{
    // The lower-case symbol still finds the EURUSD row, and prices get EURUSD's 5 digits. A zero
    // ask is left blank.
    grid.TickUpdate(Tick("eurusd", 1.2345, 0, 1));
    EXPECT_EQ(grid.GetDataCell(2, 0), QStringLiteral("1.23450"));
    EXPECT_TRUE(grid.GetDataCell(3, 0).isEmpty()); // a zero ask is blank
    grid.TickUpdate(Tick("EURUSD", 0, 1.23461, -1));
    // A zero bid is printed as a number, while a zero ask is blank.
    EXPECT_EQ(grid.GetDataCell(2, 0), QStringLiteral("0.00000")); // a zero bid is not
    EXPECT_EQ(grid.GetDataCell(3, 0), QStringLiteral("1.23461"));
    // A tick for an unknown symbol adds no row. FindRow also matches without regard to case, so
    // "nosuch" is not found either.
    grid.TickUpdate(Tick("NOSUCH", 1, 1, 1)); // dropped
    EXPECT_EQ(grid.FindRow("nosuch"), -1);
}

TEST_F(QuoteGridTest, FlickerCountsDownPerTimerPass)
{
    EXPECT_EQ(grid.GetRowTrend(0), 0); // no tick yet
    grid.TickUpdate(Tick("EURUSD", 1.1, 1.2, 1));
    grid.TickUpdate(Tick("GBPUSD", 1.1, 1.2, 1));
    grid.TickUpdate(Tick("USDX", 90, 91, 0));
    std::vector<int32_t> eur;
    std::vector<int32_t> usdx;
    // Reads each row's FlickerTime before every timer pass. EURUSD (up) goes 1200, 700, 200, one
    // step of 500 per pass. USDX (direction 0) drops to 0 after the first pass.
    for (int pass = 0; pass < 3; ++pass) {
        eur.push_back(grid.Row(0)->FlickerTime);
        usdx.push_back(grid.Row(1)->FlickerTime);
        grid.FlickerTimerTick();
    }
    EXPECT_EQ(eur, (std::vector<int32_t>{1200, 700, 200}));
    EXPECT_EQ(usdx, (std::vector<int32_t>{1200, 0, 0}));
    // Row 0 ticked up gives 1. Rows 2 and 3 give 100 whatever their ticks, and a row past the list
    // (9) gives 0.
    EXPECT_EQ(grid.GetRowTrend(0), 1);
    EXPECT_EQ(grid.GetRowTrend(2), 100); // state 0
    EXPECT_EQ(grid.GetRowTrend(3), 100); // state 2: prices grey
    EXPECT_EQ(grid.GetRowTrend(9), 0);
}

TEST_F(QuoteGridTest, DoubleClickRaisesTheEventOfTheColumn)
{
    std::vector<std::tuple<std::string, int>> trades;
    std::vector<std::string> charts;
    grid.OnSymbolTrade = [&](QObject*, const std::string& s, TTradeType t) {
        trades.emplace_back(s, static_cast<int>(t));
    };
    grid.OnSymbolNewChart = [&](QObject*, const std::string& s) { charts.push_back(s); };

    // Arguments are (row, column). Column 4 opens a chart, column 2 sells, column 3 buys and
    // column 1 trades either way (ttAll). Row 1 (USDX) answers none of them, and row 7 is past the
    // list.
    grid.DataCellDblClick(0, 4); // chart
    grid.DataCellDblClick(1, 4); // USDX has no chart, and no trade either
    grid.DataCellDblClick(0, 2);
    grid.DataCellDblClick(0, 3);
    grid.DataCellDblClick(0, 1);
    grid.DataCellDblClick(2, 2); // state 0 never trades
    grid.DataCellDblClick(3, 3); // state 2 does
    grid.DataCellDblClick(7, 2); // beyond the rows
    EXPECT_EQ(charts, std::vector<std::string>{"EURUSD"});
    const std::vector<std::tuple<std::string, int>> expected = {
        {"EURUSD", static_cast<int>(TTradeType::ttSell)},
        {"EURUSD", static_cast<int>(TTradeType::ttBuy)},
        {"EURUSD", static_cast<int>(TTradeType::ttAll)},
        {"GBPUSD", static_cast<int>(TTradeType::ttBuy)},
    };
    // Of the two odd-state rows, only row 3 (GBPUSD) trades; row 2 (XAUUSD) raises nothing.
    EXPECT_EQ(trades, expected);

    // A double-click on the first column never reaches the grid's handler.
    trades.clear();
    // The grid is shown so the view's own doubleClicked signal path is live. Column 0 is filtered
    // out on that path, while column 3 still reaches the buy trade.
    grid.show();
    emit grid.doubleClicked(grid.model()->index(0, 0));
    EXPECT_TRUE(trades.empty());
    emit grid.doubleClicked(grid.model()->index(0, 3));
    EXPECT_EQ(trades.size(), 1u);
}

TEST_F(QuoteGridTest, ReturnTradesTheCurrentRowOncePerPress)
{
    std::vector<std::tuple<std::string, int>> trades;
    grid.OnSymbolTrade = [&](QObject*, const std::string& s, TTradeType t) {
        trades.emplace_back(s, static_cast<int>(t));
    };
    grid.show();
    grid.selectRow(3);
    // The second press carries the auto-repeat flag and must be ignored, so holding Return sends
    // one ttAll trade for GBPUSD on row 3, not two.
    for (bool repeat : {false, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(&grid, &press);
    }
    const std::vector<std::tuple<std::string, int>> expected = {{"GBPUSD", static_cast<int>(TTradeType::ttAll)}};
    EXPECT_EQ(trades, expected);
}

TEST_F(QuoteGridTest, ArrowsPickRowsThoughTheWindowZoomsWithThem)
{
    // The main window zooms the chart with Up and Down; a focused grid keeps them for its rows.
    QAction zoomIn(&grid);
    // Both actions belong to the grid with Up and Down shortcuts, the way the main window's zoom
    // actions would. If the grid let the shortcut win, zooms would rise and the row would not
    // move.
    QAction zoomOut(&grid);
    zoomIn.setShortcut(QKeySequence(Qt::Key_Up));
    zoomOut.setShortcut(QKeySequence(Qt::Key_Down));
    int zooms = 0;
    QObject::connect(&zoomIn, &QAction::triggered, [&] { ++zooms; });
    QObject::connect(&zoomOut, &QAction::triggered, [&] { ++zooms; });
    grid.addAction(&zoomIn);
    grid.addAction(&zoomOut);
    grid.show();
    grid.activateWindow();
    // Key clicks only reach the grid once its window is active and it has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    grid.selectRow(1);
    // Trace: row 1, Down to 2, Up twice to 0.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    QTest::keyClick(&grid, Qt::Key_Up);
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(zooms, 0);
}

TEST_F(QuoteGridTest, TicksOnlyMarkRowsAndOneFlushRepaintsThem)
{
    grid.resize(300, 300);
    grid.show();
    QApplication::processEvents();
    // The first paint from showing is flushed by processEvents and then excluded from the
    // statistics.
    grid.ResetRepaintStats();
    // A hundred ticks on one row and one tick on another only mark rows dirty. Nothing is painted
    // until FlushDirtyRows.
    for (int i = 0; i < 100; ++i)
        grid.TickUpdate(Tick("EURUSD", 1.1 + i * 1e-5, 1.2, 1));
    grid.TickUpdate(Tick("USDX", 90, 91, -1));
    EXPECT_EQ(grid.RepaintedRows(), 0);
    grid.FlushDirtyRows();
    grid.repaint();
    EXPECT_EQ(grid.RepaintedRows(), 2); // two rows, however many ticks
    EXPECT_GT(grid.WorstRepaintDelayNs(), 0);
    // The last tick's bid is 1.1 + 99e-5, shown with 5 digits as 1.10099, so only the latest value
    // survives the batching.
    EXPECT_EQ(grid.GetDataCell(2, 0), QStringLiteral("1.10099"));
}

// Paints the grid and returns the colour at a point of a cell: by default its
// top left corner, clear of any text.
QColor CellColour(TNxColGrid& grid, int row, int col, int dx = 2, bool middle = false)
{
    // Pending paint events are handled first so the grab shows the latest state.
    QApplication::processEvents();
    const QImage img = grid.grab().toImage();
    // visualRect is in viewport coordinates, while grab() covers the whole widget including the
    // header. The rectangle is therefore shifted by the viewport's position before the pixel is
    // read.
    const QRect r = grid.visualRect(grid.model()->index(row, col)).translated(grid.viewport()->pos());
    return img.pixelColor(r.left() + dx, middle ? r.center().y() : r.top() + 2);
}

TEST_F(QuoteGridTest, PriceCellsTakeTheHighlightWhileFlickering)
{
    grid.resize(300, 300);
    grid.show();
    grid.TickUpdate(Tick("EURUSD", 1.1, 1.2, 1));
    grid.TickUpdate(Tick("USDX", 90, 91, -1));
    // The flush makes the marked rows repaint before the colours are sampled.
    grid.FlushDirtyRows();
    EXPECT_EQ(CellColour(grid, 0, 2), QColor(255, 0, 0)); // up: red background
    EXPECT_EQ(CellColour(grid, 1, 3), QColor(0, 128, 0)); // down: green background
    grid.FlickerTimerTick();
    grid.FlickerTimerTick();
    grid.FlushDirtyRows();
    // After two timer passes and another flush, the down-ticked ask cell of USDX loses the
    // highlight.
    EXPECT_EQ(CellColour(grid, 1, 3), QColor(255, 232, 232)); // back to the ask colour
}

TEST(OrderGrids, LotsTextSwitchesToOneDecimalAtATenth)
{
    // Each case is amount, amount per lot, the flag and the text. 5000/100000 is 0.05 with two
    // decimals; 200000/100000 is 2 and 10000/100000 is 0.1, both with one decimal. A zero amount
    // per lot gives "0.00", and 123400000/100000 is 1234, shown grouped.
    const std::vector<std::tuple<double, int, bool, std::string>> cases = {
        {5000, 100000, false, "0.05"}, {200000, 100000, false, "2.0"},       {10000, 100000, false, "0.1"},
        {100, 0, false, "0.00"},       {123400000, 100000, true, "1,234.0"},
    };
    for (const auto& [amount, dAmount, asAmount, text] : cases)
        EXPECT_EQ(LotsText(amount, dAmount, asAmount), text) << amount << " / " << dAmount;
}

class BillGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        // Products are added here, but no resources are set, so titles and texts come from each
        // grid's defaults.
        AddProduct(products, "EURUSD", "欧元美元", 5);
        AddProduct(products, "XAUUSD", "黄金", 2);
        // B1 is a buy (itype 1) with a limit only, and B2 is a sell with an open price of 0. B3
        // uses a lower-case symbol, and B4 names a product that does not exist.
        AddBill("B1", "EURUSD", 1, "MO", 5000, 1.1, 0, 1.3);
        AddBill("B2", "XAUUSD", 0, "MO", 200000, 0, 1900.5, 0);
        AddBill("B3", "eurusd", 0, "MO", 100000, 1.2, 0, 0);
        AddBill("B4", "NOPROD", 1, "MO", 100000, 1, 0, 0);
    }

    // Every bill is given State 1 and one fixed open time, so the time column can be checked as a
    // fixed string.
    TCustBillItem* AddBill(const char* id, const char* symbol, int itype, const char* stype, int amount, double open,
                           double stop, double limit)
    {
        TCustBillItem* b = bills.Add();
        b->BillId = id;
        b->Symbol = symbol;
        b->itype = itype;
        b->stype = stype;
        b->Amount = amount;
        b->OpenPrice = open;
        b->Stop = stop;
        b->Limit = limit;
        b->State = 1;
        b->dtOpen = EncodeDateTime(2024, 3, 5, 14, 7);
        return b;
    }

    void AddBillTo(TCustBills& list, int itype, const char* stype)
    {
        TCustBillItem* b = list.Add();
        // Ids run P0, P1 and so on, because Count() already includes the item just added.
        b->BillId = "P" + std::to_string(list.Count() - 1);
        b->Symbol = "EURUSD";
        b->itype = itype;
        b->stype = stype;
        b->Amount = 100000;
        b->OpenPrice = 1.1;
        b->State = 2;
        b->dtOpen = EncodeDateTime(2024, 3, 5, 14, 7);
    }

    TProducts products;
    TCustBills bills;
};

TEST_F(BillGridTest, PositionRowsFollowTheColumnRules)
{
    TNxOrderGridS grid(nullptr);
    std::vector<std::string> selected;
    grid.OnBillSelected = [&](QObject*, const std::string& id, const std::string& st) {
        selected.push_back(id + "/" + st);
    };
    grid.Products = &products;
    grid.ApplyDefaultLook();
    grid.LoadTitles();
    // SetBills selects row 0 and raises OnBillSelected with the bill id and its stype, hence
    // "B1/MO".
    grid.SetBills(&bills);

    EXPECT_EQ(grid.DataRowCount(), 4);
    EXPECT_EQ(selected, std::vector<std::string>{"B1/MO"});
    EXPECT_EQ(grid.ColumnTitle(12), QStringLiteral("时间"));
    EXPECT_EQ(grid.GetDataCell(1, 0), QStringLiteral("欧元美元"));
    EXPECT_EQ(grid.GetDataCell(2, 0), QStringLiteral("买入"));
    EXPECT_EQ(grid.GetDataCell(2, 1), QStringLiteral("卖出"));
    // Lots follow LotsText: 5000 becomes "0.05" and 200000 becomes "2.0". Prices take the
    // product's digits.
    EXPECT_EQ(grid.GetDataCell(3, 0), QStringLiteral("0.05"));
    EXPECT_EQ(grid.GetDataCell(3, 1), QStringLiteral("2.0"));
    EXPECT_EQ(grid.GetDataCell(6, 0), QString()); // stop 0: blank
    EXPECT_EQ(grid.GetDataCell(7, 0), QStringLiteral("1.30000"));
    EXPECT_EQ(grid.GetDataCell(4, 1), QStringLiteral("0.00")); // open price 0: a formatted zero
    EXPECT_EQ(grid.GetDataCell(5, 0), QString());              // no close price yet
    EXPECT_EQ(grid.GetDataCell(9, 0), QStringLiteral("0.00"));
    EXPECT_EQ(grid.GetDataCell(12, 0), QStringLiteral("2024.03.05 14:07"));
    // A bill whose product is unknown stays a blank row.
    for (int c = 0; c < 13; ++c)
        EXPECT_TRUE(grid.GetDataCell(c, 3).isEmpty()) << c;

    // A tick refreshes both rows of its symbol from the values the valuation stored.
    bills.GetItem(0)->ClosePrice = 1.23456;
    bills.GetItem(0)->MTMpl = -1234.5;
    bills.GetItem(2)->usedMrg = 1000;
    bills.GetItem(1)->MTMpl = 77; // not the tick's symbol: unchanged
    // The tick refreshes EURUSD rows 0 and 2, including lower-case B3, from fields already stored
    // on the bills. XAUUSD's row 1 keeps showing 0.00 although its MTMpl was set to 77.
    grid.TickUpdate(Tick("EURUSD", 1.23456, 1.2346, 1));
    EXPECT_EQ(grid.GetDataCell(5, 0), QStringLiteral("1.23456"));
    EXPECT_EQ(grid.GetDataCell(9, 0), QStringLiteral("-1,234.50"));
    EXPECT_EQ(grid.GetDataCell(8, 2), QStringLiteral("1,000.00"));
    EXPECT_EQ(grid.GetDataCell(9, 1), QStringLiteral("0.00"));

    // A loss that grows past its column between reloads widens the column: the
    // right-aligned text would otherwise be clipped on the left, sign first.
    bills.GetItem(0)->MTMpl = -123456789.25;
    // A grown loss must widen both the shown column and the stored Column(9).Width, so a later
    // ApplyColumnWidths does not shrink it back.
    grid.TickUpdate(Tick("EURUSD", 1.23456, 1.2346, 1));
    const QString loss = grid.GetDataCell(9, 0);
    EXPECT_EQ(loss, QStringLiteral("-123,456,789.25"));
    EXPECT_GE(grid.columnWidth(9), grid.fontMetrics().horizontalAdvance(loss));
    EXPECT_GE(grid.Column(9).Width, grid.columnWidth(9));

    // An empty list: one blank row and no selection event.
    TCustBills empty;
    selected.clear();
    // Like the quote grid, the model keeps one blank row and no selection event fires.
    grid.SetBills(&empty);
    EXPECT_EQ(grid.model()->rowCount(), 1);
    EXPECT_TRUE(selected.empty());
}

TEST_F(BillGridTest, ReloadKeepsTheSelectedPositionAndEveryDigitOfAGrownLoss)
{
    TNxOrderGridS grid(nullptr);
    std::vector<std::string> selected;
    grid.OnBillSelected = [&](QObject*, const std::string& id, const std::string&) { selected.push_back(id); };
    grid.Products = &products;
    grid.ApplyDefaultLook();
    grid.SetBills(&bills);
    grid.resize(900, 200);
    grid.show();
    // Selecting row 2 raises the event for B3, which the reload below must keep.
    grid.selectRow(2);
    ASSERT_EQ(selected.back(), "B3");

    // The first position closes and the loss of B3 grows by digits before the reload.
    bills.Delete(0);
    bills.GetItem(1)->MTMpl = -98765432.10;
    // After deleting B1, B3 moves from row 2 to row 1. The reload finds it by bill id, keeps it
    // current and raises the selection event for it again.
    grid.ReloadBills();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(grid.GetDataCell(0, grid.currentIndex().row()), QStringLiteral("B3"));
    EXPECT_EQ(selected.back(), "B3");
    const QString loss = grid.GetDataCell(9, 1);
    EXPECT_EQ(loss, QStringLiteral("-98,765,432.10"));
    // The width is measured with the column's own font settings rather than the widget font,
    // because cells are drawn in that font.
    const QFont cellFont(grid.Column(9).FontName, grid.Column(9).FontSize);
    EXPECT_GE(grid.columnWidth(9), QFontMetrics(cellFont).horizontalAdvance(loss));

    // The selected position itself is gone: the first row takes over and says so.
    bills.Delete(1);
    // List index 1 is now B3 itself. With the selected bill gone, row 0 (B2) becomes current and
    // an event announces it.
    grid.ReloadBills();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(selected.back(), "B2");
}

TEST_F(BillGridTest, PositionDoubleClickPicksCloseOrStopLimit)
{
    TNxOrderGridS grid(nullptr);
    grid.Products = &products;
    grid.SetBills(&bills);
    std::vector<std::string> closes;
    std::vector<std::string> stops;
    grid.OnBillCloseTradeEvent = [&](QObject*, const std::string& id) { closes.push_back(id); };

    // Without OnBillStopLimit, the stop column does nothing at all; it does not fall back to
    // closing the bill.
    grid.DataCellDblClick(0, 6); // no stop/limit handler: nothing, not a close
    EXPECT_TRUE(closes.empty());
    grid.OnBillStopLimit = [&](QObject*, const std::string& id, TTradePendType t) {
        stops.push_back(id + (t == TTradePendType::tpStop ? "/stop" : "/limit"));
    };
    grid.DataCellDblClick(1, 6);
    grid.DataCellDblClick(1, 7);
    // Column 9 closes B3. Row 4 is past the four bills and raises nothing.
    grid.DataCellDblClick(2, 9);
    grid.DataCellDblClick(4, 9); // beyond the list
    EXPECT_EQ(stops, (std::vector<std::string>{"B2/stop", "B2/limit"}));
    EXPECT_EQ(closes, std::vector<std::string>{"B3"});
}

TEST_F(BillGridTest, PendingKindTextsAndDoubleClick)
{
    // Both itype and stype together pick the text. Unknown stypes such as "MO", and "es" in lower
    // case, give an empty cell.
    const std::vector<std::tuple<int, const char*, QString>> kinds = {
        {1, "ES", QStringLiteral("买入止损")},
        {1, "EL", QStringLiteral("买入止盈")},
        {0, "ES", QStringLiteral("卖出止损")},
        {0, "EL", QStringLiteral("卖出止盈")},
        {1, "MO", QString()},
        {0, "es", QString()}, // compared exactly
    };
    TCustBills pending(TBillListKind::Pending);
    for (const auto& [itype, stype, text] : kinds)
        AddBillTo(pending, itype, stype);
    TNxPendOrderGridS grid(nullptr); // no text table: the grid's own defaults
    grid.Products = &products;
    grid.SetBills(&pending);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(grid.GetDataCell(2, static_cast<int>(i)), std::get<2>(kinds[i])) << i;
    EXPECT_EQ(grid.GetDataCell(12, 0), QStringLiteral("2024.03.05 14:07"));
    // These columns stay blank for pending orders.
    for (int c : {5, 8, 9, 10, 11})
        EXPECT_TRUE(grid.GetDataCell(c, 0).isEmpty()) << c;

    std::vector<std::string> views;
    grid.OnBillPendViewEvent = [&](QObject*, const std::string& id) { views.push_back(id); };
    // Row 1 raises the view event for P1. Row 6 is past the six orders.
    grid.DataCellDblClick(1, 3);
    grid.DataCellDblClick(6, 3);
    EXPECT_EQ(views, std::vector<std::string>{"P1"});

    // The selected order stays selected by its number when an earlier one goes.
    grid.selectRow(3);
    pending.Delete(0);
    grid.ReloadBills();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_EQ(grid.GetDataCell(0, 2), QStringLiteral("P3"));
}

TEST_F(BillGridTest, HistoryArrowsAndBlankZeros)
{
    TCustHistorys hist;
    const double profits[] = {0, -12.5, 300};
    int n = 0;
    for (double p : profits) {
        TCustHistoryItem* h = hist.Add();
        h->OPENBILLID = "H" + std::to_string(n++);
        h->SYMBOL = "XAUUSD";
        h->ITYPE = 1;
        h->AMOUNT = 123400000;
        h->OPENPRICE = 1900;
        h->CLOSEPRICE = 0;
        h->MTMPL = p;
        h->OPENDT = EncodeDateTime(2024, 1, 2, 3, 4);
        // A date-time value of 0.5 is half a day, with no date part, so the close time shows
        // "12:00" without a date.
        h->CLOSEDT = 0.5; // below one day: a time only
    }
    TNxHistOrderGrid grid(nullptr);
    grid.Products = &products;
    grid.SetHistory(&hist);
    // Profit 0 counts as profit, -12.5 as a loss and 300 as profit. This decides the arrow drawn
    // before the id.
    EXPECT_TRUE(grid.RowShowsProfit(0)); // exactly 0 counts as profit
    EXPECT_FALSE(grid.RowShowsProfit(1));
    EXPECT_TRUE(grid.RowShowsProfit(2));
    // 123400000 shown as "1,234.0" matches the LotsText case with the same amount.
    EXPECT_EQ(grid.GetDataCell(3, 0), QStringLiteral("1,234.0"));
    // Prices without grouping and a zero charge as "0.00", as the positions grid shows them.
    EXPECT_EQ(grid.GetDataCell(5, 0), QStringLiteral("1900.00"));
    EXPECT_TRUE(grid.GetDataCell(9, 0).isEmpty());
    EXPECT_EQ(grid.GetDataCell(11, 0), QStringLiteral("0.00"));
    EXPECT_EQ(grid.GetDataCell(12, 0), QStringLiteral("0.00"));
    EXPECT_EQ(grid.GetDataCell(10, 1), QStringLiteral("-12.50"));
    EXPECT_EQ(grid.GetDataCell(4, 0), QStringLiteral("2024.01.02 03:04"));
    EXPECT_EQ(grid.GetDataCell(8, 0), QStringLiteral("12:00"));

    // The arrows are drawn before the id: red up for profit, green down for loss.
    grid.resize(900, 200);
    grid.show();
    // Samples 7 pixels in, at the row's vertical centre, where the arrow is drawn rather than the
    // background.
    const QColor up = CellColour(grid, 0, 0, 7, true);
    const QColor down = CellColour(grid, 1, 0, 7, true);
    EXPECT_GT(up.red(), 150);
    EXPECT_LT(up.green(), 100);
    EXPECT_GT(down.green(), 100);
    EXPECT_LT(down.red(), 100);
}

TEST(AccountGrid, TitlesAlwaysValuesOnlyWithACustomer)
{
    TestApp();
    TNxAccountInfoGrid grid(nullptr);
    grid.ApplyDefaultLook();
    grid.LoadTitles();
    // Column 0 holds the row titles and column 1 the values. Titles are present before any
    // customer is set.
    EXPECT_EQ(grid.ColumnTitle(0), QStringLiteral("基本信息资料"));
    EXPECT_EQ(grid.GetDataCell(0, 1), QStringLiteral("余额"));
    EXPECT_EQ(grid.GetDataCell(0, 7), QStringLiteral("风险率"));
    EXPECT_TRUE(grid.GetDataCell(1, 1).isEmpty());

    TCustomerItem c;
    c.CustId = "D1001";
    // FirstName is stored in GBK, and the grid shows it decoded back to "张三".
    c.FirstName = Utf8ToGbk("张三");
    c.Balance = 10000;
    c.Equity = 10500.256;
    c.usedMrg = 1000;
    grid.SetCustomer(&c);
    EXPECT_EQ(grid.GetDataCell(0, 0), QStringLiteral("D1001"));
    EXPECT_EQ(grid.GetDataCell(1, 0), QStringLiteral("张三"));
    EXPECT_EQ(grid.GetDataCell(1, 1), QStringLiteral("10,000.00"));
    EXPECT_EQ(grid.GetDataCell(1, 3), QStringLiteral("0.00"));
    // Row 7 is Equity / usedMrg × 100: 10500.256 / 1000 × 100 = 1050.0256, shown as "1,050.03%".
    EXPECT_EQ(grid.GetDataCell(1, 7), QStringLiteral("1,050.03%"));

    c.Equity = 500;
    // RefreshValues rereads the same customer through the stored pointer: 500 / 1000 × 100 gives
    // "50.00%".
    grid.RefreshValues();
    EXPECT_EQ(grid.GetDataCell(1, 2), QStringLiteral("500.00"));
    EXPECT_EQ(grid.GetDataCell(1, 7), QStringLiteral("50.00%"));

    // A longer row title in another language widens the bold title column and the grid.
    TSYSResources res;
    res.AddText("TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(7)", true, "Margin level of the account");
    grid.Resources = &res;
    grid.LoadTitles();
    // Row titles are drawn in bold, so the expected width is measured with a bold copy of column
    // 0's font.
    QFont bold(grid.Column(0).FontName, grid.Column(0).FontSize);
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Margin level of the account"));
    EXPECT_GE(grid.columnWidth(0), titleWidth);
    // The grid's width is the two columns plus 2 pixels, so it grows with the title column.
    EXPECT_EQ(grid.GridWidth(), grid.columnWidth(0) + grid.columnWidth(1) + 2);
}

} // namespace
