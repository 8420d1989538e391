/*
 * Builds the in-memory tables a statement is printed from. Build drops the tables of the last
 * build, then adds the company and customer rows and the fund summary. After that it adds either
 * the fund list (Activity) or the closed history with the open and pending bills. NewTable creates
 * each table from its layout and keeps it in m_dataSets. A failed query leaves its table out and
 * its name in m_failed, while the other tables are still built. AddRow writes each record, then
 * overwrites TradeNum with lots and Symbol with the product's display name.
 */
#include "session/StatementTables.h"

#include <algorithm>
#include <mutex>

#include "records/Companys.h"
#include "records/CustBillQuery.h"
#include "records/CustBills.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/DataSet.h"
#include "records/DataSetLayouts.h"
#include "records/Products.h"
#include "session/AppDM.h"

namespace {

// Rows in the order of a key; the lists keep their own order.
template <class TList, class TKey> auto Sorted(const TList& list, TKey key)
{
    using TItem = std::remove_pointer_t<decltype(list.GetItem(0))>;
    // Pointers into the list, so they stay valid only while the list is unchanged. stable_sort
    // keeps the list's order for equal keys.
    std::vector<const TItem*> items;
    items.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.GetItem(i));
    std::stable_sort(items.begin(), items.end(), [&](const TItem* a, const TItem* b) { return key(*a) < key(*b); });
    return items;
}

// One row from a record; then the lots and the product's display name.
void AddRow(TDataSet& ds, const TCollectionItemEx& item, const TProducts& products, const std::string& symbol,
            double amount, bool lots)
{
    ds.Append();
    item.WriteToDataSet(&ds);
    // Fund rows pass false, so their amount argument is not used.
    if (lots)
        ds.FindField("TradeNum")->SetFloat(products.LotsOfAmount(symbol, amount));
    // The record's Symbol is replaced after it is written, so the table shows the display name.
    ds.FindField("Symbol")->SetString(products.GetProductName(symbol));
    ds.Post();
}

void AddBills(TDataSet& ds, const TCustBills& bills, const TProducts& products, bool open)
{
    // A copy under the list's lock: pushes cannot change the table while it prints.
    std::lock_guard<std::recursive_mutex> guard(bills.Mutex());
    for (const TCustBillItem* b : Sorted(bills, [](const TCustBillItem& x) { return x.dtOpen; }))
        AddRow(ds, *b, products, b->Symbol, open ? b->Amount - b->CloseAmount : b->Amount, true);
}

} // namespace

TStatementTables::TStatementTables() = default;
TStatementTables::~TStatementTables() = default;

TDataSet& TStatementTables::NewTable(const char* name, void (*define)(TDataSet&))
{
    // Each table is held by unique_ptr, so the reference NewTable returns survives later growth of
    // the vector.
    m_dataSets.push_back(std::make_unique<TDataSet>(name));
    TDataSet& ds = *m_dataSets.back();
    define(ds);
    ds.Open();
    return ds;
}

void TStatementTables::Build(TAppDM& dm, TKind kind, TDateTime start, TDateTime end)
{
    m_kind = kind;
    m_start = start;
    m_end = end;
    // The references from the last build die here.
    m_dataSets.clear();
    m_failed.clear();
    const TCustomerItem& customer = dm.Customer();
    const TProducts& products = dm.Products();

    TDataSet& company = NewTable("DBCompany", DataSetLayouts::DefineCompanyFields);
    company.Append();
    dm.RootCompany().WriteToDataSet(&company);
    company.Post();
    TDataSet& cust = NewTable("DBCustomer", DataSetLayouts::DefineCustomerFields);
    cust.Append();
    customer.WriteToDataSet(&cust);
    cust.Post();

    TCustFund_Query fundQuery;
    fundQuery.CustId = customer.CustId;
    fundQuery.CompId = customer.CompId;
    fundQuery.SubCust = 1;
    fundQuery.CustiType = customer.itype;
    fundQuery.dtStart = start;
    fundQuery.dtEnd = end;
    TCustFundSumms summs;
    // A failed summary is recorded and the build goes on.
    if (dm.QueryFundSumms(fundQuery, summs))
        summs.SaveToDataSet(&NewTable("DBFundSummary", DataSetLayouts::DefineFundSummFields));
    else
        m_failed.emplace_back("DBFundSummary");

    if (kind == TKind::Activity) {
        TCustFunds funds;
        if (!dm.QueryFunds(fundQuery, funds)) {
            m_failed.emplace_back("DBFundList");
            // An Activity statement ends with the fund list; when that query fails, Build returns
            // with no fund list table.
            return;
        }
        TDataSet& ds = NewTable("DBFundList", DataSetLayouts::DefineFundFields);
        for (const TCustFundItem* f : Sorted(funds, [](const TCustFundItem& x) { return x.DTLOG; }))
            AddRow(ds, *f, products, f->SYMBOL, 0, false);
        return;
    }

    TCustBill_Query billQuery;
    billQuery.CustId = customer.CustId;
    billQuery.CompId = customer.CompId;
    billQuery.CustiType = -1;
    billQuery.subCust = 1;
    billQuery.BillState = -1;
    billQuery.dtStart = start;
    billQuery.dtEnd = end;
    TCustHistorys historys;
    if (dm.QueryHistory(billQuery, historys)) {
        TDataSet& ds = NewTable("DBHistoryList", DataSetLayouts::DefineHistoryFields);
        for (const TCustHistoryItem* h : Sorted(historys, [](const TCustHistoryItem& x) { return x.CLOSEDT; }))
            AddRow(ds, *h, products, h->SYMBOL, h->AMOUNT, true);
    } else {
        m_failed.emplace_back("DBHistoryList");
    }
    // The bill tables are always added, from the session's live lists; start and end do not filter
    // them.
    AddBills(NewTable("DBCustBills", DataSetLayouts::DefineBillFields), dm.OpenBills(), products, true);
    AddBills(NewTable("DBCustPendBills", DataSetLayouts::DefineBillFields), dm.PendingBills(), products, false);
}
