/*
 * Tests the rate panel's tiles with a fixed product list and hand-made ticks, with no server. The
 * fixture loads five symbols, one of them a second time in lower case, and records every trade,
 * selection and chart callback as a kind-and-symbol event, so tests can compare the events a click
 * raised. The tests cover the column layout, the split of a price into head, big and small digits
 * and where those parts are drawn, merging many ticks into one repaint per tile, the background
 * and arrows by direction or staleness, and which mouse areas act.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "TerminalTestSupport.h"
#include "records/Products.h"
#include "records/TickRecord.h"
#include "terminal/NxPictures.h"
#include "terminal/NxRatePanel.h"

namespace {

// Builds a tick whose High and Low lie 0.01 outside its prices and whose time is fixed, so only
// bid, ask and direction vary between calls.
TTickRecord Tick(const char* symbol, double bid, double ask, int8_t direction)
{
    TTickRecord t;
    t.SetSymbol(symbol);
    t.Bid = bid;
    t.Ask = ask;
    t.High = ask + 0.01;
    t.Low = bid - 0.01;
    t.Time = 1700000000;
    t.Direction = direction;
    return t;
}

// One recorded callback. The defaulted equality lets whole event vectors be compared with
// EXPECT_EQ.
struct TEvent
{
    std::string Kind;
    std::string Symbol;
    bool operator==(const TEvent&) const = default;
};

class RatePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tradable: EURUSD, USDX, USDJPY; not: XAUUSD (state 0), GBPUSD (state 2).
        AddProduct(products, "EURUSD", "欧元美元", 5);
        AddProduct(products, "USDX", "美元指数", 2);
        AddProduct(products, "XAUUSD", "黄金", 2, 0);
        AddProduct(products, "GBPUSD", "英镑美元", 5, 2);
        AddProduct(products, "USDJPY", "美元日元", 3);
        // The lower-case duplicate gets no tile of its own: the panel shows five tiles, and ticks
        // for "eurusd" land on the EURUSD tile.
        AddProduct(products, "eurusd", "重复", 5); // a second product of a used symbol
        // A sell trade is recorded as "sell"; any other trade type is recorded as "buy".
        panel.OnSymbolTrade = [this](QObject*, const std::string& s, TTradeType t) {
            events.push_back({t == TTradeType::ttSell ? "sell" : "buy", s});
        };
        panel.OnSymbolSelected = [this](QObject*, const std::string& s) { events.push_back({"selected", s}); };
        panel.OnSymbolNewChart = [this](QObject*, const std::string& s) { events.push_back({"chart", s}); };
        // The products are set after the callbacks are hooked and before any test lays out or
        // clicks.
        panel.SetProducts(&products);
    }

    // Tile positions in tile order, which stays EURUSD, USDX, XAUUSD, GBPUSD, USDJPY whatever the
    // layout.
    std::vector<QPoint> Positions()
    {
        std::vector<QPoint> at;
        for (int i = 0; i < panel.TileCount(); ++i)
            at.push_back(panel.Tile(i)->pos());
        return at;
    }

    // Sends only a release, with no press before it; the tile acts on the release alone.
    void Release(TNxTickControl* tile, QPoint pos)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, pos, tile->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(tile, &e);
    }

    // Repaints at once before grabbing, so the image shows the state just set and not an update
    // still pending.
    QImage Shot(int tile)
    {
        panel.Tile(tile)->repaint();
        return panel.Tile(tile)->grab().toImage();
    }

    TTestAppScope app;
    TProducts products;
    TNxRatePanel panel{nullptr};
    std::vector<TEvent> events;
};

TEST_F(RatePanelTest, LaysTilesOutByColumnsThatFit)
{
    EXPECT_EQ(panel.TileCount(), 5); // one tile per symbol
    EXPECT_EQ(panel.SelectedSymbol(), "EURUSD");
    // The expected positions step 199 pixels across and 113 down from a 3-pixel margin, so 400
    // wide fits two columns, 600 fits three, and 198 or 120 fit only one. In one column the
    // tradable EURUSD, USDX and USDJPY come first whatever the flag, while with three columns the
    // grouped case still runs in product order.
    struct Case
    {
        int width;
        int height;
        bool group;
        int columns;
        std::vector<QPoint> at; // EURUSD, USDX, XAUUSD, GBPUSD, USDJPY
    } cases[] = {
        // Two per row, row by row.
        {400, 1000, false, 2, {{3, 3}, {202, 3}, {3, 116}, {202, 116}, {3, 229}}},
        // Two columns: the tradable products left, the others right.
        {400, 1000, true, 2, {{3, 3}, {3, 116}, {202, 3}, {202, 116}, {3, 229}}},
        // One column, tradable first, whatever the grouping; a scroll bar changes nothing.
        {198, 1000, false, 1, {{3, 3}, {3, 116}, {3, 342}, {3, 455}, {3, 229}}},
        {198, 200, false, 1, {{3, 3}, {3, 116}, {3, 342}, {3, 455}, {3, 229}}},
        // Narrower than a tile: still one column.
        {120, 1000, true, 1, {{3, 3}, {3, 116}, {3, 342}, {3, 455}, {3, 229}}},
        {600, 1000, true, 3, {{3, 3}, {202, 3}, {401, 3}, {3, 116}, {202, 116}}},
    };
    // The flag and size are set before LayOutTiles, which is called directly so that each case
    // reads a fresh layout.
    for (const Case& c : cases) {
        panel.GroupTradableFirst = c.group;
        panel.resize(c.width, c.height);
        panel.LayOutTiles();
        EXPECT_EQ(panel.TileColumns(), c.columns) << c.width;
        EXPECT_EQ(Positions(), c.at) << c.width << " x " << c.height << " group " << c.group;
    }
}

TEST_F(RatePanelTest, PipsSplitsTheLastDigitsOff)
{
    // Traced from the cases: with 5 digits, 1.23456 splits into 1.23, 45 and 6. With 1 digit
    // nothing is left for Small, and with no digits a one-digit price like 5 has an empty head.
    struct Case
    {
        int digits;
        double price;
        const char* head;
        const char* big;
        const char* small;
    } cases[] = {
        {5, 1.23456, "1.23", "45", "6"}, {2, 123.45, "123", ".4", "5"}, {1, 12.3, "12", ".3", ""},
        {3, 157.123, "157.", "12", "3"}, {0, 12345, "123", "45", ""},   {0, 5, "", "5", ""},
    };
    for (const Case& c : cases) {
        const TPipsParts p = TNxTickControl::SplitPips(c.digits, c.price);
        EXPECT_EQ(p.Head, QString::fromLatin1(c.head)) << c.price;
        EXPECT_EQ(p.Big, QString::fromLatin1(c.big)) << c.price;
        EXPECT_EQ(p.Small, QString::fromLatin1(c.small)) << c.price;
    }
}

TEST_F(RatePanelTest, PricesAreNeverCut)
{
    // The bid's and the ask's rectangles of a tile.
    const QRect bid(1, 38, 98, 37), ask(99, 38, 98, 37);
    // The head ends at 41 here: the bid rectangle's middle is 1 + 98 / 2 = 50, and less 8 that
    // gives 42 for Big's left edge, one pixel past the head.
    const TPipsPlacement usual = panel.PlacePips(TNxTickControl::SplitPips(5, 1.23456), bid);
    EXPECT_EQ(usual.Scale, 1.0);
    EXPECT_EQ(usual.Head, QRect(1, 38, 41, 37)); // up to the middle less 8
    EXPECT_EQ(usual.Big.left(), 42);
    EXPECT_EQ(usual.Big.top(), 35);
    EXPECT_LT(usual.Small.bottom(), usual.Big.bottom()); // raised
    struct Case
    {
        int digits;
        double price;
    } cases[] = {{5, 1.23456}, {2, 123.45}, {3, 157.123}, {2, 98765.43}, {3, 1234567.891}, {0, 123456789}};
    // For both rectangles and for prices up to nine integer digits, the head's text must start
    // inside the rectangle, the three parts must touch with no gap, and the small digits must end
    // by the right edge.
    for (const QRect& r : {bid, ask}) {
        for (const Case& c : cases) {
            const TPipsParts parts = TNxTickControl::SplitPips(c.digits, c.price);
            const TPipsPlacement at = panel.PlacePips(parts, r);
            EXPECT_GE(at.Head.right() + 1 - at.HeadWidth, r.left()) << c.price;
            EXPECT_EQ(at.Big.left(), at.Head.right() + 1) << c.price;
            EXPECT_EQ(at.Small.left(), at.Big.left() + at.BigWidth) << c.price;
            EXPECT_LE(at.Small.left() + at.SmallWidth, r.right() + 1) << c.price;
        }
    }
}

TEST_F(RatePanelTest, TicksMarkTilesAndOneFlushRepaintsThem)
{
    panel.resize(400, 700);
    panel.show();
    QApplication::processEvents();
    panel.ResetRepaintStats();
    // Fifty ticks for one tile, one for another, and one for an unknown symbol, which is ignored.
    for (int i = 0; i < 50; ++i)
        panel.TickUpdate(Tick("eurusd", 1.1 + i * 1e-5, 1.1002, 1));
    panel.TickUpdate(Tick("USDX", 90.12, 90.15, -1));
    panel.TickUpdate(Tick("NOSUCH", 1, 2, 1));
    EXPECT_EQ(panel.Tile(0)->LastTick().Bid, 1.1 + 49 * 1e-5);
    EXPECT_EQ(panel.Tile(1)->LastTick().Direction, -1);
    // Ticks only store data; nothing is painted until the pending flush runs in the event loop.
    EXPECT_EQ(panel.RepaintedTiles(), 0);
    EXPECT_TRUE(panel.FlushPending());
    QApplication::processEvents();
    EXPECT_EQ(panel.RepaintedTiles(), 2); // two tiles, however many ticks
    EXPECT_GT(panel.WorstRepaintDelayNs(), 0);
    // The 99th percentile of the repaint delays can never be above the worst delay.
    EXPECT_GT(panel.RepaintDelayPercentileNs(0.99), 0);
    EXPECT_LE(panel.RepaintDelayPercentileNs(0.99), panel.WorstRepaintDelayNs());
    EXPECT_FALSE(panel.FlushPending());
}

TEST_F(RatePanelTest, BackgroundAndArrowsFollowTheDirection)
{
    panel.resize(400, 700);
    panel.show();
    // Clear of any text: left of the bid label, below the title row.
    const QPoint probe(4, 22);
    const QPoint upBase(77, 36), downBase(77, 32); // corners of the bid arrow's triangle
    // Direction 0 is drawn as a fall, with the down picture and the down arrow.
    struct Case
    {
        int8_t direction;
        const QImage& picture;
        QPoint arrowPixel;
    } cases[] = {{1, TickUpPicture(), upBase}, {0, TickDownPicture(), downBase}, {-1, TickDownPicture(), downBase}};
    for (const Case& c : cases) {
        panel.TickUpdate(Tick("EURUSD", 1.23456, 1.23476, c.direction));
        const QImage img = Shot(0);
        // The background picture is drawn 2 pixels in from the tile's corner, so the probe is
        // compared with the picture's pixel at (2, 20).
        EXPECT_EQ(img.pixelColor(probe), c.picture.pixelColor(probe - QPoint(2, 2))) << int(c.direction);
        EXPECT_EQ(img.pixelColor(c.arrowPixel), QColor(Qt::white)) << int(c.direction);
        const QPoint other = c.arrowPixel == upBase ? downBase : upBase;
        EXPECT_NE(img.pixelColor(other), QColor(Qt::white)) << int(c.direction);
        EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 0, 255)); // the frame
    }
    // Stale prices: grey, without the direction's picture or arrows.
    panel.SetStale(true);
    const QImage stale = Shot(0);
    // The stale grey covers both the background and the spot where the arrow would be.
    EXPECT_EQ(stale.pixelColor(probe), QColor(52, 52, 52));
    EXPECT_EQ(stale.pixelColor(downBase), QColor(52, 52, 52));
    panel.SetStale(false);
    // Clearing staleness brings the direction's picture back.
    EXPECT_NE(Shot(0).pixelColor(probe), QColor(52, 52, 52));
}

TEST_F(RatePanelTest, MouseAreasRaiseTheirEvents)
{
    panel.resize(400, 700);
    panel.show();
    TNxTickControl* eur = panel.Tile(0);
    TNxTickControl* index = panel.Tile(1); // USDX: no chart
    TNxTickControl* gold = panel.Tile(2);  // not tradable
    // At y 50 is the price row, with the sell area on the left and the buy area past the middle.
    // Near y 10 is the title row, whose right end opens a chart.
    struct Case
    {
        TNxTickControl* tile;
        QPoint at;
        std::vector<TEvent> expected;
        std::string selected;
    } cases[] = {
        {eur, {30, 50}, {{"sell", "EURUSD"}}, "EURUSD"},
        {eur, {150, 50}, {{"buy", "EURUSD"}}, "EURUSD"},
        {eur, {190, 10}, {{"chart", "EURUSD"}}, "EURUSD"},
        {gold, {30, 50}, {}, "EURUSD"}, // no trade on a product not in state 1
        {gold, {150, 50}, {}, "EURUSD"},
        {gold, {50, 10}, {{"selected", "XAUUSD"}}, "XAUUSD"}, // its title still selects it
        {index, {190, 10}, {}, "XAUUSD"},                     // no chart for the index
        {index, {100, 90}, {}, "XAUUSD"},                     // the range row does nothing
        {index, {40, 12}, {{"selected", "USDX"}}, "USDX"},
    };
    // Events are cleared for each case, but the selected symbol carries over, so gold's title
    // click leaves XAUUSD selected through the index's first two cases.
    for (const Case& c : cases) {
        events.clear();
        Release(c.tile, c.at);
        EXPECT_EQ(events, c.expected) << c.tile->Symbol() << " at " << c.at.x() << "," << c.at.y();
        EXPECT_EQ(panel.SelectedSymbol(), c.selected);
    }
    // The hand shows where a click does something.
    struct Pointer
    {
        TNxTickControl* tile;
        QPoint at;
        Qt::CursorShape shape;
    } pointers[] = {{eur, {30, 50}, Qt::PointingHandCursor},
                    {gold, {30, 50}, Qt::ArrowCursor},
                    {gold, {190, 10}, Qt::PointingHandCursor},
                    {eur, {100, 95}, Qt::ArrowCursor}};
    // A mouse move with no button down sets the tile's cursor. It is a hand over the tradable
    // tile's sell area and over gold at (190, 10), and an arrow over gold's sell area and over the
    // range row.
    for (const Pointer& p : pointers) {
        QMouseEvent move(QEvent::MouseMove, p.at, p.tile->mapToGlobal(p.at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(p.tile, &move);
        EXPECT_EQ(p.tile->cursor().shape(), p.shape) << p.tile->Symbol() << " at " << p.at.x() << "," << p.at.y();
    }
}

} // namespace
