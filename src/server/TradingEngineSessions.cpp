// Sessions: login, registration, password change and the end of a session.
#include "server/TradingEngine.h"

#include <algorithm>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "records/CustFunds.h"
#include "records/TradeCodes.h"
#include "server/DemoContent.h"
#include "server/EngineShared.h"
#include "server/PasswordHash.h"
#include "server/RecordStore.h"
#include "server/ServerClock.h"

using namespace EngineShared;

namespace {

// Accounts one connection, and one address in an hour, may open.
constexpr int kRegistrationsPerConnection = 3;
// Register raises both counts only after the new account is stored, so refused or failed
// registrations use up neither allowance.
constexpr int kRegistrationsPerAddressHour = 20;

// Characters of GBK text: a lead byte from 0x81 up starts a two-byte character.
std::size_t GbkLength(std::string_view s)
{
    // Example: bytes 'a', 'b', 0xB0, 0xA1 give a count of 3, because the lead byte at index 2
    // jumps to index 4. A lead byte in the last position counts as one character, so the loop
    // never steps past the end.
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count)
        i += static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
    return count;
}

// The registration form's limits, in characters.
bool RegistrationFits(const TCustomerItem& c)
{
    // Only these eight fields are measured, each after Trim, so leading and trailing spaces do not
    // count against a limit.
    const std::pair<const std::string TCustomerItem::*, std::size_t> limits[] = {
        {&TCustomerItem::FirstName, 15}, {&TCustomerItem::LastName, 15}, {&TCustomerItem::IDCard, 18},
        {&TCustomerItem::Area, 20},      {&TCustomerItem::Tel, 20},      {&TCustomerItem::Mobile, 20},
        {&TCustomerItem::Email, 30},     {&TCustomerItem::Address, 100},
    };
    return std::all_of(std::begin(limits), std::end(limits),
                       [&](const auto& l) { return GbkLength(Trim(c.*l.first)) <= l.second; });
}

// Accepts 1 to 19 ASCII letters, digits or underscores. Example: 'trader_01' passes, while
// 'trader-01' fails on the hyphen.
bool ValidLoginName(const std::string& s)
{
    if (s.empty() || s.size() > 19)
        return false;
    return std::all_of(s.begin(), s.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
    });
}

} // namespace

// Hashes each non-empty password that IsHashed rejects, customers first and then companies, in one
// store batch whose outcome Stored returns. Passwords already hashed, and empty ones, are skipped,
// so a second run changes nothing. An empty result from Make aborts the batch.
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

// Creates the session entry or reuses it, and records the peer address. Login, LoginCompany and
// Register later read that address for the login guard, for IPLogin and for the per-address
// registration count.
void TTradingEngine::OpenSession(int session, const std::string& peer)
{
    m_sessions[session].Peer = peer;
}

// An unknown id returns at once. A company session's entry is removed without touching the company
// record. For a customer session, the account is marked offline and its logout time saved only
// when no other customer session with the same id, compared with SameText, is left.
void TTradingEngine::CloseSession(int session)
{
    auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return;
    const std::string custId = it->second.Kind == 1 ? it->second.CustId : std::string();
    m_sessions.erase(it);
    if (custId.empty())
        return;
    // Example: an account is logged in on sessions 4 and 7. Closing 4 finds 7 still holding the
    // id, so the account stays online.
    for (const auto& [id, s] : m_sessions)
        if (s.Kind == 1 && SameText(s.CustId, custId))
            return;
    if (TCustomerItem* c = FindCustomer(custId)) {
        c->bOnline = 0;
        c->dtLogout = NowDateTime();
        Save(kCustomers, *c);
    }
}

// Answers with an empty SpeedTest reply under the caller's request id; the payload is not read.
void TTradingEngine::Probe(int session, uint32_t rid, const unsigned char* /*p*/, std::size_t /*n*/)
{
    m_output.Send(session, rid, TradeCode::SpeedTest, nullptr, 0);
}

