// The engine itself: loading, the dispatch table, answers and pushes, access and the store.
#include "server/TradingEngine.h"

#include <cmath>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/OrderResult.h"
#include "records/TradeCodes.h"
#include "records/WireBytes.h"
#include "server/DemoContent.h"
#include "server/EngineShared.h"
#include "server/RecordStore.h"
#include "server/ServerClock.h"

using namespace EngineShared;

namespace {

// The longest answer body: a client that is sent more is dropped as not reading.
constexpr std::size_t kMaxAnswer = 3 * 1024 * 1024;

} // namespace

TTradingEngine::TTradingEngine(TRecordStore& store, TOutput& output)
    : m_store(store),
      m_output(output)
{
}

// Tables are defined first, demo content is written only while the "created" meta is zero, and
// then every table is loaded into memory; any failing stage returns false at once.
bool TTradingEngine::Load()
{
    bool ok = m_store.DefineTable(kSysParams, TSYSParamItem::ClassProperties(), "ParamId") &&
              m_store.DefineTable(kCompanys, TCompanyItem::ClassProperties(), "CompId") &&
              m_store.DefineTable(kProducts, TProductItem::ClassProperties(), "Symbol") &&
              m_store.DefineTable(kCompParams, TCompParamItem::ClassProperties(), "CompId,Symbol") &&
              m_store.DefineTable(kCustomers, TCustomerItem::ClassProperties(), "CustId") &&
              m_store.DefineTable(kBills, TCustBillItem::ClassProperties(), "BillId", "FId") &&
              m_store.DefineTable(kHistorys, TCustHistoryItem::ClassProperties(), "FID") &&
              m_store.DefineTable(kFunds, TCustFundItem::ClassProperties(), "FID") &&
              m_store.DefineTable(kTradeLogs, TCustTradeLogItem::ClassProperties(), "FID") &&
              m_store.DefineTable(kMails, TMailItem::ClassProperties(), "FId");
    if (!ok)
        return false;

    // The fund counter is read before seeding, so demo deposits continue from the stored value.
    m_nextFid = m_store.GetMeta("nextFid", 0);
    if (m_store.GetMeta("created", 0) == 0) {
        // A new database: the demo content.
        m_store.Begin();
        TSYSParams params;
        DemoContent::FillSysParams(params);
        TCompanys companies;
        DemoContent::FillCompanies(companies);
        TProducts products;
        DemoContent::FillProducts(products);
        TCompParams compParams;
        DemoContent::FillCompParams(compParams, products);
        TCustomers customers;
        TCustFunds deposits;
        DemoContent::FillCustomers(customers, deposits);
        TMails mails;
        DemoContent::FillMails(mails);
        for (int i = 0; i < params.Count(); ++i)
            m_store.Save(kSysParams, *params.GetItem(i));
        for (int i = 0; i < companies.Count(); ++i)
            m_store.Save(kCompanys, *companies.GetItem(i));
        for (int i = 0; i < products.Count(); ++i)
            m_store.Save(kProducts, *products.GetItem(i));
        for (int i = 0; i < compParams.Count(); ++i)
            m_store.Save(kCompParams, *compParams.GetItem(i));
        for (int i = 0; i < customers.Count(); ++i)
            m_store.Save(kCustomers, *customers.GetItem(i));
        for (int i = 0; i < deposits.Count(); ++i) {
            // Each demo deposit takes the next fund id: with nextFid at 0, three deposits get 1, 2
            // and 3, and 3 is stored as nextFid.
            deposits.GetItem(i)->FID = ++m_nextFid;
            m_store.Save(kFunds, *deposits.GetItem(i));
        }
        for (int i = 0; i < mails.Count(); ++i)
            m_store.Save(kMails, *mails.GetItem(i));
        m_store.SetMeta("nextFid", m_nextFid);
        // Customer numbering starts at 1000 on a new database, the same default read back below.
        m_store.SetMeta("nextCust", 1000);
        // The stored rollover day is today's whole day number, so Rollover books no premium until
        // the next day begins.
        m_store.SetMeta("rolloverDay", static_cast<int64_t>(std::floor(NowDateTime())));
        m_store.SetMeta("created", NowUnixTime());
        // If the seed commit fails, Load fails and "created" stays zero, so the next start seeds
        // again.
        if (!m_store.Commit())
            return false;
    }

    // Bills are split by State when loaded: State 1 fills the open positions and State 2 the
    // pending orders.
    ok = m_store.Load(kSysParams, m_params) && m_store.Load(kCompanys, m_companies) &&
         m_store.Load(kProducts, m_products, {}, {}, "Seq") && m_store.Load(kCompParams, m_compParams) &&
         m_store.Load(kCustomers, m_customers) && m_store.Load(kBills, m_positions, "State = 1", {}, "FId") &&
         m_store.Load(kBills, m_pending, "State = 2", {}, "FId") && m_store.Load(kMails, m_mails, {}, {}, "FId");
    if (!ok)
        return false;
    for (int i = 0; i < m_customers.Count(); ++i) {
        TCustomerItem* c = m_customers.GetItem(i);
        c->bOnline = 0; // nobody is logged in after a start
        // FindCustomer answers only through this index, so it has to be filled before
        // UpgradePasswords and everything after it.
        m_customerIndex[c->CustId] = c;
    }
    if (!UpgradePasswords())
        return false;
    m_nextBill = m_store.GetMeta("nextBill", 0);
    m_nextCust = m_store.GetMeta("nextCust", 1000);
    // Without a stored rollover day, today is taken.
    m_rolloverDay = m_store.GetMeta("rolloverDay", static_cast<int64_t>(std::floor(NowDateTime())));

    // The server's clock is this machine's: tell the clients its zone.
    TSYSParamItem* zone = nullptr;
    // The zone is only written when the ServerTimeZone parameter already exists.
    if (m_params.FindParam("ServerTimeZone", zone)) {
        zone->ParamValue = std::to_string(LocalZoneHours());
        m_store.Save(kSysParams, *zone);
    }
    return true;
}

