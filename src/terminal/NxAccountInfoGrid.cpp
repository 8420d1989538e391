/*
 * A two-column grid of one customer's account figures. Column 0 holds the titles and column 1 the
 * values; row 0 holds the customer id and first name instead. RefreshValues copies the figures
 * into a cache and marks changed rows dirty. The base grid's repaint clock later calls PrepareRow,
 * which formats the cached number into the value cell. LoadTitles reads the translated titles and
 * widens the first column to fit the widest bold title. The customer record is held by pointer and
 * is not owned.
 */
#include "NxAccountInfoGrid.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>

#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "terminal/TextBridge.h"

namespace {

// The padding either side of a cell's text and the grid line.
constexpr int kCellMargin = 8;

} // namespace

TNxAccountInfoGrid::TNxAccountInfoGrid(QWidget* parent)
    : TNxColGrid(parent, "TNxAccountInfoGrid")
{
    // The grid is sized to its two columns, so it never scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A low window still reaches the last row.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetDataColCount(2);
    SetDataRowCount(kRows);
    Banding = true;
    Column(0).Alignment = Column(0).HeaderAlignment = Qt::AlignLeft;
    Column(0).Width = 105;
    Column(1).Alignment = Column(1).HeaderAlignment = Qt::AlignRight;
    Column(1).Width = 110;
    // The grid width is the two columns plus 2 pixels for the grid lines.
    SetGridWidth(105 + 110 + 2);
    ApplyColumnWidths();
    // Every row starts as current, so nothing is formatted until RefreshValues stores a value and
    // clears that row's flag.
    m_current.fill(true);
}

void TNxAccountInfoGrid::ApplyDefaultLook()
{
    TNxColGrid::ApplyDefaultLook();
    ShowSelection = false;
    SetDefaultRowHeight(22);
    QFont header = horizontalHeader()->font();
    header.setBold(true);
    horizontalHeader()->setFont(header);
}

void TNxAccountInfoGrid::LoadTitles()
{
    SetColumnTitle(0, ResText(Resources, "TNxAccountInfoGrid", "InfoTitle", "基本信息资料"));
    // Row 0 has no title because its cells hold the customer's id and name.
    const QString rows[kRows] = {
        QString(),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(1)", "余额"),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(2)", "净值"),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(3)", "冻结"),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(4)", "盈亏"),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(5)", "已用保证金"),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(6)", "可用保证金"),
        ResText(Resources, "TNxAccountInfoGrid", "TNxAccountInfoGrid_GridTitle(7)", "风险率")};
    for (int i = 1; i < kRows; ++i)
        SetDataCell(0, i, rows[i]);
    // The row titles are drawn bold: the first column, and the grid with it, take the widest
    // (a language's longer words would be cut otherwise).
    QFont bold(Column(0).FontName, Column(0).FontSize);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Starting from the current width means the column only grows. For example, a title 120 pixels
    // wide plus the 8-pixel margin needs 128, which beats 105.
    int width = Column(0).Width;
    for (const QString& title : rows)
        width = std::max(width, metrics.horizontalAdvance(title) + kCellMargin);
    Column(0).Width = width;
    // Continuing that example, the grid becomes 128 + 110 + 2 = 240 pixels wide.
    SetGridWidth(Column(0).Width + Column(1).Width + 2);
    ApplyColumnWidths();
    RepaintAll();
}

void TNxAccountInfoGrid::SetCustomer(TCustomerItem* customer)
{
    // Changing the customer refills everything, titles included.
    m_customer = customer;
    FillAll();
}

void TNxAccountInfoGrid::FillAll()
{
    // Titles are loaded first, so the header and row titles appear even when no customer is
    // attached.
    LoadTitles();
    if (!m_customer)
        return;
    SetDataCell(0, 0, GbkQ(m_customer->CustId));
    SetDataCell(1, 0, GbkQ(m_customer->FirstName));
    // RefreshValues only marks rows; the loop below formats every stale row now instead of waiting
    // for the repaint clock.
    RefreshValues();
    for (int i = 1; i < kRows; ++i)
        PrepareRow(i);
}

void TNxAccountInfoGrid::RefreshValues()
{
    if (!m_customer)
        return;
    // Index 0 is a placeholder that lines the array up with the grid's data rows.
    const double values[kRows] = {0,
                                  m_customer->Balance,
                                  m_customer->Equity,
                                  m_customer->MC,
                                  m_customer->MTMpl,
                                  m_customer->usedMrg,
                                  m_customer->usblMrg,
                                  m_customer->RiskRate()};
    for (int i = 1; i < kRows; ++i) {
        const auto r = static_cast<std::size_t>(i);
        // A row is skipped only if its value is unchanged, already formatted and its cell is not
        // empty. With the zeroed cache, a first customer whose frozen amount is 0 still gets that
        // cell written, because the cell is empty.
        if (m_values[r] == values[i] && m_current[r] && !GetDataCell(1, i).isEmpty())
            continue;
        m_values[r] = values[i];
        // Clearing the flag lets PrepareRow format this row when the mark is flushed.
        m_current[r] = false;
        MarkRowDirty(i);
    }
}

void TNxAccountInfoGrid::PrepareRow(int dataRow)
{
    // Row 0 and rows out of range have no number to format.
    if (dataRow < 1 || dataRow >= kRows)
        return;
    const auto r = static_cast<std::size_t>(dataRow);
    if (m_current[r])
        return;
    // Values get two decimals; the last row, the risk rate, also gets a percent sign.
    std::string text = FormatAmount(2, false, "", m_values[r]);
    if (dataRow == kRows - 1)
        text += '%';
    // Writing the cell goes through the base grid, which widens column 1 if the text no longer
    // fits.
    SetDataCell(1, dataRow, QString::fromLatin1(text.data(), static_cast<int>(text.size())));
    m_current[r] = true;
}

// Only the title column is drawn bold; the value column keeps the base look.
void TNxAccountInfoGrid::GetCellLook(int, int dataCol, bool, TCellLook& look)
{
    if (dataCol == 0)
        look.Bold = true;
}
