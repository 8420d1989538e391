/*
 * Shows the customer's open positions (bills) and keeps their market figures current. ReloadBills
 * rebuilds every row from TCustBills under its mutex. Alongside the rows it keeps a copy of each
 * row's changing values and an index from symbol to rows. TickUpdate copies the new close price,
 * margin and profit for the tick's symbol and only marks those rows. PrepareRow then formats them
 * when the row is about to be painted. Double clicks and selections are passed on through the
 * callbacks with the bill's id, and that id keeps the selection on the same bill across reloads.
 */
#include "NxOrderGridS.h"

#include <mutex>

#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/Products.h"
#include "records/TickRecord.h"
#include "terminal/TextBridge.h"

namespace {

constexpr int kColumnWidths[13] = {80, 60, 40, 50, 55, 55, 55, 55, 50, 50, 55, 55, 130};
const char* const kDateFormat = "yyyy/mm/dd hh:nn";

QString Q(const std::string& latin)
{
    return QString::fromLatin1(latin.data(), static_cast<int>(latin.size()));
}

} // namespace

std::string LotsText(double amount, int dAmount, bool asAmount)
{
    // The lot count is amount divided by dAmount, and a dAmount of 0 gives 0 lots. Two decimals
    // are used below 0.1 lots, otherwise one: 500 / 10000 = 0.05 gets two decimals, while 25000 /
    // 10000 = 2.5 gets one.
    const double lots = dAmount == 0 ? 0.0 : amount / dAmount;
    const int decimals = lots < 0.1 ? 2 : 1;
    return asAmount ? FormatAmount(decimals, false, "", lots) : FormatPrice(decimals, false, "", lots);
}

TNxOrderGridS::TNxOrderGridS(QWidget* parent)
    : TNxColGrid(parent, "TNxOrderGridS")
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Banding = true;
    // No border allowance: the preferred width is just the column widths' sum, 790.
    LayOutColumns(kColumnWidths, 13, 2, 0);
    // The time column is last, so it takes the window's spare width and is aligned left.
    StretchColumn(12); // the time
}

void TNxOrderGridS::ApplyDefaultLook()
{
    TNxColGrid::ApplyDefaultLook();
    // Set after the base look, so this colour replaces the default selection colour.
    SelectionColor = QColor(255, 128, 0);
}

void TNxOrderGridS::LoadTitles()
{
    LoadTitlesFrom({ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(0)", "订单"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(1)", "商品"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(2)", "类型"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(3)", "数量"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(4)", "建仓价"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(5)", "平仓价"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(6)", "止损"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(7)", "止盈"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(8)", "保证金"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(9)", "利润"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(10)", "加工费"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(11)", "利息"),
                    ResText(Resources, "TNxOrderGridS", "TNxOrderGridS_GridTitle(12)", "时间")});
}

void TNxOrderGridS::SetBills(TCustBills* bills)
{
    m_bills = bills;
    ReloadBills();
}

void TNxOrderGridS::SetCustomer(TCustomerItem* customer)
{
    m_customer = customer;
    ReloadBills();
}

void TNxOrderGridS::ReloadBills()
{
    // Both are declared outside the locked block because the selection is made after the lock is
    // released; DataRowSelected locks the list itself.
    int count = 0;
    int kept = -1;
    {
        ClearData();
        m_values.clear();
        m_rowsOfSymbol.clear();
        // Without a list the grid stays empty, and the remembered bill id is kept.
        if (!m_bills)
            return;
        std::lock_guard listLock(m_bills->Mutex());
        count = m_bills->Count();
        SetDataRowCount(count);
        m_values.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            FillRow(i);
            // Only the first row whose bill id matches the remembered selection is kept, so the
            // selection follows that bill to its new row.
            if (kept < 0 && !m_selectedBillId.empty() && m_bills->GetItem(i)->BillId == m_selectedBillId)
                kept = i;
        }
        FitColumnsToContents();
    }
    // The selection stays on its position wherever the reload puts it; only
    // when that position is gone does the first row take over.
    if (kept >= 0) {
        // The bill was already announced when it was selected, so no event is raised.
        SelectRowQuietly(kept);
    } else if (count > 0) {
        SelectRowQuietly(0);
        // The first row is announced, which also stores its bill id as the new selection.
        DataRowSelected(0);
    } else {
        m_selectedBillId.clear();
    }
}

