/*
 * Lists the customer's pending orders in a thirteen-column grid, one row per entry of the bound
 * TCustBills. SetBills stores the list and calls ReloadBills, which clears the grid, fills every
 * row through FillRow under the list's mutex and restores the selection by order number;
 * DataRowSelected records that number as the user moves. Products must be set before rows fill,
 * since FillRow looks up each order's product for its name, digits and lot format. A double click
 * hands the row's order number to OnBillPendViewEvent.
 */
#include "NxPendOrderGridS.h"

#include <mutex>

#include "core/ToolsUtils.h"
#include "records/CustBills.h"
#include "records/Products.h"
#include "terminal/NxOrderGridS.h"
#include "terminal/TextBridge.h"

namespace {

constexpr int kColumnWidths[13] = {80, 60, 50, 50, 55, 55, 55, 55, 50, 50, 55, 55, 120};

// Each byte of the text becomes one character (Latin-1).
QString Q(const std::string& latin)
{
    return QString::fromLatin1(latin.data(), static_cast<int>(latin.size()));
}

} // namespace

TNxPendOrderGridS::TNxPendOrderGridS(QWidget* parent)
    : TNxColGrid(parent, "TNxPendOrderGridS")
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Banding = true;
    LayOutColumns(kColumnWidths, 13, 2, 2);
    StretchColumn(12); // the time
}

void TNxPendOrderGridS::LoadTitles()
{
    LoadTitlesFrom({ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(0)", "订单"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(1)", "商品"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(2)", "类型"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(3)", "数量"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(4)", "建仓价"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(5)", "平仓价"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(6)", "止损"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(7)", "止盈"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(8)", "保证金"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(9)", "利润"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(10)", "加工费"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(11)", "利息"),
                    ResText(Resources, "TNxPendOrderGridS", "TNxPendOrderGridS_GridTitle(12)", "时间")});
}

void TNxPendOrderGridS::SetBills(TCustBills* bills)
{
    m_bills = bills;
    ReloadBills();
}

void TNxPendOrderGridS::ReloadBills()
{
    // The grid is emptied before the null check, so unbinding the list with SetBills(nullptr)
    // leaves no stale rows.
    ClearData();
    if (!m_bills)
        return;
    // The lock spans the count and every GetItem, so the rows match one consistent list even if
    // another thread changes it.
    std::lock_guard listLock(m_bills->Mutex());
    const int count = m_bills->Count();
    SetDataRowCount(count);
    // Only the first row carrying the remembered order number is reselected; with nothing
    // remembered or the order gone, kept stays -1 and no row is selected.
    int kept = -1;
    for (int i = 0; i < count; ++i) {
        FillRow(i);
        if (kept < 0 && !m_selectedBillId.empty() && m_bills->GetItem(i)->BillId == m_selectedBillId)
            kept = i;
    }
    FitColumnsToContents();
    if (kept >= 0)
        SelectRowQuietly(kept);
}

void TNxPendOrderGridS::DataRowSelected(int dataRow)
{
    if (!m_bills)
        return;
    std::lock_guard listLock(m_bills->Mutex());
    // An out-of-range row leaves the remembered number unchanged.
    if (dataRow >= 0 && dataRow < m_bills->Count())
        m_selectedBillId = m_bills->GetItem(dataRow)->BillId;
}

void TNxPendOrderGridS::TickUpdate(const TTickRecord&) {}

QString TNxPendOrderGridS::KindText(int itype, const std::string& stype)
{
    // Any nonzero itype counts as buy; an stype other than ES or EL yields an empty cell.
    const bool buy = itype != 0;
    if (stype == "ES")
        return buy ? LookupText("BuyES", "买入止损") : LookupText("SellES", "卖出止损");
    if (stype == "EL")
        return buy ? LookupText("BuyEL", "买入止盈") : LookupText("SellEL", "卖出止盈");
    return {};
}

void TNxPendOrderGridS::FillRow(int i)
{
    // ReloadBills calls this with the list lock already held; a row whose product is unknown is
    // left blank.
    if (!m_bills || i < 0 || i >= m_bills->Count() || !Products)
        return;
    const TCustBillItem* b = m_bills->GetItem(i);
    const TProductItem* p = Products->ProductBySymbol(b->Symbol);
    if (!p)
        return;
    const int digit = p->Digit;
    SetDataCell(0, i, GbkQ(b->BillId));
    SetDataCell(1, i, GbkQ(p->sName));
    SetDataCell(2, i, KindText(b->itype, b->stype));
    // The quantity is what remains open, Amount minus CloseAmount; for example 2.0 lots with 0.5
    // closed shows 1.5.
    SetDataCell(3, i, Q(LotsText(b->Amount - b->CloseAmount, p->DAmount, false)));
    SetDataCell(4, i, Q(FormatPrice(digit, false, "", b->OpenPrice)));
    SetDataCell(6, i, Q(FormatPrice(digit, true, "", b->Stop)));
    SetDataCell(7, i, Q(FormatPrice(digit, true, "", b->Limit)));
    SetDataCell(12, i, Q(DateTimeText("yyyy/mm/dd hh:nn", '.', b->dtOpen)));
}

void TNxPendOrderGridS::DataCellDblClick(int dataRow, int)
{
    if (!m_bills || !OnBillPendViewEvent)
        return;
    std::string billId;
    {
        // The order number is copied under the lock and the handler is called after it is
        // released, so the handler runs without the list held.
        std::lock_guard listLock(m_bills->Mutex());
        if (dataRow < 0 || dataRow >= m_bills->Count())
            return;
        billId = m_bills->GetItem(dataRow)->BillId;
    }
    OnBillPendViewEvent(this, billId);
}
