/*
 * Fills a column grid with one row per product: a trend arrow, the name, bid, ask and a chart
 * picture. ReloadProducts builds the rows and a symbol-to-row map while holding the product list's
 * lock. TickUpdate only stores a tick's prices and direction and marks the row dirty; PrepareRow
 * turns the prices into cell texts when the row is repainted. A timer counts each row's
 * FlickerTime down, and GetCellLook paints the price cells in the trend colour while it is above
 * 500. Double-clicks and selection go out through OnSymbolTrade, OnSymbolNewChart and
 * OnSymbolSelected.
 */
#include "NxRateGrid.h"

#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QPainter>
#include <QPolygon>

#include "core/ToolsUtils.h"
#include "records/Products.h"
#include "records/TickRecord.h"
#include "terminal/NxPictures.h"
#include "terminal/TextBridge.h"

namespace {

// Data column indexes. The constructor's looks[] and the titles in LoadTitles list the columns in
// this order.
enum Col
{
    colArrow = 0,
    colName = 1,
    colBid = 2,
    colAsk = 3,
    colChart = 4,
};

const QColor kBidBackground(200, 230, 251);
const QColor kAskBackground(255, 232, 232);
// The selected row's price cells: the same hues, clearly darker.
const QColor kBidSelected(140, 195, 240);
const QColor kAskSelected(250, 180, 180);

} // namespace

TNxRateGrid::TNxRateGrid(QWidget* parent)
    : TNxColGrid(parent, "TNxRateGrid")
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetDataColCount(5);
    Banding = true;
    struct ColumnLook
    {
        Qt::Alignment align;
        int width = 0;
        int maxWidth = 0;
    };
    // Gives alignment, width and maximum width for each column in Col order. A maximum of 0 leaves
    // the width free, as for the name and price columns.
    const ColumnLook looks[] = {{Qt::AlignHCenter, 16, 16},
                                {Qt::AlignLeft, 90, 0},
                                {Qt::AlignRight, 50, 0},
                                {Qt::AlignRight, 50, 0},
                                {Qt::AlignHCenter, 25, 25}};
    int total = 0;
    for (int i = 0; i < 5; ++i) {
        TGridColumnItemEx& c = Column(i);
        c.Alignment = looks[i].align;
        c.HeaderAlignment = looks[i].align;
        c.Width = looks[i].width;
        c.MaxWidth = looks[i].maxWidth;
        total += looks[i].width;
    }
    // The widths add up to 16+90+50+50+25 = 231, so the grid width is 233.
    SetGridWidth(total + 2);
    ApplyColumnWidths();
    // The product's name takes whatever width the pane has beyond the columns.
    StretchColumn(colName);
    // Only the two price columns take part in the grid's flicker.
    SetColumnFlicker(colBid, true);
    SetColumnFlicker(colAsk, true);
    m_flickerTimer.setInterval(kFlickerInterval);
    connect(&m_flickerTimer, &QTimer::timeout, this, &TNxRateGrid::FlickerTimerTick);
}

TNxRateGrid::~TNxRateGrid()
{
    m_flickerTimer.stop();
}

void TNxRateGrid::ApplyDefaultLook()
{
    TNxColGrid::ApplyDefaultLook();
    SetDefaultRowHeight(30);
    SetFixedRowHeight(18);
    for (int i = 0; i < DataColCount(); ++i) {
        TGridColumnItemEx& c = Column(i);
        c.FontName = QStringLiteral("宋体");
        c.FontBold = true;
        c.FontSize = 12;
    }
    // Visible at a glance beside the coloured price cells.
    SelectionColor = QColor(255, 205, 130);
    ApplyFonts();
}

void TNxRateGrid::LoadTitles()
{
    for (int i = 0; i < DataColCount(); ++i)
        Column(i).HeaderAlignment = Qt::AlignHCenter;
    LoadTitlesFrom({QString(), ResText(Resources, "TNxRateGrid", "TNxRateGrid_GridTitle(1)", "商品"),
                    ResText(Resources, "TNxRateGrid", "TNxRateGrid_GridTitle(2)", "卖价"),
                    ResText(Resources, "TNxRateGrid", "TNxRateGrid_GridTitle(3)", "买价"),
                    ResText(Resources, "TNxRateGrid", "TNxRateGrid_GridTitle(4)", "图表")});
}

void TNxRateGrid::SetProducts(TProducts* products)
{
    m_products = products;
    ReloadProducts();
}

