/*
 * Shows the customer's closed trades from a TCustHistorys list, one row per item. SetHistory
 * stores the list and reloads it. ReloadHistory clears the grid, then fills every row from its
 * item and that item's product while holding the list's mutex. m_arrows runs parallel to the rows
 * and records whether each row made a profit or a loss. The base grid's painting reads it back
 * through CellTextIndent and DrawCellExtra, which shift the order column's text and draw the
 * arrow.
 */
#include "NxHistOrderGrid.h"

#include <mutex>

#include <QPainter>

#include "core/ToolsUtils.h"
#include "records/CustHistorys.h"
#include "records/Products.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/NxPictures.h"
#include "terminal/TextBridge.h"

namespace {

constexpr int kColumnWidths[13] = {80, 60, 40, 50, 100, 55, 55, 55, 100, 50, 83, 50, 50};
const char* const kDateFormat = "yyyy/mm/dd hh:nn";
constexpr int kArrowGap = 2;

// Maps each byte to one character; the formatting helpers' std::string results are passed through
// it.
QString Q(const std::string& latin)
{
    return QString::fromLatin1(latin.data(), static_cast<int>(latin.size()));
}

} // namespace

TNxHistOrderGrid::TNxHistOrderGrid(QWidget* parent)
    : TNxColGrid(parent, "TNxHistOrderGrid")
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Banding = true;
    // The first two columns are aligned left, the rest right; the preferred width is the sum of
    // the widths, 828, plus 5, giving 833.
    LayOutColumns(kColumnWidths, 13, 2, 5);
    // The product column takes the spare width; the other columns keep the widths set above.
    StretchColumn(1); // the product: the figures keep their widths
}

void TNxHistOrderGrid::LoadTitles()
{
    // The order of this list is the column order that FillRow writes.
    LoadTitlesFrom({ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(0)", "订单"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(1)", "商品"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(2)", "类型"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(3)", "数量"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(4)", "开仓时间"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(5)", "建仓价"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(6)", "止损"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(7)", "止盈"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(8)", "平仓时间"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(9)", "平仓价"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(10)", "利润"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(11)", "加工费"),
                    ResText(Resources, "TNxHistOrderGrid", "TNxHistOrderGrid_GridTitle(12)", "利息")});
}

void TNxHistOrderGrid::SetHistory(TCustHistorys* historys)
{
    m_historys = historys;
    ReloadHistory();
}

void TNxHistOrderGrid::ReloadHistory()
{
    // Clearing first means that without a list the grid ends empty and shows no arrows.
    ClearData();
    m_arrows.clear();
    if (m_historys) {
        // Count and every GetItem read are made under one lock, so the rows match one state of the
        // list.
        std::lock_guard listLock(m_historys->Mutex());
        const int count = m_historys->Count();
        SetDataRowCount(count);
        // Every row starts blank, so a row FillRow leaves unfilled gets neither an arrow nor an
        // indent.
        m_arrows.assign(static_cast<std::size_t>(count), rowBlank);
        for (int i = 0; i < count; ++i)
            FillRow(i);
        FitColumnsToContents();
    }
    // Runs even without a list, so that the cleared grid reaches the screen.
    RepaintAll();
}

void TNxHistOrderGrid::FillRow(int i)
{
    // A missing Products table or an unknown product leaves the row empty and its arrow blank.
    if (!m_historys || i < 0 || i >= m_historys->Count() || !Products)
        return;
    const TCustHistoryItem* h = m_historys->GetItem(i);
    const TProductItem* p = Products->ProductBySymbol(h->SYMBOL);
    if (!p)
        return;
    const int digit = p->Digit;
    SetDataCell(0, i, GbkQ(h->OPENBILLID));
    SetDataCell(1, i, GbkQ(p->sName));
    // ITYPE 0 reads as Sell; any other value reads as Buy.
    SetDataCell(2, i, h->ITYPE == 0 ? LookupText("Sell", "卖出") : LookupText("Buy", "买入"));
    SetDataCell(3, i, Q(LotsText(h->AMOUNT, p->DAmount, true)));
    SetDataCell(4, i, Q(DateTimeTextShort(kDateFormat, '.', h->OPENDT)));
    SetDataCell(5, i, Q(FormatPrice(digit, false, "", h->OPENPRICE)));
    SetDataCell(6, i, Q(FormatPrice(digit, true, "", h->Stop)));
    SetDataCell(7, i, Q(FormatPrice(digit, true, "", h->Limit)));
    SetDataCell(8, i, Q(DateTimeTextShort(kDateFormat, '.', h->CLOSEDT)));
    SetDataCell(9, i, Q(FormatPrice(digit, true, "", h->CLOSEPRICE)));
    SetDataCell(10, i, Q(FormatAmount(2, false, "", h->MTMPL)));
    SetDataCell(11, i, Q(FormatAmount(2, false, "", h->Comm)));
    SetDataCell(12, i, Q(FormatAmount(2, false, "", h->Prms)));
    // A profit of exactly zero counts as profit and gets the up arrow.
    m_arrows[static_cast<std::size_t>(i)] = h->MTMPL >= 0 ? rowProfit : rowLoss;
}

bool TNxHistOrderGrid::RowShowsProfit(int dataRow) const
{
    return dataRow >= 0 && dataRow < static_cast<int>(m_arrows.size()) &&
           m_arrows[static_cast<std::size_t>(dataRow)] == rowProfit;
}

int TNxHistOrderGrid::CellTextIndent(int dataRow, int dataCol)
{
    // Only the order column of a row with an arrow is indented, by the arrow's width plus the gap;
    // a 9-pixel arrow, for example, gives 11.
    if (dataCol != 0 || dataRow < 0 || dataRow >= static_cast<int>(m_arrows.size()) ||
        m_arrows[static_cast<std::size_t>(dataRow)] == rowBlank)
        return 0;
    return ArrowUp3Picture().width() + kArrowGap;
}

void TNxHistOrderGrid::DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol)
{
    if (dataCol != 0 || dataRow < 0 || dataRow >= static_cast<int>(m_arrows.size()))
        return;
    const char kind = m_arrows[static_cast<std::size_t>(dataRow)];
    if (kind == rowBlank)
        return;
    const QImage& pic = kind == rowProfit ? ArrowUp3Picture() : ArrowDown3Picture();
    // The arrow sits kArrowGap right of the cell's edge and is centred vertically: a 19-pixel row
    // with a 7-pixel arrow puts it 6 pixels down.
    painter->drawImage(rect.left() + kArrowGap, rect.top() + (rect.height() - pic.height()) / 2, pic);
}
