#include "server/TradingEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "records/CustBillQuery.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/OrderResult.h"
#include "records/Serializer.h"
#include "records/TradeCodes.h"
#include "records/TradeRules.h"
#include "records/WireBytes.h"
#include "server/AccountMath.h"
#include "server/DemoContent.h"
#include "server/PasswordHash.h"
#include "server/RecordStore.h"
#include "server/ServerClock.h"

namespace {

const char* const kSysParams = "SysParams";
const char* const kCompanys = "Companys";
const char* const kProducts = "Products";
const char* const kCompParams = "CompParams";
const char* const kCustomers = "Customers";
const char* const kBills = "Bills";
const char* const kHistorys = "Historys";
const char* const kFunds = "Funds";
const char* const kTradeLogs = "TradeLogs";
const char* const kMails = "Mails";

constexpr int kStateOpen = 1;
constexpr int kStatePending = 2;
constexpr int kStateClosed = 3;
constexpr int kStateCancelled = 4;
// Rows of one history or fund answer; older rows need a shorter period.
constexpr int kMaxQueryRows = 5000;
constexpr double kFarFuture = 2958465.0; // 9999-12-31
// Accounts one connection, and one address in an hour, may open.
constexpr int kRegistrationsPerConnection = 3;
constexpr int kRegistrationsPerAddressHour = 20;
constexpr int64_t kHourMs = 60 * 60 * 1000;
// Bytes of any text in a request; longer ones make the request unreadable.
constexpr std::size_t kMaxRequestText = 200;
// Pending orders of one account when its company sets no limit.
constexpr int kDefaultMaxPending = 500;
// The longest answer body: a client that is sent more is dropped as not reading.
constexpr std::size_t kMaxAnswer = 3 * 1024 * 1024;

bool AppendRecord(std::string& out, const TPersistentEx& record)
{
    const std::size_t size = TSerializer::EncodedSize(record);
    if (size == TSerializer::npos)
        return false;
    const std::size_t old = out.size();
    out.resize(old + size);
    TSerializer::EncodeObject(record, reinterpret_cast<unsigned char*>(out.data()) + old);
    return true;
}

bool TextsFit(const TPersistentEx& record, std::size_t maxBytes)
{
    for (const TPropInfo& prop : record.Properties())
        if (prop.Type == TPropType::String && record.FieldRef<std::string>(prop).size() > maxBytes)
            return false;
    return true;
}

bool Decode(TPersistentEx& record, const unsigned char* p, std::size_t n)
{
    std::size_t consumed = 0;
    return n > 0 && TSerializer::DecodeObject(record, p, n, consumed, nullptr) && TextsFit(record, kMaxRequestText);
}

// Characters of GBK text: a lead byte from 0x81 up starts a two-byte character.
std::size_t GbkLength(std::string_view s)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count)
        i += static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
    return count;
}

// The registration form's limits, in characters.
bool RegistrationFits(const TCustomerItem& c)
{
    const std::pair<const std::string TCustomerItem::*, std::size_t> limits[] = {
        {&TCustomerItem::FirstName, 15}, {&TCustomerItem::LastName, 15}, {&TCustomerItem::IDCard, 18},
        {&TCustomerItem::Area, 20},      {&TCustomerItem::Tel, 20},      {&TCustomerItem::Mobile, 20},
        {&TCustomerItem::Email, 30},     {&TCustomerItem::Address, 100},
    };
    return std::all_of(std::begin(limits), std::end(limits),
                       [&](const auto& l) { return GbkLength(Trim(c.*l.first)) <= l.second; });
}

bool IsKnownCommand(int16_t cmd)
{
    switch (cmd) {
    case TradeCode::ChangePassword:
    case TradeCode::Customer:
    case TradeCode::RefreshAccount:
    case TradeCode::Company:
    case TradeCode::Products:
    case TradeCode::SysParams:
    case TradeCode::CompParams:
    case TradeCode::CancelPending:
    case TradeCode::ModifyBill:
    case TradeCode::SubmitOrder:
    case TradeCode::CloseBill:
    case TradeCode::CloseAll:
    case TradeCode::FundSumms:
    case TradeCode::Funds:
    case TradeCode::QueryBills:
    case TradeCode::QueryHistory:
    case TradeCode::Ready:
        return true;
    default:
        return false;
    }
}

std::string CustomerName(const TCustomerItem& c)
{
    return c.FirstName + c.LastName;
}

// Text of a fixed-size field up to its first zero byte.
std::string FixedText(const unsigned char* p, std::size_t size)
{
    const void* zero = std::memchr(p, 0, size);
    const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : size;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// A pending order's stop and limit around its entry; 0 means none.
bool PendingStopsAllowed(const TProductItem& p, bool buy, double entry, double stop, double limit)
{
    return TradeRules::PendingStopLimit(p, buy, true, entry, stop).Ok &&
           TradeRules::PendingStopLimit(p, buy, false, entry, limit).Ok;
}

bool ValidLoginName(const std::string& s)
{
    if (s.empty() || s.size() > 19)
        return false;
    return std::all_of(s.begin(), s.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
    });
}

} // namespace

TTradingEngine::TTradingEngine(TRecordStore& store, TOutput& output)
    : m_store(store),
      m_output(output)
{
}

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
            deposits.GetItem(i)->FID = ++m_nextFid;
            m_store.Save(kFunds, *deposits.GetItem(i));
        }
        for (int i = 0; i < mails.Count(); ++i)
            m_store.Save(kMails, *mails.GetItem(i));
        m_store.SetMeta("nextFid", m_nextFid);
        m_store.SetMeta("nextCust", 1000);
        m_store.SetMeta("rolloverDay", static_cast<int64_t>(std::floor(NowDateTime())));
        m_store.SetMeta("created", NowUnixTime());
        if (!m_store.Commit())
            return false;
    }

    ok = m_store.Load(kSysParams, m_params) && m_store.Load(kCompanys, m_companies) &&
         m_store.Load(kProducts, m_products, {}, {}, "Seq") && m_store.Load(kCompParams, m_compParams) &&
         m_store.Load(kCustomers, m_customers) && m_store.Load(kBills, m_positions, "State = 1", {}, "FId") &&
         m_store.Load(kBills, m_pending, "State = 2", {}, "FId") && m_store.Load(kMails, m_mails, {}, {}, "FId");
    if (!ok)
        return false;
    for (int i = 0; i < m_customers.Count(); ++i) {
        TCustomerItem* c = m_customers.GetItem(i);
        c->bOnline = 0; // nobody is logged in after a start
        m_customerIndex[c->CustId] = c;
    }
    if (!UpgradePasswords())
        return false;
    m_nextBill = m_store.GetMeta("nextBill", 0);
    m_nextCust = m_store.GetMeta("nextCust", 1000);
    m_rolloverDay = m_store.GetMeta("rolloverDay", static_cast<int64_t>(std::floor(NowDateTime())));

    // The server's clock is this machine's: tell the clients its zone.
    TSYSParamItem* zone = nullptr;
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

bool TTradingEngine::UpgradePasswords()
{
    m_store.Begin();
    for (int i = 0; i < m_customers.Count(); ++i) {
        TCustomerItem* c = m_customers.GetItem(i);
        if (!c->password.empty() && !PasswordHash::IsHashed(c->password)) {
            c->password = PasswordHash::Make(c->password);
            if (c->password.empty())
                m_store.Abort("no salt for the password of " + c->CustId);
            Save(kCustomers, *c);
        }
    }
    for (int i = 0; i < m_companies.Count(); ++i) {
        TCompanyItem* comp = m_companies.GetItem(i);
        if (!comp->Password.empty() && !PasswordHash::IsHashed(comp->Password)) {
            comp->Password = PasswordHash::Make(comp->Password);
            if (comp->Password.empty())
                m_store.Abort("no salt for the password of " + comp->CompId);
            Save(kCompanys, *comp);
        }
    }
    return Stored("password upgrade");
}

bool TTradingEngine::Stored(const char* what)
{
    if (m_store.Commit())
        return true;
    WriteLog(std::string(what) + " refused, not stored: " + m_store.LastError());
    return false;
}