bool TNxRateGrid::HasNoChart(std::string_view symbol)
{
    return SameText(symbol, "USDCNY") || SameText(symbol, "USDX");
}

void TNxRateGrid::ReloadProducts()
{
    if (!m_products)
        return;
    {
        // The list stays locked while the rows, the row count and the name cells are built, so the
        // product count and items can't change in between.
        std::lock_guard listLock(m_products->Mutex());
        ClearData();
        const int n = m_products->Count();
        m_rows.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const TProductItem* p = m_products->GetItem(i);
            TRowDatas row;
            row.Symbol = p->Symbol;
            row.sName = GbkQ(p->sName);
            row.State = static_cast<uint8_t>(p->State);
            // Clamped so the count fits the uint8_t and FormatPrice gets 0 to 15 digits. For
            // example, 20 becomes 15 and -1 becomes 0.
            row.Digit = static_cast<uint8_t>(std::clamp(p->Digit, 0, 15));
            m_rows.push_back(std::move(row));
            // emplace does not overwrite. A duplicate symbol still gets its own row, but FindRow
            // and so TickUpdate only ever reach the first one.
            m_rowOfSymbol.emplace(p->Symbol, i); // the first row of a symbol wins
        }
        SetDataRowCount(n);
        for (int i = 0; i < n; ++i)
            SetDataCell(colName, i, m_rows[static_cast<std::size_t>(i)].sName);
        FitColumnsToContents();
        // The flicker timer starts only once products are loaded.
        SetFlickerActive(true);
        m_flickerTimer.start();
    }
    // Runs after the lock is released, so the OnSymbolSelected handler is called without the
    // product list's mutex held.
    if (!m_rows.empty()) {
        SelectRowQuietly(0);
        DataRowSelected(0);
    }
}

void TNxRateGrid::ClearData()
{
    TNxColGrid::ClearData();
    // The rows, the symbol map and the selection are cleared together, so FindRow never returns an
    // index past m_rows.
    m_rows.clear();
    m_rowOfSymbol.clear();
    m_selectedSymbol.clear();
}

int TNxRateGrid::FindRow(std::string_view symbol) const
{
    const auto it = m_rowOfSymbol.find(symbol);
    return it == m_rowOfSymbol.end() ? -1 : it->second;
}

const TRowDatas* TNxRateGrid::Row(int dataRow) const
{
    if (dataRow < 0 || dataRow >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(dataRow)];
}

// A tick for a symbol with no row is ignored.
void TNxRateGrid::TickUpdate(const TTickRecord& tick)
{
    const int r = FindRow(tick.SymbolView());
    if (r < 0)
        return;
    TRowDatas& row = m_rows[static_cast<std::size_t>(r)];
    row.Direction = tick.Direction;
    // Starts the highlight at 1200. The timer then lowers it by 500 per pass: 1200, 700, 200. It
    // stays at 200 while the direction is non-zero and falls to 0 when the direction is 0.
    row.FlickerTime = kFlickerStart;
    row.Bid = tick.Bid;
    row.Ask = tick.Ask;
    row.HasTick = true;
    // The price texts are only rebuilt by PrepareRow at the next repaint, so a burst of ticks
    // between repaints is formatted once.
    row.TextsCurrent = false;
    MarkRowDirty(r);
}

void TNxRateGrid::FlickerTimerTick()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        TRowDatas& row = m_rows[i];
        const int32_t before = row.FlickerTime;
        row.FlickerTime = row.Direction != 0 ? std::max(row.FlickerTime - kFlickerInterval, 200) : 0;
        // Only a change of the highlight shows; other passes need no repaint.
        if ((before > 500) != (row.FlickerTime > 500))
            MarkRowDirty(static_cast<int>(i));
    }
}

void TNxRateGrid::PrepareRow(int dataRow)
{
    if (dataRow < 0 || dataRow >= static_cast<int>(m_rows.size()))
        return;
    TRowDatas& row = m_rows[static_cast<std::size_t>(dataRow)];
    // A row without a tick has no prices to show, and a row whose texts are current needs no
    // formatting.
    if (row.TextsCurrent || !row.HasTick)
        return;
    const QString bid = QString::fromStdString(FormatPrice(row.Digit, false, "", row.Bid));
    const QString ask = QString::fromStdString(FormatPrice(row.Digit, true, "", row.Ask));
    SetDataCell(colBid, dataRow, bid);
    SetDataCell(colAsk, dataRow, ask);
    row.TextsCurrent = true;
}