TCustomerItem* TTradingEngine::FindCustomer(std::string_view custId) const
{
    auto it = m_customerIndex.find(custId);
    return it == m_customerIndex.end() ? nullptr : it->second;
}

void TTradingEngine::Save(const std::string& table, const TPersistentEx& record)
{
    m_store.Save(table, record);
}

// Used after a Begin: a failed commit is logged as, for example, "expiry refused, not stored:
// <database message>", and the caller then undoes its in-memory changes.
bool TTradingEngine::Stored(const char* what)
{
    if (m_store.Commit())
        return true;
    WriteLog(std::string(what) + " refused, not stored: " + m_store.LastError());
    return false;
}

// A session counts as logged in only once a login has set its Kind to 1 (customer) or 2 (company);
// an opened session has Kind 0.
bool TTradingEngine::LoggedIn(int session) const
{
    auto it = m_sessions.find(session);
    return it != m_sessions.end() && it->second.Kind != 0;
}

// Every request the server answers: its handler, and whether the session must
// be logged in first.
const TTradingEngine::TRoute TTradingEngine::kRoutes[] = {
    // sessions
    {TradeCode::SpeedTest, &TTradingEngine::Probe, false},
    {TradeCode::LoginCustomer, &TTradingEngine::Login, false},
    {TradeCode::ReLoginCustomer, &TTradingEngine::Login, false},
    {TradeCode::ReLoginCompany, &TTradingEngine::LoginCompany, false},
    {TradeCode::RegisterCustomer, &TTradingEngine::Register, false},
    {TradeCode::Ready, &TTradingEngine::Ready, true},
    {TradeCode::ChangePassword, &TTradingEngine::ChangePassword, true},
    // queries
    {TradeCode::SysParams, &TTradingEngine::GetSysParams, true},
    {TradeCode::Company, &TTradingEngine::GetCompany, true},
    {TradeCode::Customer, &TTradingEngine::GetCustomer, true},
    {TradeCode::Products, &TTradingEngine::GetProducts, true},
    {TradeCode::CompParams, &TTradingEngine::GetCompParams, true},
    {TradeCode::QueryBills, &TTradingEngine::QueryBills, true},
    {TradeCode::QueryHistory, &TTradingEngine::QueryHistory, true},
    {TradeCode::Funds, &TTradingEngine::QueryFunds, true},
    {TradeCode::FundSumms, &TTradingEngine::QueryFundSumms, true},
    {TradeCode::RefreshAccount, &TTradingEngine::RefreshAccount, true},
    // orders
    {TradeCode::SubmitOrder, &TTradingEngine::SubmitOrder, true},
    {TradeCode::CloseBill, &TTradingEngine::CloseBill, true},
    {TradeCode::CloseAll, &TTradingEngine::CloseAll, true},
    {TradeCode::ModifyBill, &TTradingEngine::ModifyBill, true},
    {TradeCode::CancelPending, &TTradingEngine::CancelPending, true},
};

const TTradingEngine::TRoute* TTradingEngine::FindRoute(int16_t code)
{
    // A linear scan in which the first entry with the code wins; LoginCustomer and ReLoginCustomer
    // share the Login handler.
    for (const TRoute& r : kRoutes)
        if (r.Code == code)
            return &r;
    return nullptr;
}

void TTradingEngine::HandleBody(int session, const char* body, std::size_t len)
{
    // A body shorter than the 6-byte header is dropped with no answer, because there is no request
    // id to answer with.
    if (len < 6)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(body);
    const uint32_t rid = WireBytes::LoadLE<uint32_t>(b);
    const auto cmd = static_cast<int16_t>(WireBytes::GetUInt16(b + 4));
    const TRoute* route = FindRoute(cmd);
    if (route == nullptr)
        return; // unknown commands are ignored
    // The refusal carries the request id, so the client can match it to its request.
    if (route->NeedsLogin && !LoggedIn(session)) {
        AnswerError(session, rid, TradeMsg::OperationRefused);
        return;
    }
    (this->*route->Handler)(session, rid, b + 6, len - 6);
}