bool TTradingEngine::LoggedIn(int session) const
{
    auto it = m_sessions.find(session);
    return it != m_sessions.end() && it->second.Kind != 0;
}

void TTradingEngine::OpenSession(int session, const std::string& peer)
{
    m_sessions[session].Peer = peer;
}

void TTradingEngine::CloseSession(int session)
{
    auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return;
    const std::string custId = it->second.Kind == 1 ? it->second.CustId : std::string();
    m_sessions.erase(it);
    if (custId.empty())
        return;
    for (const auto& [id, s] : m_sessions)
        if (s.Kind == 1 && SameText(s.CustId, custId))
            return;
    if (TCustomerItem* c = FindCustomer(custId)) {
        c->bOnline = 0;
        c->dtLogout = NowDateTime();
        Save(kCustomers, *c);
    }
}

void TTradingEngine::HandleBody(int session, const char* body, std::size_t len)
{
    if (len < 6)
        return;
    const auto* b = reinterpret_cast<const unsigned char*>(body);
    const uint32_t rid = WireBytes::LoadLE<uint32_t>(b);
    const auto cmd = static_cast<int16_t>(WireBytes::GetUInt16(b + 4));
    const unsigned char* p = b + 6;
    const std::size_t n = len - 6;

    switch (cmd) {
    case TradeCode::SpeedTest:
        Probe(session, rid);
        return;
    case TradeCode::LoginCustomer:
    case TradeCode::ReLoginCustomer:
        Login(session, rid, p, n);
        return;
    case TradeCode::ReLoginCompany:
        LoginCompany(session, rid, p, n);
        return;
    case TradeCode::RegisterCustomer:
        Register(session, rid, p, n);
        return;
    default:
        break;
    }
    if (!IsKnownCommand(cmd))
        return; // unknown commands are ignored
    auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second.Kind == 0) {
        AnswerError(session, rid, TradeMsg::OperationRefused);
        return;
    }

    switch (cmd) {
    case TradeCode::SysParams:
        GetSysParams(session, rid);
        break;
    case TradeCode::Company:
        GetCompany(session, rid, p, n);
        break;
    case TradeCode::Customer:
        GetCustomer(session, rid, p, n);
        break;
    case TradeCode::Products:
        GetProducts(session, rid);
        break;
    case TradeCode::CompParams:
        GetCompParams(session, rid, p, n);
        break;
    case TradeCode::QueryBills:
        QueryBills(session, rid, p, n);
        break;
    case TradeCode::QueryHistory:
        QueryHistory(session, rid, p, n);
        break;
    case TradeCode::Funds:
        QueryFunds(session, rid, p, n, false);
        break;
    case TradeCode::FundSumms:
        QueryFunds(session, rid, p, n, true);
        break;
    case TradeCode::SubmitOrder:
        SubmitOrder(session, rid, p, n);
        break;
    case TradeCode::CloseBill:
        CloseBill(session, rid, p, n);
        break;
    case TradeCode::CloseAll:
        CloseAll(session, rid, p, n);
        break;
    case TradeCode::ModifyBill:
        ModifyBill(session, rid, p, n);
        break;
    case TradeCode::CancelPending:
        CancelPending(session, rid, p, n);
        break;
    case TradeCode::RefreshAccount:
        RefreshAccount(session, rid, p, n);
        break;
    case TradeCode::Ready:
        Ready(session);
        break;
    case TradeCode::ChangePassword:
        ChangePassword(session, rid, p, n);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- answers

void TTradingEngine::Answer(int session, uint32_t rid, int16_t code, const std::string& payload)
{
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
    WireBytes::PutInt32(buf, msgCode);
    m_output.Send(session, rid, TradeCode::AnswerError, reinterpret_cast<const char*>(buf), sizeof buf);
}

void TTradingEngine::AnswerResult(int session, uint32_t rid, int16_t code, const std::string& billId, double price,
                                  int32_t msgCode)
{
    TOrderResult r;
    r.SetBillId(billId);
    r.Price = price;
    r.Status = msgCode == 0 ? TOrderResult::kStatusDone : kStatusRefused;
    r.Code = static_cast<uint16_t>(msgCode);
    unsigned char buf[TOrderResult::kSize];
    r.Encode(buf);
    m_output.Send(session, rid, code, reinterpret_cast<const char*>(buf), sizeof buf);
}

void TTradingEngine::PushToCustomer(const std::string& custId, int16_t code, const std::string& payload)
{
    for (const auto& [id, s] : m_sessions)
        if (s.Kind == 1 && SameText(s.CustId, custId))
            m_output.Send(id, 0, code, payload.data(), payload.size());
}

void TTradingEngine::PushCustomer(TCustomerItem& c)
{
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

// ---------------------------------------------------------------- access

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

// ---------------------------------------------------------------- login and queries

void TTradingEngine::Probe(int session, uint32_t rid)
{
    m_output.Send(session, rid, TradeCode::SpeedTest, nullptr, 0);
}

void TTradingEngine::Login(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustomerItem req;
    if (!Decode(req, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return;
    }
    const std::string id = Trim(req.CustId);
    if (id.empty()) {
        AnswerError(session, rid, TradeMsg::AccountEmpty);
        return;
    }
    const std::string peer = m_sessions[session].Peer;
    const int64_t now = MonotonicMs();
    if (LoginHeldBack(session, rid, id, peer, now))
        return;
    TCustomerItem* c = FindCustomer(id);
    // An account is looked for among the accounts of the kind chosen at login.
    if (c == nullptr || c->itype != req.itype) {
        m_guard.Failed({}, peer, now);
        AnswerError(session, rid, TradeMsg::NoAccount);
        return;
    }
    if (c->State != 1) {
        AnswerError(session, rid, TradeMsg::AccountDisabled);
        return;
    }
    if (!PasswordHash::Matches(c->password, req.password)) {
        m_guard.Failed(c->CustId, peer, now);
        AnswerError(session, rid, TradeMsg::WrongPassword);
        return;
    }
    m_guard.Succeeded(c->CustId, peer);

    // The account's older sessions end.
    std::vector<int> older;
    for (auto& [other, s] : m_sessions) {
        if (other != session && s.Kind == 1 && SameText(s.CustId, c->CustId)) {
            m_output.Send(other, 0, TradeCode::Quit, nullptr, 0);
            s.Kind = 0;
            s.CustId.clear();
            older.push_back(other);
        }
    }
    for (int other : older)
        m_output.EndSession(other);

    TSession& s = m_sessions[session];
    s.Kind = 1;
    s.CustId = c->CustId;
    s.CompId = c->CompId;
    s.Digest = Trim(req.password);
    s.Ready = false;
    c->bOnline = 1;
    c->dtLogin = NowDateTime();
    c->IPLogin = s.Peer;
    Save(kCustomers, *c);
    Valuate(*c);
    m_payload.clear();
    AppendCustomer(session, *c);
    Answer(session, rid, TradeCode::LoginOk, m_payload);
}

bool TTradingEngine::LoginHeldBack(int session, uint32_t rid, const std::string& id, const std::string& peer,
                                   int64_t nowMs)
{
    if (m_guard.Allowed(id, peer, nowMs))
        return false;
    WriteLog("login of " + id + " from " + peer + " refused: locked after repeated wrong passwords");
    AnswerError(session, rid, TradeMsg::WrongPassword);
    return true;
}

void TTradingEngine::LoginCompany(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCompanyItem req;
    if (!Decode(req, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return;
    }
    const std::string id = Trim(req.CompId);
    const std::string peer = m_sessions[session].Peer;
    const int64_t now = MonotonicMs();
    if (LoginHeldBack(session, rid, id, peer, now))
        return;
    TCompanyItem* comp = nullptr;
    for (int i = 0; i < m_companies.Count() && comp == nullptr; ++i)
        if (SameText(m_companies.GetItem(i)->CompId, id))
            comp = m_companies.GetItem(i);
    if (comp == nullptr) {
        m_guard.Failed({}, peer, now);
        AnswerError(session, rid, TradeMsg::NoAccount);
        return;
    }
    if (comp->state != 1) {
        AnswerError(session, rid, TradeMsg::AccountDisabled);
        return;
    }
    // The root company holds every other one: nobody logs into it over the wire.
    if (SameText(comp->CompId, DemoContent::kRootCompany)) {
        WriteLog("login of the root company from " + peer + " refused");
        AnswerError(session, rid, TradeMsg::WrongPassword);
        return;
    }
    if (!PasswordHash::Matches(comp->Password, req.Password)) {
        m_guard.Failed(comp->CompId, peer, now);
        AnswerError(session, rid, TradeMsg::WrongPassword);
        return;
    }
    m_guard.Succeeded(comp->CompId, peer);
    TSession& s = m_sessions[session];
    s.Kind = 2;
    s.CustId.clear();
    s.CompId = comp->CompId;
    comp->Online = 1;
    comp->dtLogin = NowDateTime();
    comp->IPLogin = s.Peer;
    Save(kCompanys, *comp);
    Answer(session, rid, TradeCode::LoginOk, {});
}

void TTradingEngine::GetSysParams(int session, uint32_t rid)
{
    m_payload.clear();
    for (int i = 0; i < m_params.Count(); ++i)
        AppendRecord(m_payload, *m_params.GetItem(i));
    Answer(session, rid, TradeCode::SysParams, m_payload);
}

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

void TTradingEngine::GetProducts(int session, uint32_t rid)
{
    m_payload.clear();
    for (int i = 0; i < m_products.Count(); ++i)
        AppendRecord(m_payload, *m_products.GetItem(i));
    Answer(session, rid, TradeCode::Products, m_payload);
}

void TTradingEngine::GetCompParams(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    const std::string id = PayloadText(p, n);
    m_payload.clear();
    for (int i = 0; i < m_compParams.Count(); ++i)
        if (SameText(m_compParams.GetItem(i)->CompId, id))
            AppendRecord(m_payload, *m_compParams.GetItem(i));
    Answer(session, rid, TradeCode::CompParams, m_payload);
}

void TTradingEngine::QueryBills(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustBill_Query q;
    if (!Decode(q, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return;
    }
    TCustomerItem* c = AccessibleCustomer(session, q.CustId);
    if (c == nullptr) {
        AnswerError(session, rid, TradeMsg::OperationRefused);
        return;
    }
    m_payload.clear();
    TCustBills* list = q.BillState == kStateOpen ? &m_positions : q.BillState == kStatePending ? &m_pending : nullptr;
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
        TCustBillItem* b = list->GetItem(i);
        if (b->CustId != c->CustId || (!q.Symbol.empty() && !SameText(q.Symbol, b->Symbol)))
            continue;
        if (TProductItem* prod = m_products.ProductBySymbol(b->Symbol)) {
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
    if (!Decode(q, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return;
    }
    TCustomerItem* c = AccessibleCustomer(session, q.CustId);
    if (c == nullptr) {
        AnswerError(session, rid, TradeMsg::OperationRefused);
        return;
    }
    std::string where = "CUSTID = ? AND CLOSEDT >= ? AND CLOSEDT <= ?";
    std::vector<TRecordStore::TValue> values{c->CustId, q.dtStart, q.dtEnd > 0 ? q.dtEnd : kFarFuture};
    if (!q.Symbol.empty()) {
        const TProductItem* prod = m_products.ProductBySymbol(q.Symbol);
        where += " AND SYMBOL = ?";
        values.emplace_back(prod ? prod->Symbol : q.Symbol);
    }
    TCustHistorys rows;
    m_store.Load(kHistorys, rows, where, values, "FID LIMIT " + std::to_string(kMaxQueryRows));
    m_payload.clear();
    for (int i = 0; i < rows.Count(); ++i)
        AppendRecord(m_payload, *rows.GetItem(i));
    Answer(session, rid, TradeCode::QueryHistory, m_payload);
}

void TTradingEngine::QueryFunds(int session, uint32_t rid, const unsigned char* p, std::size_t n, bool summary)
{
    TCustFund_Query q;
    if (!Decode(q, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return;
    }
    TCustomerItem* c = AccessibleCustomer(session, q.CustId);
    if (c == nullptr) {
        AnswerError(session, rid, TradeMsg::OperationRefused);
        return;
    }
    const double end = q.dtEnd > 0 ? q.dtEnd : kFarFuture;
    if (!summary) {
        std::string where = "CUSTID = ? AND DTLOG >= ? AND DTLOG <= ?";
        std::vector<TRecordStore::TValue> values{c->CustId, q.dtStart, end};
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
    s.dtEnd = q.dtEnd;
    for (int i = 0; i < m_companies.Count(); ++i)
        if (SameText(m_companies.GetItem(i)->CompId, c->CompId))
            s.CompName = m_companies.GetItem(i)->CName;
    // The balance before the period is the balance after the last earlier movement.
    TCustFunds before;
    m_store.Load(kFunds, before, "CUSTID = ? AND DTLOG < ?", {c->CustId, q.dtStart}, "FID DESC LIMIT 1");
    s.Balance_Start = before.Count() ? before.GetItem(0)->LASTAMOUNT : 0;
    s.Balance_End = s.Balance_Start;
    TCustFunds rows;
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
    m_store.Load(kHistorys, trades, "CUSTID = ? AND CLOSEDT >= ? AND CLOSEDT <= ?", {c->CustId, q.dtStart, end});
    for (int i = 0; i < trades.Count(); ++i) {
        s.HBillNum += 1;
        s.HBillQty += trades.GetItem(i)->QTY;
        s.HBillAmount += trades.GetItem(i)->AMOUNT;
    }
    Valuate(*c);
    s.Balance = c->Balance;
    s.Equity = c->Equity;
    s.usedMrg = c->usedMrg;
    s.MTMpl = c->MTMpl;
    m_payload.clear();
    AppendRecord(m_payload, s);
    Answer(session, rid, TradeCode::FundSumms, m_payload);
}

// ---------------------------------------------------------------- valuation

void TTradingEngine::Valuate(TCustomerItem& c)
{
    TAccountSums sums;
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        if (b->CustId != c.CustId)
            continue;
        if (TProductItem* p = m_products.ProductBySymbol(b->Symbol))
            TCustBills::RevalueWith(*b, *p);
        ++sums.Count;
        sums.MTMpl += b->MTMpl;
        sums.Prms += b->Prms;
        sums.Comm += b->Comm;
        sums.UsedMrg += b->usedMrg;
        sums.Amount += b->Amount - b->CloseAmount;
        sums.Qty += b->Qty - b->CloseQty;
    }
    if (m_params.GetParamInt("PendBillUseMrg", 0) == 1) {
        for (int i = 0; i < m_pending.Count(); ++i) {
            const TCustBillItem* b = m_pending.GetItem(i);
            if (b->CustId == c.CustId) {
                ++sums.Count;
                sums.UsedMrg += b->usedMrg;
            }
        }
    }
    TradeRules::ValueAccount(c, sums);
}

bool TTradingEngine::CanTradeProduct(const TCustomerItem& c, const TProductItem& p) const
{
    if (p.CanTrade != 1)
        return false;
    TCompParamItem* cp = nullptr;
    return !m_compParams.FindCompParam(c.CompId, p.Symbol, cp) || cp->CanTrade == 1;
}

double TTradingEngine::CommissionPerLot(const TCustomerItem& c, const TProductItem& p, bool closing) const
{
    TCompParamItem* cp = nullptr;
    if (m_compParams.FindCompParam(c.CompId, p.Symbol, cp))
        return closing ? cp->COMMCLOSE : cp->Comm;
    return closing ? p.COMMCLOSE : p.Comm;
}

TCustBillItem* TTradingEngine::FindOwnBill(TCustBills& list, const TCustomerItem& c, std::string_view billId) const
{
    TCustBillItem* b = nullptr;
    if (!list.FindBill(Trim(billId), b) || b->CustId != c.CustId)
        return nullptr;
    return b;
}

int32_t TTradingEngine::GoneBillCode(const TCustomerItem& c, std::string_view billId, bool pending)
{
    TCustBillItem stored;
    // Another account's bill is not found, whatever its state.
    if (!m_store.LoadOne(kBills, stored, "BillId = ?", {std::string(Trim(billId))}) || stored.CustId != c.CustId)
        return TradeMsg::InvalidOrder;
    if (stored.State == kStateClosed)
        return TradeMsg::AlreadyClosed;
    if (stored.State == kStateCancelled || (pending && stored.State == kStateOpen))
        return TradeMsg::AlreadyDone;
    return TradeMsg::InvalidOrder;
}

int TTradingEngine::PendingCount(const TCustomerItem& c) const
{
    int count = 0;
    for (int i = 0; i < m_pending.Count(); ++i)
        count += m_pending.GetItem(i)->CustId == c.CustId ? 1 : 0;
    return count;
}

int TTradingEngine::MaxPending(const TCustomerItem& c) const
{
    for (int i = 0; i < m_companies.Count(); ++i) {
        const TCompanyItem* comp = m_companies.GetItem(i);
        if (SameText(comp->CompId, c.CompId) && comp->reserved_1 > 0)
            return comp->reserved_1;
    }
    return kDefaultMaxPending;
}

std::string TTradingEngine::NextBillId(const TCustomerItem& c)
{
    std::string prefix = "OR";
    for (int i = 0; i < m_companies.Count(); ++i)
        if (SameText(m_companies.GetItem(i)->CompId, c.CompId) && !m_companies.GetItem(i)->OrderIdPrefix.empty())
            prefix = m_companies.GetItem(i)->OrderIdPrefix.substr(0, 3);
    // Numbers are never reused: past eight digits they take the room the order
    // result leaves after the prefix, and when that is used up orders are refused.
    int64_t space = 1;
    for (std::size_t i = prefix.size(); i < TOrderResult::kBillIdSize - 1; ++i)
        space *= 10;
    if (m_nextBill + 1 >= space) {
        m_store.Abort("order numbers with prefix " + prefix + " are used up");
        return {};
    }
    ++m_nextBill;
    m_store.SetMeta("nextBill", m_nextBill);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(m_nextBill));
    return prefix + digits;
}

int32_t TTradingEngine::NextFid()
{
    ++m_nextFid;
    m_store.SetMeta("nextFid", m_nextFid);
    return static_cast<int32_t>(m_nextFid);
}

void TTradingEngine::LogTrade(const TCustomerItem& c, const TCustBillItem& bill, double price,
                              const std::string& message)
{
    TCustTradeLogItem log;
    log.FID = NextFid();
    log.AMOUNT = bill.Amount;
    log.BILLID = bill.BillId;
    log.CompId = c.CompId;
    log.CUSTID = c.CustId;
    log.CustName = CustomerName(c);
    log.DTOPEN = NowDateTime();
    log.ITYPE = bill.itype;
    log.MESSAGE = message;
    log.PRICE = price;
    log.STYPE = bill.stype;
    log.SYMBOL = bill.Symbol;
    Save(kTradeLogs, log);
}

void TTradingEngine::BookFund(TCustomerItem& c, const TCustBillItem& bill, const std::string& billId, const char* kind,
                              double amount, double closePrice, const char* description)
{
    TCustFundItem f;
    f.FID = NextFid();
    f.BEFAMOUNT = c.Balance;
    c.Balance = TradeRules::Money(c.Balance + amount);
    f.AMOUNT = amount;
    f.LASTAMOUNT = c.Balance;
    f.BILLID = billId;
    f.BILLTYPE = "CT";
    f.CLOSEPRICE = closePrice;
    f.CompId = c.CompId;
    f.CUSTID = c.CustId;
    f.CustName = CustomerName(c);
    f.DES = description;
    f.DTCLOSE = NowDateTime();
    f.DTLOG = f.DTCLOSE;
    f.DTOPEN = bill.dtOpen;
    f.FUNDTYPE = kind;
    f.ITYPE = bill.itype;
    f.OPENPRICE = bill.OpenPrice;
    f.QTY = bill.Qty;
    f.STYPE = bill.stype;
    f.SYMBOL = bill.Symbol;
    f.AUTODO = 1;
    f.ACTIVE = 1;
    Save(kFunds, f);
}

void TTradingEngine::RemoveBill(TCustBills& list, const TCustBillItem* bill)
{
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list.GetItem(i) == bill) {
            list.Delete(i);
            return;
        }
    }
}

// ---------------------------------------------------------------- orders

void TTradingEngine::SubmitOrder(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustBillItem req;
    if (!Decode(req, payload, n)) {
        AnswerResult(session, rid, TradeCode::OrderRefused, {}, 0, TradeMsg::Serialize);
        return;
    }
    auto refuse = [&](int32_t code) { AnswerResult(session, rid, TradeCode::OrderRefused, req.BillId, 0, code); };
    TCustomerItem* c = SessionCustomer(session);
    if (c == nullptr || (!Trim(req.CustId).empty() && !SameText(Trim(req.CustId), c->CustId)))
        return refuse(TradeMsg::InvalidAccount);
    if (c->bCanTrade != 1)
        return refuse(TradeMsg::Refused);
    std::string kind = UpperCase(Trim(req.stype));
    if (kind.empty())
        kind = "MO";
    if ((kind != "MO" && kind != "EL" && kind != "ES") || (req.itype != 0 && req.itype != 1))
        return refuse(TradeMsg::UnknownTradeType);
    TProductItem* p = m_products.ProductBySymbol(Trim(req.Symbol));
    if (p == nullptr || !CanTradeProduct(*c, *p))
        return refuse(TradeMsg::InvalidProduct);
    if (p->bCanOpen != 1)
        return refuse(TradeMsg::TradeStopped);
    if (p->Bid <= 0 || p->Ask <= 0 || p->DAmount <= 0)
        return refuse(TradeMsg::TradeImpossible);
    if (req.Qty <= 0)
        return refuse(TradeMsg::InvalidQty);
    if (req.Qty > kMaxOrderQty)
        return refuse(TradeMsg::TradeLimit);
    const auto unitSize = static_cast<int64_t>(RoundHalfEven(c->LotFactor() * p->DAmount));
    const int64_t amount = unitSize * req.Qty;
    if (unitSize <= 0)
        return refuse(TradeMsg::InvalidQty);
    if (amount > INT32_MAX)
        return refuse(TradeMsg::TradeLimit);

    const bool buy = req.itype == 1;
    const bool market = kind == "MO";
    // A price that is not a number would be stored and never reached.
    if (!std::isfinite(req.Price) || req.Price < 0 || !std::isfinite(req.Stop) || !std::isfinite(req.Limit) ||
        (!market && !std::isfinite(req.OpenPrice)))
        return refuse(TradeMsg::InvalidOrder);
    const double stop = req.Stop > 0 ? RoundTo(req.Stop, p->Digit) : 0;
    const double limit = req.Limit > 0 ? RoundTo(req.Limit, p->Digit) : 0;
    if (!AccountMath::OrderPricesInBand(*p, PriceBandPct(), market ? 0 : req.OpenPrice, stop, limit))
        return refuse(TradeMsg::InvalidOrder);
    double price;
    if (market) {
        price = TradeRules::OpenPrice(*p, buy);
        // The market has left the price the user saw: filling now would surprise them.
        if (!AccountMath::WithinDeviation(*p, req.Price, price, m_params.GetParamInt("Order_MaxDeviationPips", 20)))
            return refuse(TradeMsg::PriceMoved);
        if (!TradeRules::MarketStopLimit(*p, buy, true, stop).Ok ||
            !TradeRules::MarketStopLimit(*p, buy, false, limit).Ok)
            return refuse(TradeMsg::PriceChanged);
    } else {
        price = RoundTo(req.OpenPrice, p->Digit);
        if (!(price > 0))
            return refuse(TradeMsg::InvalidOrder);
        if (!TradeRules::PendingEntry(*p, buy, kind == "ES", price).Ok)
            return refuse(TradeMsg::PriceChanged);
        if (!PendingStopsAllowed(*p, buy, price, stop, limit))
            return refuse(TradeMsg::InvalidOrder);
    }
    if (!market && PendingCount(*c) >= MaxPending(*c))
        return refuse(TradeMsg::TradeLimit);
    const double margin = p->OrderMargin(static_cast<double>(amount), c->Leverage);
    Valuate(*c);
    // An account already short of margin opens nothing more, pending orders included.
    if (c->usblMrg < 0)
        return refuse(TradeMsg::NoMargin);
    if ((market || m_params.GetParamInt("PendBillUseMrg", 0) == 1) && margin > c->usblMrg)
        return refuse(TradeMsg::NoMargin);

    m_store.Begin();
    TCustBills& list = market ? m_positions : m_pending;
    TCustBillItem* b = list.Add();
    b->BillId = NextBillId(*c);
    b->FId = NextFid();
    b->CustId = c->CustId;
    b->CompId = c->CompId;
    b->CustName = CustomerName(*c);
    b->Symbol = p->Symbol;
    b->itype = req.itype;
    b->stype = kind;
    b->State = market ? kStateOpen : kStatePending;
    b->Qty = req.Qty;
    b->UnitSize = static_cast<int32_t>(unitSize);
    b->Amount = static_cast<int32_t>(amount);
    b->dUnit = p->dUnit;
    b->Leverage = c->Leverage;
    b->OpenPrice = price;
    b->Price = req.Price > 0 ? req.Price : TradeRules::OpenPrice(*p, buy);
    b->Stop = stop;
    b->Limit = limit;
    b->usedMrg = margin;
    b->dtOpen = NowDateTime();
    b->validDt = market ? 0 : req.validDt;
    b->AlertAlias = req.AlertAlias;
    b->AlertEmail = req.AlertEmail;
    if (market) {
        b->Comm = -TradeRules::Money(CommissionPerLot(*c, *p, false) * amount / p->DAmount);
        TCustBills::RevalueWith(*b, *p);
    } else {
        b->ClosePrice = TradeRules::PendingClosePrice(*p, buy);
    }
    Save(kBills, *b);
    LogTrade(*c, *b, price, market ? "open" : "place");
    if (!Stored("order")) {
        RemoveBill(list, b);
        return refuse(TradeMsg::TradeUnknown);
    }

    AnswerResult(session, rid, TradeCode::OrderDone, b->BillId, price, 0);
    PushBill(*b, !market);
    PushCustomer(*c);
}

void TTradingEngine::ClosePosition(TCustomerItem& c, TCustBillItem& pos, int qty, double price, TCustHistoryItem& trade)
{
    const TProductItem* p = m_products.ProductBySymbol(pos.Symbol);
    const bool buy = pos.itype == 1;
    const int remainingQty = pos.Qty - pos.CloseQty;
    const int64_t remaining = int64_t{pos.Amount} - pos.CloseAmount;
    const bool full = qty >= remainingQty;
    const int closedQty = full ? remainingQty : qty;
    const int64_t amount = full ? remaining : std::min<int64_t>(remaining, int64_t{qty} * pos.UnitSize);
    const double share = remaining > 0 ? static_cast<double>(amount) / static_cast<double>(remaining) : 1.0;
    const TPositionFigures figures = TradeRules::PositionFigures(buy, pos.OpenPrice, price, static_cast<double>(amount),
                                                                 pos.dUnit, p ? p->Rate : 1.0);
    const double profit = TradeRules::Money(figures.Profit);
    const double commOpen = full ? pos.Comm : TradeRules::Money(pos.Comm * share);
    const double commClose =
        p && p->DAmount > 0 ? -TradeRules::Money(CommissionPerLot(c, *p, true) * amount / p->DAmount) : 0;
    const double prms = full ? pos.Prms : TradeRules::Money(pos.Prms * share);
    const std::string closeId = NextBillId(c);
    const double now = NowDateTime();

    trade.FID = NextFid();
    trade.OPENBILLID = pos.BillId;
    trade.CLOSEBILLID = closeId;
    trade.CLOSEDT = now;
    trade.CLOSEPRICE = price;
    trade.Comm = TradeRules::Money(commOpen + commClose);
    trade.CompId = c.CompId;
    trade.CUSTID = c.CustId;
    trade.CustName = CustomerName(c);
    trade.DUNIT = pos.dUnit;
    trade.ITYPE = pos.itype;
    trade.LEVERAGE = pos.Leverage;
    trade.Limit = pos.Limit;
    trade.Stop = pos.Stop;
    trade.MTMPL = profit;
    trade.Prms = prms;
    trade.Netpl = TradeRules::Money(profit + trade.Comm + prms);
    trade.OPENDT = pos.dtOpen;
    trade.OPENPRICE = pos.OpenPrice;
    trade.PIPS = figures.Pips;
    trade.QTY = closedQty;
    trade.AMOUNT = static_cast<int32_t>(amount);
    trade.STATE = kStateClosed;
    trade.SYMBOL = pos.Symbol;
    trade.UNITSIZE = pos.UnitSize;

    pos.CloseQty += closedQty;
    pos.CloseAmount += static_cast<int32_t>(amount);
    pos.Comm = TradeRules::Money(pos.Comm - commOpen);
    pos.Prms = TradeRules::Money(pos.Prms - prms);
    pos.usedMrg = full ? 0 : TradeRules::Money(pos.usedMrg * (1 - share));
    pos.ClosePrice = price;
    if (full) {
        pos.State = kStateClosed;
        pos.MTMpl = profit;
    } else if (p) {
        TCustBills::RevalueWith(pos, *p);
    }

    BookFund(c, pos, closeId, "PL", profit, price, "PL");
    if (trade.Comm != 0)
        BookFund(c, pos, closeId, "CF", trade.Comm, price, "CF");
    if (prms != 0)
        BookFund(c, pos, closeId, "PF", prms, price, "PF");
    Save(kBills, pos);
    Save(kHistorys, trade);
    Save(kCustomers, c);
    LogTrade(c, pos, price, full ? "close" : "partial close");
}

void TTradingEngine::CloseBill(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustBillItem req;
    if (!Decode(req, payload, n)) {
        AnswerResult(session, rid, TradeCode::CloseRefused, {}, 0, TradeMsg::Serialize);
        return;
    }
    const std::string id = Trim(req.RefBillId).empty() ? Trim(req.BillId) : Trim(req.RefBillId);
    auto refuse = [&](int32_t code) { AnswerResult(session, rid, TradeCode::CloseRefused, id, 0, code); };
    TCustomerItem* c = SessionCustomer(session);
    if (c == nullptr)
        return refuse(TradeMsg::InvalidAccount);
    if (id.empty())
        return refuse(TradeMsg::InvalidOrder);
    TCustBillItem* pos = FindOwnBill(m_positions, *c, id);
    if (pos == nullptr)
        return refuse(GoneBillCode(*c, id, false));
    TProductItem* p = m_products.ProductBySymbol(pos->Symbol);
    if (p == nullptr)
        return refuse(TradeMsg::InvalidProduct);
    if (p->bCanClose != 1)
        return refuse(TradeMsg::TradeStopped);
    if (p->Bid <= 0)
        return refuse(TradeMsg::TradeImpossible);
    if (req.Qty <= 0 || req.Qty > pos->Qty - pos->CloseQty)
        return refuse(TradeMsg::InvalidQty);

    const double price = TradeRules::ClosePrice(*p, pos->itype == 1);
    TCustHistoryItem trade;
    const TCustomerItem account = *c;
    const TCustBillItem before = *pos;
    m_store.Begin();
    ClosePosition(*c, *pos, req.Qty, price, trade);
    if (!Stored("close")) {
        *c = account;
        *pos = before;
        return refuse(TradeMsg::TradeUnknown);
    }

    AnswerResult(session, rid, TradeCode::CloseDone, trade.CLOSEBILLID, price, 0);
    PushBill(*pos, false);
    m_payload.clear();
    AppendRecord(m_payload, trade);
    PushToCustomer(c->CustId, TradeCode::History, m_payload);
    if (pos->State == kStateClosed)
        RemoveBill(m_positions, pos);
    PushCustomer(*c);
}

void TTradingEngine::CloseAll(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustomerItem* c = SessionCustomer(session);
    const std::string id = PayloadText(payload, n);
    if (c == nullptr || (!id.empty() && !SameText(id, c->CustId))) {
        AnswerError(session, rid, TradeMsg::InvalidAccount);
        return;
    }
    std::vector<TCustBillItem*> closing;
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        const TProductItem* p = b->CustId == c->CustId ? m_products.ProductBySymbol(b->Symbol) : nullptr;
        if (p != nullptr && p->bCanClose == 1 && p->Bid > 0)
            closing.push_back(b);
    }
    if (closing.empty())
        return;
    std::string bills;
    std::string trades;
    const TCustomerItem account = *c;
    std::vector<TCustBillItem> before;
    for (TCustBillItem* b : closing)
        before.push_back(*b);
    m_store.Begin();
    for (TCustBillItem* b : closing) {
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        TCustHistoryItem trade;
        ClosePosition(*c, *b, b->Qty - b->CloseQty, TradeRules::ClosePrice(*p, b->itype == 1), trade);
        AppendRecord(bills, *b);
        AppendRecord(trades, trade);
    }
    if (!Stored("close all")) {
        *c = account;
        for (std::size_t i = 0; i < closing.size(); ++i)
            *closing[i] = before[i];
        AnswerError(session, rid, TradeMsg::Unknown);
        return;
    }
    PushToCustomer(c->CustId, TradeCode::Positions, bills);
    PushToCustomer(c->CustId, TradeCode::History, trades);
    for (TCustBillItem* b : closing)
        RemoveBill(m_positions, b);
    PushCustomer(*c);
}

void TTradingEngine::ModifyBill(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustBillItem req;
    if (!Decode(req, payload, n)) {
        AnswerResult(session, rid, TradeCode::AnswerOk, {}, 0, TradeMsg::Serialize);
        return;
    }
    auto refuse = [&](int32_t code) { AnswerResult(session, rid, TradeCode::AnswerOk, req.BillId, 0, code); };
    TCustomerItem* c = SessionCustomer(session);
    if (c == nullptr)
        return refuse(TradeMsg::InvalidAccount);
    if (req.Stop < 0 || req.Limit < 0 || !std::isfinite(req.Stop) || !std::isfinite(req.Limit))
        return refuse(TradeMsg::InvalidOrder);

    if (TCustBillItem* pos = FindOwnBill(m_positions, *c, req.BillId)) {
        TProductItem* p = m_products.ProductBySymbol(pos->Symbol);
        if (p == nullptr)
            return refuse(TradeMsg::InvalidProduct);
        const bool buy = pos->itype == 1;
        const double stop = req.Stop > 0 ? RoundTo(req.Stop, p->Digit) : 0;
        const double limit = req.Limit > 0 ? RoundTo(req.Limit, p->Digit) : 0;
        if (!AccountMath::OrderPricesInBand(*p, PriceBandPct(), 0, stop, limit))
            return refuse(TradeMsg::InvalidOrder);
        // An unchanged value stands: the market may have come closer since it was set.
        if ((stop != pos->Stop && !TradeRules::PositionStopLimit(*p, buy, true, stop).Ok) ||
            (limit != pos->Limit && !TradeRules::PositionStopLimit(*p, buy, false, limit).Ok))
            return refuse(TradeMsg::PriceChanged);
        const TCustBillItem before = *pos;
        m_store.Begin();
        pos->Stop = stop;
        pos->Limit = limit;
        Save(kBills, *pos);
        LogTrade(*c, *pos, pos->OpenPrice, "modify");
        if (!Stored("modify")) {
            *pos = before;
            return refuse(TradeMsg::TradeUnknown);
        }
        AnswerResult(session, rid, TradeCode::AnswerOk, pos->BillId, pos->OpenPrice, 0);
        PushBill(*pos, false);
        return;
    }
    TCustBillItem* pend = FindOwnBill(m_pending, *c, req.BillId);
    if (pend == nullptr)
        return refuse(GoneBillCode(*c, req.BillId, true));
    TProductItem* p = m_products.ProductBySymbol(pend->Symbol);
    if (p == nullptr)
        return refuse(TradeMsg::InvalidProduct);
    const bool buy = pend->itype == 1;
    if (!std::isfinite(req.OpenPrice))
        return refuse(TradeMsg::InvalidOrder);
    const double price = req.OpenPrice > 0 ? RoundTo(req.OpenPrice, p->Digit) : pend->OpenPrice;
    const double stop = req.Stop > 0 ? RoundTo(req.Stop, p->Digit) : 0;
    const double limit = req.Limit > 0 ? RoundTo(req.Limit, p->Digit) : 0;
    if (!AccountMath::OrderPricesInBand(*p, PriceBandPct(), req.OpenPrice > 0 ? price : 0, stop, limit))
        return refuse(TradeMsg::InvalidOrder);
    if (!TradeRules::PendingEntry(*p, buy, pend->stype == "ES", price).Ok)
        return refuse(TradeMsg::PriceChanged);
    if (!PendingStopsAllowed(*p, buy, price, stop, limit))
        return refuse(TradeMsg::InvalidOrder);
    const TCustBillItem before = *pend;
    m_store.Begin();
    pend->OpenPrice = price;
    pend->Stop = stop;
    pend->Limit = limit;
    pend->validDt = req.validDt;
    pend->usedMrg = p->OrderMargin(pend->Amount, pend->Leverage);
    Save(kBills, *pend);
    LogTrade(*c, *pend, price, "modify");
    if (!Stored("modify")) {
        *pend = before;
        return refuse(TradeMsg::TradeUnknown);
    }
    AnswerResult(session, rid, TradeCode::AnswerOk, pend->BillId, price, 0);
    PushBill(*pend, true);
}

void TTradingEngine::CancelPending(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustBillItem req;
    if (!Decode(req, payload, n)) {
        AnswerResult(session, rid, TradeCode::AnswerOk, {}, 0, TradeMsg::Serialize);
        return;
    }
    TCustomerItem* c = SessionCustomer(session);
    if (c == nullptr) {
        AnswerResult(session, rid, TradeCode::AnswerOk, req.BillId, 0, TradeMsg::InvalidAccount);
        return;
    }
    TCustBillItem* pend = FindOwnBill(m_pending, *c, req.BillId);
    if (pend == nullptr) {
        const int32_t code =
            FindOwnBill(m_positions, *c, req.BillId) ? TradeMsg::CannotCancel : GoneBillCode(*c, req.BillId, true);
        AnswerResult(session, rid, TradeCode::AnswerOk, req.BillId, 0, code);
        return;
    }
    m_store.Begin();
    pend->State = kStateCancelled;
    Save(kBills, *pend);
    LogTrade(*c, *pend, pend->OpenPrice, "cancel");
    if (!Stored("cancel")) {
        pend->State = kStatePending;
        AnswerResult(session, rid, TradeCode::AnswerOk, req.BillId, 0, TradeMsg::TradeUnknown);
        return;
    }
    AnswerResult(session, rid, TradeCode::AnswerOk, pend->BillId, pend->OpenPrice, 0);
    PushBill(*pend, true);
    RemoveBill(m_pending, pend);
    PushCustomer(*c);
}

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

void TTradingEngine::Ready(int session)
{
    TSession& s = m_sessions[session];
    s.Ready = true;
    const double now = NowDateTime();
    m_payload.clear();
    for (int i = 0; i < m_mails.Count(); ++i) {
        const TMailItem* m = m_mails.GetItem(i);
        const bool addressed = m->mailto.empty() || (s.Kind == 1 && SameText(m->mailto, s.CustId));
        const bool valid = (m->dtStart <= 0 || m->dtStart <= now) && (m->dtEnd <= 0 || m->dtEnd >= now);
        if (addressed && valid)
            AppendRecord(m_payload, *m);
    }
    if (!m_payload.empty())
        Answer(session, 0, TradeCode::Mails, m_payload);
}

void TTradingEngine::ChangePassword(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustomerItem* c = SessionCustomer(session);
    if (c == nullptr || n < 41) {
        AnswerError(session, rid, TradeMsg::PasswordFailed);
        return;
    }
    const std::string custId = FixedText(p, 20);
    const std::string digest = Trim(FixedText(p + 21, 20));
    if (!SameText(Trim(custId), c->CustId) || digest.empty()) {
        AnswerError(session, rid, TradeMsg::PasswordFailed);
        return;
    }
    const std::string before = c->password;
    m_store.Begin();
    c->password = PasswordHash::Make(digest);
    if (c->password.empty())
        m_store.Abort("no salt for the password");
    Save(kCustomers, *c);
    if (!Stored("password change")) {
        c->password = before;
        AnswerError(session, rid, TradeMsg::PasswordFailed);
        return;
    }
    for (auto& [id, s] : m_sessions)
        if (s.Kind == 1 && SameText(s.CustId, c->CustId))
            s.Digest = digest;
    Answer(session, rid, TradeCode::AnswerOk, {});
}

void TTradingEngine::Register(int session, uint32_t rid, const unsigned char* p, std::size_t n)
{
    TCustomerItem req;
    if (!Decode(req, p, n)) {
        AnswerError(session, rid, TradeMsg::Serialize);
        return;
    }
    TSession& self = m_sessions[session];
    if (!RegistrationAllowed(self)) {
        WriteLog("registration from " + self.Peer + " refused: too many registrations");
        AnswerError(session, rid, TradeMsg::RegisterFailed);
        return;
    }
    // Only practice accounts open themselves; live accounts go through the company.
    if (req.itype != 0) {
        AnswerError(session, rid, TradeMsg::RegisterFailed);
        return;
    }
    if (Trim(req.FirstName).empty() && Trim(req.LastName).empty()) {
        AnswerError(session, rid, TradeMsg::NameRequired);
        return;
    }
    if (!RegistrationFits(req)) {
        AnswerError(session, rid, TradeMsg::RegisterFailed);
        return;
    }
    std::string compId = Trim(req.CompId).empty() ? DemoContent::kMemberCompany : Trim(req.CompId);
    const TCompanyItem* comp = nullptr;
    for (int i = 0; i < m_companies.Count(); ++i)
        if (SameText(m_companies.GetItem(i)->CompId, compId))
            comp = m_companies.GetItem(i);
    if (comp == nullptr || comp->Grade < 1 || comp->state != 1) {
        AnswerError(session, rid, TradeMsg::AgentRequired);
        return;
    }
    std::string id = Trim(req.CustId);
    if (!id.empty()) {
        if (!ValidLoginName(id)) {
            AnswerError(session, rid, TradeMsg::RegisterFailed);
            return;
        }
        if (FindCustomer(id) != nullptr) {
            AnswerError(session, rid, TradeMsg::AccountExists);
            return;
        }
    } else {
        do {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%07lld", static_cast<long long>(++m_nextCust % 10000000));
            id = comp->CustIdPrefix.substr(0, 4) + digits;
        } while (FindCustomer(id) != nullptr);
    }

    m_store.Begin();
    m_store.SetMeta("nextCust", m_nextCust);
    TCustomerItem* c = m_customers.Add();
    c->CustId = id;
    c->iCustId = m_customers.Count();
    c->itype = 0;
    c->CompId = comp->CompId;
    c->password = PasswordHash::Make(PasswordDigest(id)); // the first password is the login name
    if (c->password.empty())
        m_store.Abort("no salt for the password of " + id);
    c->FirstName = Trim(req.FirstName);
    c->LastName = Trim(req.LastName);
    c->Address = req.Address;
    c->Area = req.Area;
    c->Email = req.Email;
    c->Mobile = req.Mobile;
    c->Tel = req.Tel;
    c->Fax = req.Fax;
    c->IDCard = req.IDCard;
    c->BankName = req.BankName;
    c->BankCode = req.BankCode;
    c->Currency = "USD";
    c->UnitSize = 100000;
    c->Leverage = 100;
    c->DefaultQty = 1;
    c->bCanTrade = 1;
    c->bCanFund = 1;
    c->State = 1;
    c->dtOpen = NowDateTime();
    m_customerIndex[c->CustId] = c;
    TCustBillItem none;
    BookFund(*c, none, {}, "DP", 50000, 0, "DP");
    Save(kCustomers, *c);
    if (!Stored("registration")) {
        m_customerIndex.erase(c->CustId);
        m_customers.Delete(m_customers.Count() - 1);
        AnswerError(session, rid, TradeMsg::Unknown);
        return;
    }
    ++self.Registrations;
    ++m_registrations[self.Peer].Count;
    Valuate(*c);
    m_payload.clear();
    AppendCustomer(session, *c);
    Answer(session, rid, TradeCode::AnswerOk, m_payload);
}

bool TTradingEngine::RegistrationAllowed(TSession& s)
{
    if (s.Registrations >= kRegistrationsPerConnection)
        return false;
    const int64_t now = MonotonicMs();
    TRate& rate = m_registrations[s.Peer];
    if (rate.Count == 0 || now - rate.SinceMs >= kHourMs)
        rate = {0, now};
    return rate.Count < kRegistrationsPerAddressHour;
}

// ---------------------------------------------------------------- prices

void TTradingEngine::ApplyTicks(const std::vector<TTickRecord>& ticks)
{
    for (const TTickRecord& t : ticks)
        m_products.TickUpdate(t);

    m_triggered.clear();
    for (int i = 0; i < m_pending.Count(); ++i) {
        TCustBillItem* b = m_pending.GetItem(i);
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        if (p != nullptr && AccountMath::PendingReached(*p, b->itype == 1, b->stype == "ES", b->OpenPrice))
            m_triggered.push_back(b);
    }
    for (TCustBillItem* b : m_triggered)
        FillPending(*b, *m_products.ProductBySymbol(b->Symbol));

    m_triggered.clear();
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        if (b->Stop <= 0 && b->Limit <= 0)
            continue;
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        if (p == nullptr || p->bCanClose != 1)
            continue;
        const bool buy = b->itype == 1;
        if (AccountMath::StopReached(*p, buy, b->Stop) || AccountMath::LimitReached(*p, buy, b->Limit))
            m_triggered.push_back(b);
    }
    for (TCustBillItem* b : m_triggered) {
        TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        ClosePositionAtMarket(*b, *p, AccountMath::StopReached(*p, b->itype == 1, b->Stop) ? "stop" : "limit");
    }
    m_triggered.clear();
    StopOutAccounts();
}

int TTradingEngine::PriceBandPct() const
{
    return m_params.GetParamInt("Order_PriceBandPct", 50);
}

void TTradingEngine::StopOutAccounts()
{
    if (m_positions.Count() == 0)
        return;
    // Each position's holder and product are looked up only when positions
    // open or close.
    if (m_holdingStamp != m_positions.Stamp()) {
        m_holding.clear();
        for (int i = 0; i < m_positions.Count(); ++i) {
            const TCustBillItem* b = m_positions.GetItem(i);
            auto it = m_exposure.find(b->CustId);
            if (it == m_exposure.end())
                if (TCustomerItem* c = FindCustomer(b->CustId))
                    it = m_exposure.emplace(b->CustId, TExposure{c}).first;
            m_holding.emplace_back(it == m_exposure.end() ? nullptr : &it->second,
                                   m_products.ProductBySymbol(b->Symbol));
        }
        m_holdingStamp = m_positions.Stamp();
    }
    // One pass over the positions sums each holder's result and margin, so
    // accounts without positions cost nothing and Valuate runs only for
    // accounts near the level.
    ++m_exposurePass;
    m_exposed.clear();
    for (int i = 0; i < m_positions.Count(); ++i) {
        const auto [e, p] = m_holding[static_cast<std::size_t>(i)];
        if (e == nullptr)
            continue;
        if (e->Pass != m_exposurePass) {
            *e = TExposure{e->Customer, m_exposurePass};
            m_exposed.push_back(e);
        }
        TCustBillItem* b = m_positions.GetItem(i);
        if (p != nullptr)
            TCustBills::RevalueWith(*b, *p);
        e->Netpl += b->MTMpl + b->Prms + b->Comm;
        e->Used += b->usedMrg;
    }
    if (m_params.GetParamInt("PendBillUseMrg", 0) == 1) {
        for (int i = 0; i < m_pending.Count(); ++i) {
            const TCustBillItem* b = m_pending.GetItem(i);
            auto it = m_exposure.find(b->CustId);
            if (it != m_exposure.end() && it->second.Pass == m_exposurePass)
                it->second.Used += b->usedMrg;
        }
    }
    const int level = m_params.GetParamInt("Account_ForceSell", 70);
    m_stopOuts.clear();
    for (const TExposure* e : m_exposed) {
        // The rough rate only picks candidates (one point covers its rounding); Valuate decides.
        const TCustomerItem& c = *e->Customer;
        if (e->Used > 0 && (c.Balance + e->Netpl - c.MC) / e->Used * 100 < level + 1)
            m_stopOuts.push_back(e->Customer);
    }
    for (TCustomerItem* c : m_stopOuts)
        StopOut(*c, level);
}

void TTradingEngine::StopOut(TCustomerItem& c, int level)
{
    for (;;) {
        Valuate(c);
        if (!AccountMath::BelowForceLevel(c, level))
            return;
        TCustBillItem* worst = nullptr;
        for (int i = 0; i < m_positions.Count(); ++i) {
            TCustBillItem* b = m_positions.GetItem(i);
            const TProductItem* p = b->CustId == c.CustId ? m_products.ProductBySymbol(b->Symbol) : nullptr;
            if (p != nullptr && p->bCanClose == 1 && p->Bid > 0 && (!worst || AccountMath::StopOutBefore(*b, *worst)))
                worst = b;
        }
        if (worst == nullptr)
            return;
        TProductItem& p = *m_products.ProductBySymbol(worst->Symbol);
        const double price = TradeRules::ClosePrice(p, worst->itype == 1);
        WriteLogFmt("stop-out;%s risk %.2f < %d, closing %s at %.*f", c.CustId.c_str(), c.RiskRate(), level,
                    worst->BillId.c_str(), p.Digit, price);
        char text[256];
        std::snprintf(text, sizeof text, "强制平仓: 订单 %s %s %s %d手 价格 %.*f", worst->BillId.c_str(),
                      worst->itype == 1 ? "买入" : "卖出", worst->Symbol.c_str(), worst->Qty - worst->CloseQty, p.Digit,
                      price);
        const std::string notice = Utf8ToGbk(text);
        ClosePositionAtMarket(*worst, p, "stop-out");
        PushToCustomer(c.CustId, TradeCode::Notice, notice);
    }
}

void TTradingEngine::FillPending(TCustBillItem& bill, TProductItem& p)
{
    TCustomerItem* c = FindCustomer(bill.CustId);
    if (c == nullptr)
        return;
    const bool buy = bill.itype == 1;
    const double price = TradeRules::OpenPrice(p, buy);
    const double margin = p.OrderMargin(bill.Amount, bill.Leverage);
    Valuate(*c);
    const bool counted = m_params.GetParamInt("PendBillUseMrg", 0) == 1;
    const double usable = c->usblMrg + (counted ? bill.usedMrg : 0);

    m_store.Begin();
    if (margin > usable) {
        // Not enough margin when the price came: the order lapses.
        bill.State = kStateCancelled;
        Save(kBills, bill);
        LogTrade(*c, bill, price, "cancel: margin");
        if (!Stored("lapse")) {
            bill.State = kStatePending; // tried again at the next price
            return;
        }
        PushBill(bill, true);
        RemoveBill(m_pending, &bill);
        PushCustomer(*c);
        return;
    }
    TCustBillItem* pos = m_positions.Add();
    *pos = bill;
    pos->State = kStateOpen;
    pos->OpenPrice = price;
    pos->dtOpen = NowDateTime();
    pos->usedMrg = margin;
    pos->Comm = p.DAmount > 0 ? -TradeRules::Money(CommissionPerLot(*c, p, false) * bill.Amount / p.DAmount) : 0;
    pos->validDt = 0;
    TCustBills::RevalueWith(*pos, p);
    Save(kBills, *pos);
    LogTrade(*c, *pos, price, "fill");
    if (!Stored("fill")) {
        RemoveBill(m_positions, pos); // tried again at the next price
        return;
    }
    // The pending list drops the order, then the position list gains it.
    PushBill(*pos, true);
    PushBill(*pos, false);
    RemoveBill(m_pending, &bill);
    PushCustomer(*c);
}

void TTradingEngine::ClosePositionAtMarket(TCustBillItem& pos, TProductItem& p, const char* reason)
{
    TCustomerItem* c = FindCustomer(pos.CustId);
    if (c == nullptr)
        return;
    TCustHistoryItem trade;
    const TCustomerItem account = *c;
    const TCustBillItem before = pos;
    m_store.Begin();
    ClosePosition(*c, pos, pos.Qty - pos.CloseQty, TradeRules::ClosePrice(p, pos.itype == 1), trade);
    LogTrade(*c, pos, trade.CLOSEPRICE, reason);
    if (!Stored(reason)) {
        // Tried again at the next price.
        *c = account;
        pos = before;
        return;
    }
    PushBill(pos, false);
    m_payload.clear();
    AppendRecord(m_payload, trade);
    PushToCustomer(c->CustId, TradeCode::History, m_payload);
    RemoveBill(m_positions, &pos);
    PushCustomer(*c);
}

void TTradingEngine::OnTimer(double now)
{
    m_triggered.clear();
    for (int i = 0; i < m_pending.Count(); ++i) {
        TCustBillItem* b = m_pending.GetItem(i);
        if (b->validDt > 0 && b->validDt < now)
            m_triggered.push_back(b);
    }
    for (TCustBillItem* b : m_triggered) {
        m_store.Begin();
        b->State = kStateCancelled;
        Save(kBills, *b);
        if (!Stored("expiry")) {
            b->State = kStatePending;
            continue;
        }
        PushBill(*b, true);
        const std::string custId = b->CustId;
        RemoveBill(m_pending, b);
        if (TCustomerItem* c = FindCustomer(custId))
            PushCustomer(*c);
    }
    m_triggered.clear();
    const int64_t ms = MonotonicMs();
    m_guard.Prune(ms);
    for (auto it = m_registrations.begin(); it != m_registrations.end();)
        it = ms - it->second.SinceMs >= kHourMs ? m_registrations.erase(it) : std::next(it);
    Rollover(now);
}

void TTradingEngine::Rollover(double now)
{
    const auto day = static_cast<int64_t>(std::floor(now));
    if (day <= m_rolloverDay)
        return;
    m_store.Begin();
    m_store.SetMeta("rolloverDay", day);
    std::vector<std::pair<TCustBillItem*, double>> booked; // and the premium before
    std::vector<std::string> touched;
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        const TCustomerItem* c = FindCustomer(b->CustId);
        if (p == nullptr || c == nullptr || b->dtOpen >= static_cast<double>(day))
            continue;
        double rate = b->itype == 1 ? p->PrmBuy : p->PrmSell;
        TCompParamItem* cp = nullptr;
        if (m_compParams.FindCompParam(c->CompId, p->Symbol, cp))
            rate = b->itype == 1 ? cp->PrmBuy : cp->PrmSell;
        // Rates are yearly percentages of the position's value in dollars.
        const double premium =
            TradeRules::Money((static_cast<double>(b->Amount) - b->CloseAmount) * p->MRate * rate / 100 / 360);
        if (premium == 0)
            continue;
        booked.emplace_back(b, b->Prms);
        b->Prms = TradeRules::Money(b->Prms + premium);
        Save(kBills, *b);
        if (std::find(touched.begin(), touched.end(), b->CustId) == touched.end())
            touched.push_back(b->CustId);
    }
    if (!Stored("rollover")) {
        for (const auto& [b, prms] : booked)
            b->Prms = prms; // tried again at the next timer
        return;
    }
    m_rolloverDay = day;
    for (const auto& [b, prms] : booked)
        PushBill(*b, false);
    for (const std::string& id : touched)
        if (TCustomerItem* c = FindCustomer(id))
            PushCustomer(*c);
}

void TTradingEngine::SavePrices()
{
    m_store.Begin();
    for (int i = 0; i < m_products.Count(); ++i)
        Save(kProducts, *m_products.GetItem(i));
    m_store.Commit();
}
