// Queries: what a session loads and asks for, answered from the live lists and the store.
#include "server/TradingEngine.h"

#include "core/ToolsUtils.h"
#include "records/CustBillQuery.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/TradeCodes.h"
#include "records/TradeRules.h"
#include "server/EngineShared.h"
#include "server/RecordStore.h"

using namespace EngineShared;

namespace {

// Rows of one history or fund answer; older rows need a shorter period.
constexpr int kMaxQueryRows = 5000;
constexpr double kFarFuture = 2958465.0; // 9999-12-31

} // namespace

// Sends every parameter row; the payload is ignored.
void TTradingEngine::GetSysParams(int session, uint32_t rid, const unsigned char* /*p*/, std::size_t /*n*/)
{
    m_payload.clear();
    for (int i = 0; i < m_params.Count(); ++i)
        AppendRecord(m_payload, *m_params.GetItem(i));
    Answer(session, rid, TradeCode::SysParams, m_payload);
}

// The id is matched case-insensitively. The clearing is done on a copy, so the live company keeps
// its Password. An unknown id answers NoAccount.
void TTradingEngine::GetCompany(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    const std::string id = PayloadText(p, n);
    for (int i = 0; i < m_companies.Count(); ++i) {
        const TCompanyItem* comp = m_companies.GetItem(i);
        if (!SameText(comp->CompId, id))
            continue;
        TCompanyItem copy = *comp;
        copy.Password.clear(); // a digest is no business of the clients
        m_payload.clear();
        AppendRecord(m_payload, copy);
        Answer(session, rid, TradeCode::Company, m_payload);
        return;
    }
    AnswerError(session, rid, TradeMsg::NoAccount);
}

// AccessibleCustomer decides whether this session may see the named account. The account is
// revalued first, so its figures reflect the current quotes.
void TTradingEngine::GetCustomer(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustomerItem* c = AccessibleCustomer(session, PayloadText(p, n));
    if (c == nullptr) {
        AnswerError(session, rid, TradeMsg::OperationRefused);
        return;
    }
    Valuate(*c);
    m_payload.clear();
    AppendCustomer(session, *c);
    Answer(session, rid, TradeCode::Customer, m_payload);
}

void TTradingEngine::GetProducts(int session, uint32_t rid, const unsigned char* /*p*/, std::size_t /*n*/)
{
    m_payload.clear();
    for (int i = 0; i < m_products.Count(); ++i)
        AppendRecord(m_payload, *m_products.GetItem(i));
    Answer(session, rid, TradeCode::Products, m_payload);
}

// Sends only the rows for the named company; if there are none, the answer is empty.
void TTradingEngine::GetCompParams(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    const std::string id = PayloadText(p, n);
    m_payload.clear();
    for (int i = 0; i < m_compParams.Count(); ++i)
        if (SameText(m_compParams.GetItem(i)->CompId, id))
            AppendRecord(m_payload, *m_compParams.GetItem(i));
    Answer(session, rid, TradeCode::CompParams, m_payload);
}

// Decodes the query and checks access. On either failure it has already answered, so callers just
// return when it gives null.
template <class TQuery>
TCustomerItem* TTradingEngine::QueryAccount(int session, uint32_t rid, const unsigned char* p, std::size_t n, TQuery& q)
{
    if (!Decode(q, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return nullptr;
    }
    TCustomerItem* c = AccessibleCustomer(session, q.CustId);
    if (c == nullptr)
        AnswerError(session, rid, TradeMsg::OperationRefused);
    return c;
}

void TTradingEngine::QueryBills(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustBill_Query q;
    TCustomerItem* c = QueryAccount(session, rid, p, n, q);
    if (c == nullptr)
        return;
    m_payload.clear();
    // BillState chooses between open positions and pending orders. Any other state gets an empty
    // answer. Revaluing here changes the live entries, not copies.
    TCustBills* list = q.BillState == kStateOpen ? &m_positions : q.BillState == kStatePending ? &m_pending : nullptr;
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
        TCustBillItem* b = list->GetItem(i);
        if (b->CustId != c->CustId || (!q.Symbol.empty() && !SameText(q.Symbol, b->Symbol)))
            continue;
        if (TProductItem* prod = m_products.ProductBySymbol(b->Symbol)) {
            // Positions are revalued in full. Pending orders only get their ClosePrice refreshed.
            if (list == &m_positions)
                TCustBills::RevalueWith(*b, *prod);
            else
                b->ClosePrice = TradeRules::PendingClosePrice(*prod, b->itype == 1);
        }
        AppendRecord(m_payload, *b);
    }
    Answer(session, rid, TradeCode::QueryBills, m_payload);
}

void TTradingEngine::QueryHistory(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustBill_Query q;
    TCustomerItem* c = QueryAccount(session, rid, p, n, q);
    if (c == nullptr)
        return;
    std::string where = "CUSTID = ? AND CLOSEDT >= ? AND CLOSEDT <= ?";
    // A dtEnd of zero or less means no upper bound. A known symbol is replaced with the product's
    // own spelling before it is used as a filter.
    std::vector<TRecordStore::TValue> values{c->CustId, q.dtStart, q.dtEnd > 0 ? q.dtEnd : kFarFuture};
    if (!q.Symbol.empty()) {
        const TProductItem* prod = m_products.ProductBySymbol(q.Symbol);
        where += " AND SYMBOL = ?";
        values.emplace_back(prod ? prod->Symbol : q.Symbol);
    }
    TCustHistorys rows;
    // The order clause also carries the row limit, so at most kMaxQueryRows rows come back, lowest
    // FID first.
    m_store.Load(kHistorys, rows, where, values, "FID LIMIT " + std::to_string(kMaxQueryRows));
    m_payload.clear();
    for (int i = 0; i < rows.Count(); ++i)
        AppendRecord(m_payload, *rows.GetItem(i));
    Answer(session, rid, TradeCode::QueryHistory, m_payload);
}