void TTradingEngine::Answer(int session, uint32_t rid, int16_t code, const std::string& payload)
{
    // An oversized answer is replaced by an error answer: a 4,000,000-byte payload is over the
    // 3,145,728-byte limit and becomes a TradeMsg::Unknown error.
    if (payload.size() > kMaxAnswer) {
        WriteLogFmt("answer %d of %zu bytes to session %d refused: too long", code, payload.size(), session);
        AnswerError(session, rid, TradeMsg::Unknown);
        return;
    }
    m_output.Send(session, rid, code, payload.data(), payload.size());
}

void TTradingEngine::AnswerError(int session, uint32_t rid, int32_t msgCode)
{
    unsigned char buf[4];
    // The error body is just the 4-byte message code.
    WireBytes::PutInt32(buf, msgCode);
    m_output.Send(session, rid, TradeCode::AnswerError, reinterpret_cast<const char*>(buf), sizeof buf);
}

void TTradingEngine::AnswerResult(int session, uint32_t rid, int16_t code, const std::string& billId, double price,
                                  int32_t msgCode)
{
    TOrderResult r;
    r.SetBillId(billId);
    r.Price = price;
    // A msgCode of 0 reports the order done; any other value refuses it and travels in Code,
    // narrowed to 16 bits.
    r.Status = msgCode == 0 ? TOrderResult::kStatusDone : kStatusRefused;
    r.Code = static_cast<uint16_t>(msgCode);
    unsigned char buf[TOrderResult::kSize];
    r.Encode(buf);
    m_output.Send(session, rid, code, reinterpret_cast<const char*>(buf), sizeof buf);
}

void TTradingEngine::PushToCustomer(const std::string& custId, int16_t code, const std::string& payload)
{
    // Pushes carry request id 0 and go to every customer session of the account, matched with
    // SameText; company sessions receive none.
    for (const auto& [id, s] : m_sessions)
        if (s.Kind == 1 && SameText(s.CustId, custId))
            m_output.Send(id, 0, code, payload.data(), payload.size());
}

void TTradingEngine::PushCustomer(TCustomerItem& c)
{
    // The account is valued once, but its record is built per session, because the digest it
    // carries differs between sessions.
    Valuate(c);
    for (const auto& [id, s] : m_sessions) {
        if (s.Kind == 1 && SameText(s.CustId, c.CustId)) {
            m_payload.clear();
            AppendCustomer(id, c);
            m_output.Send(id, 0, TradeCode::Customer, m_payload.data(), m_payload.size());
        }
    }
}

void TTradingEngine::AppendCustomer(int session, TCustomerItem& c)
{
    auto it = m_sessions.find(session);
    const bool own = it != m_sessions.end() && it->second.Kind == 1 && SameText(it->second.CustId, c.CustId);
    std::string digest = own ? it->second.Digest : std::string();
    // The swap puts the session's digest, or an empty string, into the password field only while
    // the record is serialized; the second swap restores the stored value.
    std::swap(c.password, digest);
    AppendRecord(m_payload, c);
    std::swap(c.password, digest);
}

void TTradingEngine::PushBill(const TCustBillItem& bill, bool pending)
{
    m_payload.clear();
    AppendRecord(m_payload, bill);
    PushToCustomer(bill.CustId, pending ? TradeCode::Pending : TradeCode::Positions, m_payload);
}

std::string TTradingEngine::PayloadText(const unsigned char* p, std::size_t n)
{
    // Raw string bytes; a terminator some clients add is not part of the text.
    return Trim(FixedText(p, std::min<std::size_t>(n, 256)));
}

TCustomerItem* TTradingEngine::SessionCustomer(int session)
{
    auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second.Kind != 1)
        return nullptr;
    return FindCustomer(it->second.CustId);
}

TCustomerItem* TTradingEngine::AccessibleCustomer(int session, std::string_view custId)
{
    auto it = m_sessions.find(session);
    // Returns null for an unknown session, an unknown account or a Kind 0 session; a customer
    // session reaches only its own account, and a company session any account with its CompId.
    if (it == m_sessions.end())
        return nullptr;
    TCustomerItem* c = FindCustomer(Trim(custId));
    if (c == nullptr)
        return nullptr;
    if (it->second.Kind == 1)
        return SameText(c->CustId, it->second.CustId) ? c : nullptr;
    if (it->second.Kind == 2)
        return SameText(c->CompId, it->second.CompId) ? c : nullptr;
    return nullptr;
}

int32_t TTradingEngine::NextFid()
{
    // The counter is written to the meta store at each call, so a new id is persisted with
    // whatever transaction is open; the result is narrowed to 32 bits.
    ++m_nextFid;
    m_store.SetMeta("nextFid", m_nextFid);
    return static_cast<int32_t>(m_nextFid);
}