// Refusals come in this order: decoding, empty id, lockout, account and kind, state, password. An
// unknown id or a different kind counts a failure against the address only. A wrong password
// counts against both account and address. A disabled account counts none.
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
    // Runs before the lookup, so a locked id or address gets the same WrongPassword answer whether
    // or not the account exists.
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
            // Clearing Kind and CustId first means CloseSession for that session finds no customer
            // id, so it does not mark the account offline under the new login.
            s.Kind = 0;
            s.CustId.clear();
            older.push_back(other);
        }
    }
    // Ending happens after the walk, so m_sessions does not change during the loop if ending a
    // session removes its entry.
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

// Returns true, after logging and answering WrongPassword, when the guard refuses this id or
// address at nowMs. The caller must then return without answering again.
bool TTradingEngine::LoginHeldBack(int session, uint32_t rid, const std::string& id, const std::string& peer,
                                   int64_t nowMs)
{
    if (m_guard.Allowed(id, peer, nowMs))
        return false;
    WriteLog("login of " + id + " from " + peer + " refused: locked after repeated wrong passwords");
    AnswerError(session, rid, TradeMsg::WrongPassword);
    return true;
}

// The refusal order is lockout, unknown company, state, root company, password; the root refusal
// counts no failure. On success the session becomes Kind 2 with no CustId, other sessions of the
// same company keep running, and LoginOk carries no payload.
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

// Marks the session ready, then pushes with request id 0 every mail that is inside its date window
// and addressed either to all (empty mailto) or to this session's customer. A company session
// receives only mails for all. Nothing is sent when no mail applies.
void TTradingEngine::Ready(int session, uint32_t /*rid*/, const unsigned char* /*p*/, std::size_t /*n*/)
{
    TSession& s = m_sessions[session];
    s.Ready = true;
    const double now = NowDateTime();
    m_payload.clear();
    for (int i = 0; i < m_mails.Count(); ++i) {
        const TMailItem* m = m_mails.GetItem(i);
        const bool addressed = m->mailto.empty() || (s.Kind == 1 && SameText(m->mailto, s.CustId));
        // A dtStart or dtEnd of 0 or less leaves that side open. Example: dtStart 0 with dtEnd 0
        // makes a mail valid at any time, while a future dtStart hides it until then.
        const bool valid = (m->dtStart <= 0 || m->dtStart <= now) && (m->dtEnd <= 0 || m->dtEnd >= now);
        if (addressed && valid)
            AppendRecord(m_payload, *m);
    }
    if (!m_payload.empty())
        Answer(session, 0, TradeCode::Mails, m_payload);
}

// The payload is fixed text: the login name in bytes 0 to 19 and the new digest in bytes 21 to 40,
// so 41 bytes is the least accepted and byte 20 is not read. The name must match this session's
// customer, so a session can change only its own password.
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
    // Kept so the in-memory record can be put back when the batch is not stored, which keeps
    // memory and store in step.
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

// Only practice accounts (itype 0) are opened here. The account, the number counter and an opening
// amount of 50000 are written in one batch. If the batch is not stored, the record leaves memory
// again and no count rises.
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
    // An empty CompId falls back to DemoContent::kMemberCompany. The chosen company must exist,
    // have a Grade of at least 1 and have state 1.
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
            // The id is the first four characters of CustIdPrefix followed by seven digits of the
            // raised counter, wrapped at 10,000,000. Example: prefix 'AB' with m_nextCust 41 gives
            // 'AB0000042'. The loop raises the counter again while the id is taken, and the
            // counter stays raised even if registration later fails.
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
    // PasswordDigest is the step the client applies to a typed password before login, so the new
    // user logs in with the login name as password.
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
    // Indexed before the batch is stored; the failure branch below removes both the index entry
    // and the record.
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

// The connection allowance is checked first. The address window restarts at now when it is empty
// or an hour old. Example: with 20 registrations counted since time t, a request at t plus 59
// minutes is refused, and one at t plus 60 minutes restarts the window and is allowed.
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