void TTradingEngine::QueryFunds(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    AnswerFunds(session, rid, p, n, false);
}

void TTradingEngine::QueryFundSumms(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    AnswerFunds(session, rid, p, n, true);
}

// With summary false, the matching fund rows are listed. With summary true, the answer is one
// summary record for the period.
void TTradingEngine::AnswerFunds(int session, uint32_t rid, const unsigned char* p, std::size_t n, bool summary)
{
    TCustFund_Query q;
    TCustomerItem* c = QueryAccount(session, rid, p, n, q);
    if (c == nullptr)
        return;
    const double end = q.dtEnd > 0 ? q.dtEnd : kFarFuture;
    if (!summary) {
        std::string where = "CUSTID = ? AND DTLOG >= ? AND DTLOG <= ?";
        std::vector<TRecordStore::TValue> values{c->CustId, q.dtStart, end};
        // A blank type lists every kind. Otherwise the type is trimmed and uppercased before the
        // match.
        if (!Trim(q.stype).empty()) {
            where += " AND FUNDTYPE = ?";
            values.emplace_back(UpperCase(Trim(q.stype)));
        }
        TCustFunds rows;
        m_store.Load(kFunds, rows, where, values, "FID LIMIT " + std::to_string(kMaxQueryRows));
        m_payload.clear();
        for (int i = 0; i < rows.Count(); ++i)
            AppendRecord(m_payload, *rows.GetItem(i));
        Answer(session, rid, TradeCode::Funds, m_payload);
        return;
    }

    TCustFundSummItem s;
    s.CustId = c->CustId;
    s.iCustId = c->iCustId;
    s.compid = c->CompId;
    s.custname = CustomerName(*c);
    s.Sale = c->Sale;
    s.dtStart = q.dtStart;
    // dtEnd is returned as the client sent it, even 0, while the loads use end.
    s.dtEnd = q.dtEnd;
    for (int i = 0; i < m_companies.Count(); ++i)
        if (SameText(m_companies.GetItem(i)->CompId, c->CompId))
            s.CompName = m_companies.GetItem(i)->CName;
    // The balance before the period is the balance after the last earlier movement.
    TCustFunds before;
    // The opening balance is the LASTAMOUNT of the most recent earlier movement, or 0 if there is
    // none.
    m_store.Load(kFunds, before, "CUSTID = ? AND DTLOG < ?", {c->CustId, q.dtStart}, "FID DESC LIMIT 1");
    s.Balance_Start = before.Count() ? before.GetItem(0)->LASTAMOUNT : 0;
    s.Balance_End = s.Balance_Start;
    TCustFunds rows;
    // There is no row limit here. Each known kind adds to its own total, and rows of other kinds
    // still move Balance_End, which ends as the last row's LASTAMOUNT.
    m_store.Load(kFunds, rows, "CUSTID = ? AND DTLOG >= ? AND DTLOG <= ?", {c->CustId, q.dtStart, end}, "FID");
    for (int i = 0; i < rows.Count(); ++i) {
        const TCustFundItem* f = rows.GetItem(i);
        const std::string kind = UpperCase(f->FUNDTYPE);
        double* sum = kind == "AD"   ? &s.Amount_AD
                      : kind == "CF" ? &s.Amount_CF
                      : kind == "DP" ? &s.Amount_DP
                      : kind == "DV" ? &s.Amount_DV
                      : kind == "FC" ? &s.Amount_FC
                      : kind == "PF" ? &s.Amount_PF
                      : kind == "PL" ? &s.Amount_PL
                      : kind == "WH" ? &s.Amount_WH
                                     : nullptr;
        if (sum != nullptr)
            *sum = TradeRules::Money(*sum + f->AMOUNT);
        s.Balance_End = f->LASTAMOUNT;
    }
    TCustHistorys trades;
    // Counts the trades closed in the period and adds up their lots and amounts.
    m_store.Load(kHistorys, trades, "CUSTID = ? AND CLOSEDT >= ? AND CLOSEDT <= ?", {c->CustId, q.dtStart, end});
    for (int i = 0; i < trades.Count(); ++i) {
        s.HBillNum += 1;
        s.HBillQty += trades.GetItem(i)->QTY;
        s.HBillAmount += trades.GetItem(i)->AMOUNT;
    }
    // Balance, equity, margin and profit are live values from the time of the call, not from
    // dtEnd.
    Valuate(*c);
    s.Balance = c->Balance;
    s.Equity = c->Equity;
    s.usedMrg = c->usedMrg;
    s.MTMpl = c->MTMpl;
    m_payload.clear();
    AppendRecord(m_payload, s);
    Answer(session, rid, TradeCode::FundSumms, m_payload);
}

// An empty payload means the session's own account. A refused account gets no answer. The reply
// uses rid 0 in place of the request's id.
void TTradingEngine::RefreshAccount(int session, uint32_t /*rid*/, const unsigned char* p, std::size_t n)
{
    const std::string id = PayloadText(p, n);
    TCustomerItem* c = AccessibleCustomer(session, id.empty() ? std::string_view(m_sessions[session].CustId) : id);
    if (c == nullptr)
        return;
    Valuate(*c);
    m_payload.clear();
    AppendCustomer(session, *c);
    Answer(session, 0, TradeCode::Customer, m_payload);
}