void TNxOrderGridS::FillRow(int i)
{
    if (!m_bills || i < 0 || i >= m_bills->Count() || !Products)
        return;
    const TCustBillItem* b = m_bills->GetItem(i);
    const TProductItem* p = Products->ProductBySymbol(b->Symbol);
    if (!p)
        return;
    // The Sell and Buy texts are looked up once and reused for every row.
    if (m_sellText.isEmpty()) {
        m_sellText = LookupText("Sell", "卖出");
        m_buyText = LookupText("Buy", "买入");
    }
    const int digit = p->Digit;
    SetDataCell(0, i, GbkQ(b->BillId));
    SetDataCell(1, i, GbkQ(p->sName));
    SetDataCell(2, i, b->itype == 0 ? m_sellText : m_buyText);
    // The remaining amount is the open amount minus the amount already closed. Columns 5, 8 and 9
    // are written by PrepareRow from the copied values.
    SetDataCell(3, i, Q(LotsText(b->Amount - b->CloseAmount, p->DAmount, false)));
    SetDataCell(4, i, Q(FormatPrice(digit, false, "", b->OpenPrice)));
    SetDataCell(6, i, Q(FormatPrice(digit, true, "", b->Stop)));
    SetDataCell(7, i, Q(FormatPrice(digit, true, "", b->Limit)));
    SetDataCell(10, i, Q(FormatAmount(2, false, "", b->Comm)));
    SetDataCell(11, i, Q(FormatAmount(2, false, "", b->Prms)));
    SetDataCell(12, i, Q(DateTimeText(kDateFormat, '.', b->dtOpen)));
    TRowValues& v = m_values[static_cast<std::size_t>(i)];
    v.Digit = digit;
    v.ClosePrice = b->ClosePrice;
    v.usedMrg = b->usedMrg;
    v.MTMpl = b->MTMpl;
    v.Filled = true;
    // Marking the texts stale makes the PrepareRow call below write columns 5, 8 and 9 now.
    v.TextsCurrent = false;
    PrepareRow(i);
    // Several bills of one symbol share a list. Rows returned early above are not indexed, so
    // ticks never update them.
    m_rowsOfSymbol[b->Symbol].push_back(i);
}

void TNxOrderGridS::PrepareRow(int dataRow)
{
    if (dataRow < 0 || dataRow >= static_cast<int>(m_values.size()))
        return;
    TRowValues& v = m_values[static_cast<std::size_t>(dataRow)];
    // Rows never filled, or already formatted, are skipped, so flushing a row twice formats it
    // once.
    if (!v.Filled || v.TextsCurrent)
        return;
    SetDataCell(5, dataRow, Q(FormatPrice(v.Digit, true, "", v.ClosePrice)));
    SetDataCell(8, dataRow, Q(FormatAmount(2, false, "", v.usedMrg)));
    SetDataCell(9, dataRow, Q(FormatAmount(2, false, "", v.MTMpl)));
    v.TextsCurrent = true;
}

void TNxOrderGridS::TickUpdate(const TTickRecord& tick)
{
    if (!m_bills)
        return;
    std::lock_guard listLock(m_bills->Mutex());
    const auto it = m_rowsOfSymbol.find(tick.SymbolView());
    if (it == m_rowsOfSymbol.end())
        return;
    const int count = m_bills->Count();
    for (int row : it->second) {
        // The index is only rebuilt by ReloadBills, so rows past the list's current count are
        // skipped.
        if (row >= count)
            continue;
        const TCustBillItem* b = m_bills->GetItem(row);
        TRowValues& v = m_values[static_cast<std::size_t>(row)];
        v.ClosePrice = b->ClosePrice;
        v.usedMrg = b->usedMrg;
        v.MTMpl = b->MTMpl;
        v.TextsCurrent = false;
        // Only a mark: formatting waits for the shared repaint, so a burst of ticks costs one
        // formatting per row.
        MarkRowDirty(row);
    }
}

void TNxOrderGridS::DataCellDblClick(int dataRow, int dataCol)
{
    if (!m_bills)
        return;
    std::string billId;
    {
        std::lock_guard listLock(m_bills->Mutex());
        if (dataRow < 0 || dataRow >= m_bills->Count())
            return;
        // The id is copied under the lock; the callbacks below run after the lock is released.
        billId = m_bills->GetItem(dataRow)->BillId;
    }
    // Stop (column 6) and limit (column 7) raise OnBillStopLimit, and any other column asks to
    // close the trade. Without the handler, a double click on columns 6 or 7 does nothing.
    if (dataCol == 6 || dataCol == 7) {
        if (OnBillStopLimit)
            OnBillStopLimit(this, billId, dataCol == 6 ? TTradePendType::tpStop : TTradePendType::tpLimit);
        return;
    }
    if (OnBillCloseTradeEvent)
        OnBillCloseTradeEvent(this, billId);
}

void TNxOrderGridS::DataRowSelected(int dataRow)
{
    if (!m_bills)
        return;
    std::string billId;
    std::string sType;
    {
        std::lock_guard listLock(m_bills->Mutex());
        if (dataRow < 0 || dataRow >= m_bills->Count())
            return;
        const TCustBillItem* b = m_bills->GetItem(dataRow);
        billId = b->BillId;
        sType = b->stype;
    }
    // ReloadBills uses the remembered id to find this bill again after a reload.
    m_selectedBillId = billId;
    if (OnBillSelected)
        OnBillSelected(this, billId, sType);
}