int16_t TNxRateGrid::GetRowTrend(int dataRow)
{
    const TRowDatas* row = Row(dataRow);
    if (!row)
        return 0;
    // Rows in state 1 report their direction. Any other state reports 100 instead.
    return row->State == 1 ? row->Direction : 100;
}

void TNxRateGrid::GetCellLook(int dataRow, int dataCol, bool selected, TCellLook& look)
{
    const TRowDatas* row = Row(dataRow);
    if (!row)
        return;
    if (dataCol == colBid || dataCol == colAsk) {
        // The darker pair on the selected row keeps bid and ask apart under the selection colour.
        if (selected)
            look.Background = dataCol == colBid ? kBidSelected : kAskSelected;
        else
            look.Background = dataCol == colBid ? kBidBackground : kAskBackground;
        // The flash overrides both the normal and the selected background. Direction 0 or below
        // takes the down colour.
        if (row->FlickerTime > 500) {
            look.Background = row->Direction > 0 ? FlickerUpColor() : FlickerDownColor();
            look.Text = Qt::white;
        } else if (look.Text == FlickerUpColor() || look.Text == FlickerDownColor()) {
            // The trend colour as text on the light price cells needs more weight to be read.
            look.Text = look.Text.darker(150);
        }
    } else if (row->State == 0) {
        // Non-price cells of a row in state 0 take the palette's disabled text colour.
        look.Text = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    }
}

void TNxRateGrid::DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol)
{
    const TRowDatas* row = Row(dataRow);
    if (!row)
        return;
    if (dataCol == colArrow) {
        const int cx = rect.left() + rect.width() / 2;
        const int cy = rect.top() + rect.height() / 2;
        // Sets up a 10 by 10 pixel box centred in the cell. The triangle points up for a positive
        // direction and down otherwise, including 0.
        const int l = cx - 5;
        const int t = cy - 5;
        const int b = cy + 5;
        QPolygon triangle;
        QColor colour;
        if (row->Direction > 0) {
            triangle << QPoint(l + 5, t) << QPoint(l, b) << QPoint(l + 10, b);
            colour = FlickerUpColor();
        } else {
            triangle << QPoint(l, t) << QPoint(l + 10, t) << QPoint(l + 5, b);
            colour = FlickerDownColor();
        }
        painter->setPen(colour);
        painter->setBrush(colour);
        painter->drawPolygon(triangle);
    } else if (dataCol == colChart && !HasNoChart(row->Symbol)) {
        // The picture is centred in the cell and is not scaled.
        const QImage& pic = ChartPicture();
        painter->drawImage(rect.left() + (rect.width() - pic.width()) / 2,
                           rect.top() + (rect.height() - pic.height()) / 2, pic);
    }
}

void TNxRateGrid::DataCellDblClick(int dataRow, int dataCol)
{
    // Ignores rows past the grid's data row count. Row() also checks against m_rows.
    if (dataRow >= DataRowCount())
        return;
    const TRowDatas* row = Row(dataRow);
    if (!row)
        return;
    // A copy: a handler may reload the grid.
    const std::string symbol = row->Symbol;
    // With a chart handler set, the chart column never trades, even for a symbol without a chart.
    // Without a handler, the click falls through to the trade branch below.
    if (dataCol == colChart && OnSymbolNewChart) {
        if (!HasNoChart(symbol))
            OnSymbolNewChart(this, symbol);
        return;
    }
    // Rows in state 0 never trade.
    if (row->State != 0 && OnSymbolTrade) {
        // A click on bid means sell and a click on ask means buy. The name, arrow and chart
        // columns pass ttAll.
        const TTradeType type = dataCol == colBid   ? TTradeType::ttSell
                                : dataCol == colAsk ? TTradeType::ttBuy
                                                    : TTradeType::ttAll;
        OnSymbolTrade(this, symbol, type);
    }
}

void TNxRateGrid::DataRowSelected(int dataRow)
{
    const TRowDatas* row = Row(dataRow);
    if (!row)
        return;
    m_selectedSymbol = row->Symbol;
    if (OnSymbolSelected) {
        // The symbol is copied because the handler may reload the grid, which clears
        // m_selectedSymbol.
        const std::string symbol = m_selectedSymbol;
        OnSymbolSelected(this, symbol);
    }
}
