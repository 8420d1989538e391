/*
 * Turns a trading channel into blocking request and answer calls and handles the packets the
 * server sends unasked. Each query serializes a record into a fixed buffer, sends it with
 * SendData, copies the answer, checks the answer code and reads the answer into the caller's
 * collection. Errors become texts looked up by message id, with built-in defaults in the wire's
 * encoding. Orders and closes are sent without waiting, and HandlePush passes the order and close
 * results it receives to the waiting dialog. Pushes also refresh the customer, company, products,
 * bills, history and mail objects the owner has set, then raise the matching change callback.
 */
#include "net/ClientTrading.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/ClientConfig.h"
#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "net/IPClientTrading.h"
#include "net/TickContainer.h"
#include "net/TradeAnswerTarget.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillQuery.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "records/WireBytes.h"

namespace {

// Built-in texts in the wire's encoding.
const std::string& Gbk(const char* utf8)
{
    // Keyed by the pointer, not the text, so each constant below is converted once per thread. The
    // returned reference stays valid because unordered_map never moves its elements when it
    // rehashes.
    thread_local std::unordered_map<const char*, std::string> cache;
    auto it = cache.find(utf8);
    if (it == cache.end())
        it = cache.emplace(utf8, Utf8ToGbk(utf8)).first;
    return it->second;
}

// Default error texts for when the resource table has no entry for a message id. They are kept as
// UTF-8 and converted by Gbk when used.
const char* const kTextUnknown = "未知的错误.";
const char* const kTextNetwork = kNetworkErrorText;
const char* const kTextSerialize = "对象序列化错误";
const char* const kTextTrade = "交易发生未知错误.";
const char* const kTextLogin = "帐号或密码错误，登录失败.";
const char* const kTextRegister = "新建账户未知错误.";
const char* const kTextPassword = "修改密码失败";

// Layout of the password request: the name in bytes 0..19, the password type in byte 20 and the
// digest in bytes 21..40, 41 bytes in all.
constexpr std::size_t kPasswordRequest = 41;
constexpr std::size_t kPasswordNameField = 20;
constexpr std::size_t kPasswordDigestField = 20;

} // namespace

TClientTrading::TClientTrading(QObject* parent)
    : QObject(parent),
      m_channel(new TIPClientTrading(this))
{
    // Every packet the server sends unasked goes to HandlePush, and StallChanged is forwarded as
    // LinkStalled.
    m_channel->Compress = true;
    m_channel->AutoReconnect = true;
    m_channel->OnServerPush = [this](TIPClientTrading*, int16_t code, const char* data, int len) {
        HandlePush(code, data, len);
    };
    connect(m_channel, &TIPClientBase::LinkEstablished, this, &TClientTrading::ChannelConnected);
    m_channel->SetHeartbeat(kHeartbeatProbe, kHeartbeatStall, kHeartbeatDrop);
    connect(m_channel, &TIPClientTrading::StallChanged, this, &TClientTrading::LinkStalled);
    m_channel->OnDisconnected = [this](TIPClientBase*, const std::string&, int) {
        // m_loggedIn drops at once, so SessionUp is already false before the queued ConnectionLost
        // reaches its receivers.
        m_loggedIn = false;
        // Posted, as the window message was: the main window reacts after this event.
        QMetaObject::invokeMethod(this, &TClientTrading::ConnectionLost, Qt::QueuedConnection);
    };
}

TClientTrading::~TClientTrading() = default;

bool TClientTrading::Connected() const
{
    return m_channel->Connected();
}

bool TClientTrading::SessionUp() const
{
    // LoginKind 1 marks a customer login, and only that kind also needs m_loggedIn. With any other
    // kind, the session counts as up as soon as the link is connected.
    return Connected() && (LoginKind != 1 || m_loggedIn);
}

void TClientTrading::SetConnected(bool value)
{
    // Asking for the current state does nothing. Otherwise, connecting while already connected
    // would drop and rebuild a working link.
    if (value == m_channel->Connected())
        return;
    if (!value) {
        m_channel->SetActive(false);
        return;
    }
    // The channel is made inactive first, so the new timeout, host, port and proxy settings take
    // effect on the fresh connection. Without Config, the channel keeps the endpoint it already
    // holds.
    m_channel->SetActive(false);
    m_channel->Timeout = Timeout;
    if (Config) {
        m_channel->RemoteHost = Config->ORVO_Host;
        m_channel->RemotePort = Config->Trade_Port;
        m_channel->FirewallType = Config->ProxyIs;
        m_channel->FirewallHost = Config->ProxyHost;
        m_channel->FirewallPort = Config->ProxyPort;
        m_channel->FirewallUser = Config->ProxyUser;
        m_channel->FirewallPassword = Config->ProxyPassword;
    }
    m_channel->SetActive(true);
}

std::string TClientTrading::ErrorText(int code, const std::string& def) const
{
    // The resource table may override the built-in text by its message id; without the table, the
    // default is returned unchanged.
    if (Resources)
        return Resources->GetTextById(std::string(), code, def);
    return def;
}

void TClientTrading::Raise(const TChangeEvent& event)
{
    if (event)
        event(this);
}

bool TClientTrading::Request(int16_t cmd, const char* data, int len, int16_t& ansCode, std::string& answer)
{
    const char* ansData = nullptr;
    int ansLen = 0;
    // SendData waits for the answer. On failure, ansCode may be unset and answer is left
    // untouched.
    if (!m_channel->SendData(cmd, data, len, ansCode, ansData, ansLen))
        return false;
    // The slot's buffer serves the next request: keep a copy.
    answer.assign(ansData, static_cast<std::size_t>(ansLen));
    return true;
}

bool TClientTrading::RequestRecord(int16_t cmd, const TCollectionItemEx& record, bool& serialized, int16_t& ansCode,
                                   std::string& answer)
{
    // The record is written into a zero-filled buffer of kRecordBuffer bytes, and only the written
    // prefix is sent. Both a serialize failure and a send failure return false, so serialized is
    // what lets callers tell them apart.
    std::string buf(kRecordBuffer, '\0');
    std::size_t written = 0;
    serialized = record.WriteToBuf(buf.data(), buf.size(), written);
    if (!serialized)
        return false;
    return Request(cmd, buf.data(), static_cast<int>(written), ansCode, answer);
}

int TClientTrading::AnswerErrorCode(const std::string& answer)
{
    // An answer shorter than four bytes cannot carry a code and counts as Unknown. Otherwise its
    // first four bytes are read as the error code.
    if (answer.size() < 4)
        return TradeMsg::Unknown;
    return WireBytes::GetInt32(reinterpret_cast<const unsigned char*>(answer.data()));
}

bool TClientTrading::QueryBills(const TCustBill_Query& query, TCustBills& bills)
{
    // The list is cleared first, so after any failure the caller holds an empty list rather than
    // stale rows.
    bills.Clear();
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    if (!RequestRecord(TradeCode::QueryBills, query, serialized, code, answer))
        return false;
    // Besides its own code, a bill query may be answered with the generic QueryOk or with the
    // full-list codes that pushes also use; any other code is a failure.
    if (code != TradeCode::QueryBills && code != TradeCode::QueryOk && code != TradeCode::AllPositions &&
        code != TradeCode::AllPending)
        return false;
    return bills.ReadFromBuf(answer.data(), answer.size());
}

bool TClientTrading::QueryBillsOf(const std::string& custId, int billState, TCustBills& bills)
{
    TCustBill_Query query;
    query.CustId = custId;
    query.BillState = billState;
    // Only the customer and the bill state come from the caller; every other field of the query is
    // set to a fixed value here.
    query.CustiType = -1;
    query.CompId.clear();
    query.subCust = 1;
    return QueryBills(query, bills);
}

bool TClientTrading::QueryHistory(const TCustBill_Query& query, TCustHistorys& historys)
{
    // Cleared first, like the other queries, so a failed query leaves an empty history.
    historys.Clear();
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    if (!RequestRecord(TradeCode::QueryHistory, query, serialized, code, answer) || code != TradeCode::QueryHistory)
        return false;
    return historys.ReadFromBuf(answer.data(), answer.size());
}

bool TClientTrading::QueryHistoryRange(const std::string& custId, int billState, TCustHistorys& historys,
                                       TDateTime dtStart, TDateTime dtEnd)
{
    TCustBill_Query query;
    query.CustId = custId;
    query.BillState = billState;
    query.CustiType = -1;
    query.subCust = 1;
    query.dtStart = dtStart;
    query.dtEnd = dtEnd;
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    if (!RequestRecord(TradeCode::QueryHistory, query, serialized, code, answer) || code != TradeCode::QueryHistory)
        return false;
    // Unlike QueryHistory, this does not clear historys first and passes true to ReadFromBuf, the
    // same form the QueryHistory push uses.
    return historys.ReadFromBuf(answer.data(), answer.size(), true);
}

bool TClientTrading::QueryFunds(const TCustFund_Query& query, TCustFunds& funds)
{
    funds.Clear();
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    // Either the dedicated Funds code or the generic QueryOk is accepted as an answer.
    if (!RequestRecord(TradeCode::Funds, query, serialized, code, answer) ||
        (code != TradeCode::Funds && code != TradeCode::QueryOk))
        return false;
    return funds.ReadFromBuf(answer.data(), answer.size());
}

bool TClientTrading::QueryFundSumms(const TCustFund_Query& query, TCustFundSumms& summs)
{
    summs.Clear();
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    if (!RequestRecord(TradeCode::FundSumms, query, serialized, code, answer) ||
        (code != TradeCode::FundSumms && code != TradeCode::QueryOk))
        return false;
    return summs.ReadFromBuf(answer.data(), answer.size());
}

bool TClientTrading::RefreshCustomer(TCustomerItem& customer, const char* data, int len)
{
    std::size_t consumed = 0;
    // The change callback fires only after a successful refresh, so listeners never react to a
    // record that failed to read.
    if (!customer.Refresh(data, static_cast<std::size_t>(len), consumed))
        return false;
    Raise(OnCustomerChanged);
    return true;
}

bool TClientTrading::RefreshCompany(TCompanyItem& company, const char* data, int len)
{
    std::size_t consumed = 0;
    if (!company.Refresh(data, static_cast<std::size_t>(len), consumed))
        return false;
    Raise(OnCompanyChanged);
    return true;
}

bool TClientTrading::GetCompany(const std::string& compId, TCompanyItem& company, std::string& errText)
{
    int16_t code = 0;
    std::string answer;
    // A send failure and a wrong answer code are handled differently: the first sets the network
    // text, while the second returns false with errText left as it was.
    if (!Request(TradeCode::Company, compId.data(), static_cast<int>(compId.size()), code, answer)) {
        errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    if (code != TradeCode::Company)
        return false;
    if (!RefreshCompany(company, answer.data(), static_cast<int>(answer.size()))) {
        errText = ErrorText(TradeMsg::Unknown, Gbk(kTextUnknown));
        return false;
    }
    return true;
}

bool TClientTrading::GetCompParams(const std::string& compId, TCompParams& compParams)
{
    int16_t code = 0;
    std::string answer;
    // Any failure returns false with no error text, and compParams is not cleared beforehand.
    if (!Request(TradeCode::CompParams, compId.data(), static_cast<int>(compId.size()), code, answer) ||
        code != TradeCode::CompParams)
        return false;
    return compParams.ReadFromBuf(answer.data(), answer.size(), true);
}

bool TClientTrading::GetCustomer(const std::string& custId, TCustomerItem& customer, std::string& errText)
{
    int16_t code = 0;
    std::string answer;
    if (!Request(TradeCode::Customer, custId.data(), static_cast<int>(custId.size()), code, answer)) {
        errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    if (code != TradeCode::Customer || !RefreshCustomer(customer, answer.data(), static_cast<int>(answer.size()))) {
        errText = ErrorText(TradeMsg::Unknown, Gbk(kTextUnknown));
        return false;
    }
    return true;
}

bool TClientTrading::GetSysParams(TSYSParams& params, std::string& errText)
{
    int16_t code = 0;
    std::string answer;
    if (!Request(TradeCode::SysParams, nullptr, 0, code, answer)) {
        errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    if (code != TradeCode::SysParams || !params.ReadFromBuf(answer.data(), answer.size(), true)) {
        errText = ErrorText(TradeMsg::Unknown, Gbk(kTextUnknown));
        return false;
    }
    return true;
}

bool TClientTrading::ApplyProducts(TProducts& products, const char* data, int len)
{
    const bool ok = products.ReadFromBuf(data, static_cast<std::size_t>(len), true);
    // A list that did not read whole ends in a half-read product: keep it away from the tick store.
    if (ok && TickStore) {
        // The product list's own recursive lock is held while it is walked, so each symbol is
        // registered in the tick store from a list that cannot change mid-loop.
        std::lock_guard<std::recursive_mutex> guard(products.Mutex());
        for (int i = 0; i < products.Count(); ++i) {
            const TProductItem* p = products.GetItem(i);
            TickStore->AddSymbol(p->Symbol, p->DSymbol, p->dUnit, p->Pips);
        }
    }
    // This is raised even when the read failed, so listeners redraw whatever the list now holds,
    // while the return value still reports the failure.
    Raise(OnProductsChanged);
    return ok;
}

bool TClientTrading::GetProducts(TProducts& products, std::string& errText)
{
    int16_t code = 0;
    std::string answer;
    if (!Request(TradeCode::Products, nullptr, 0, code, answer)) {
        errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    if (code != TradeCode::Products || !ApplyProducts(products, answer.data(), static_cast<int>(answer.size()))) {
        errText = ErrorText(TradeMsg::Unknown, Gbk(kTextUnknown));
        return false;
    }
    return true;
}

bool TClientTrading::LoginCustomer(TCustomerItem& customer, int& errCode)
{
    // Up to three tries. A send failure, or a server answer carrying the Network code, leads to
    // another try. A serialize failure or any other answer stops at once. After three network
    // failures, errCode is left as Network.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool serialized = false;
        int16_t code = 0;
        std::string answer;
        if (!RequestRecord(TradeCode::LoginCustomer, customer, serialized, code, answer)) {
            if (!serialized) {
                errCode = TradeMsg::Serialize;
                return false;
            }
            // Only a network failure is worth another attempt.
            errCode = TradeMsg::Network;
            continue;
        }
        // On success, the session is marked as a customer login (LoginKind 1), which
        // ChannelConnected relies on to log in again after a reconnect. Any stored refusal text is
        // cleared.
        if (code == TradeCode::LoginOk) {
            customer.bOnline = 1;
            LoginKind = 1;
            m_loggedIn = true;
            m_reloginRefusal.clear();
            return true;
        }
        errCode = AnswerErrorCode(answer);
        if (errCode != TradeMsg::Network)
            return false;
    }
    return false;
}

bool TClientTrading::ReLoginCustomer(TCustomerItem& customer, std::string& errText)
{
    return ReLogin(TradeCode::ReLoginCustomer, customer, errText);
}

bool TClientTrading::ReLoginCompany(TCompanyItem& company, std::string& errText)
{
    return ReLogin(TradeCode::ReLoginCompany, company, errText);
}

// refused is set only when the server answered with something other than LoginOk, never on a send
// failure. This lets ChannelConnected tell a refusal from a server that stayed silent.
bool TClientTrading::ReLogin(int16_t cmd, const TCollectionItemEx& record, std::string& errText, bool* refused)
{
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    if (!RequestRecord(cmd, record, serialized, code, answer)) {
        errText = serialized ? ErrorText(TradeMsg::Network, Gbk(kTextNetwork))
                             : ErrorText(TradeMsg::Serialize, Gbk(kTextSerialize));
        return false;
    }
    if (code == TradeCode::LoginOk)
        return true;
    if (refused)
        *refused = true;
    errText = ErrorText(AnswerErrorCode(answer), Gbk(kTextLogin));
    return false;
}

bool TClientTrading::RegisterCustomer(TCustomerItem& customer, std::string& errText)
{
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    // If serialization failed, errText is left as the caller had it; only a network failure sets
    // it.
    if (!RequestRecord(TradeCode::RegisterCustomer, customer, serialized, code, answer)) {
        if (serialized)
            errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    if (code != TradeCode::AnswerOk) {
        errText = ErrorText(AnswerErrorCode(answer), Gbk(kTextRegister));
        return false;
    }
    std::size_t consumed = 0;
    // The answer carries a customer record, which is read back into the same object the caller
    // passed.
    if (!customer.ReadObjectFromBuf(answer.data(), answer.size(), consumed)) {
        errText = ErrorText(TradeMsg::Serialize, Gbk(kTextSerialize));
        return false;
    }
    return true;
}

bool TClientTrading::ChangePassword(const std::string& custId, int pwdType, const std::string& newDigest,
                                    std::string& errText)
{
    // Both texts must fit their fields with a terminator; a longer one would be cut
    // into another account's name, so the request is refused instead.
    if (custId.size() >= kPasswordNameField || newDigest.size() >= kPasswordDigestField) {
        errText = ErrorText(TradeMsg::PasswordFailed, Gbk(kTextPassword));
        return false;
    }
    // The buffer is zero-filled, so each text ends with a terminator inside its field. For
    // example, a 6-byte id fills bytes 0..5, bytes 6..19 stay zero, byte 20 holds the type and the
    // digest starts at byte 21.
    char request[kPasswordRequest] = {};
    std::memcpy(request, custId.data(), custId.size());
    // pwdType is sent as a single byte, so only its low 8 bits reach the server.
    request[kPasswordNameField] = static_cast<char>(pwdType);
    std::memcpy(request + kPasswordNameField + 1, newDigest.data(), newDigest.size());
    int16_t code = 0;
    std::string answer;
    if (!Request(TradeCode::ChangePassword, request, static_cast<int>(kPasswordRequest), code, answer)) {
        errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    if (code == TradeCode::AnswerOk)
        return true;
    errText = ErrorText(AnswerErrorCode(answer), Gbk(kTextPassword));
    return false;
}

bool TClientTrading::OrderAnswer(int16_t cmd, const TCustBillItem& bill, std::string& errText)
{
    bool serialized = false;
    int16_t code = 0;
    std::string answer;
    if (!RequestRecord(cmd, bill, serialized, code, answer)) {
        errText = serialized ? ErrorText(TradeMsg::Network, Gbk(kTextNetwork))
                             : ErrorText(TradeMsg::Serialize, Gbk(kTextSerialize));
        return false;
    }
    TOrderResult result;
    // An answer counts as an order result only when it decodes and is exactly kSize bytes long.
    const bool isResult = result.Decode(reinterpret_cast<const unsigned char*>(answer.data()), answer.size()) &&
                          answer.size() == TOrderResult::kSize;
    // There are three outcomes. An ok code with a result that is Done means success. An ok code
    // with a result that is not Done, or another code with a result, reports the result's own
    // code. Anything else gets the generic trade-unknown text.
    if (code == TradeCode::AnswerOk && isResult) {
        if (result.Done())
            return true;
        errText = ErrorText(result.Code, Gbk(kTextTrade));
        return false;
    }
    if (code != TradeCode::AnswerOk && isResult)
        errText = ErrorText(result.Code, Gbk(kTextTrade));
    else
        errText = ErrorText(TradeMsg::TradeUnknown, Gbk(kTextTrade));
    return false;
}

bool TClientTrading::CancelPendingOrder(const TCustBillItem& bill, std::string& errText)
{
    return OrderAnswer(TradeCode::CancelPending, bill, errText);
}

bool TClientTrading::ModifyBill(const TCustBillItem& bill, std::string& errText)
{
    return OrderAnswer(TradeCode::ModifyBill, bill, errText);
}

// Success here means only that the packet was handed to the channel. The order and close answers
// arrive later through HandlePush.
bool TClientTrading::SendRecordNoWait(int16_t cmd, const TCollectionItemEx& record, std::string& errText)
{
    std::string buf(kRecordBuffer, '\0');
    std::size_t written = 0;
    if (!record.WriteToBuf(buf.data(), buf.size(), written)) {
        errText = ErrorText(TradeMsg::Serialize, Gbk(kTextSerialize));
        return false;
    }
    if (!m_channel->SendNoWait(cmd, buf.data(), static_cast<int>(written))) {
        errText = ErrorText(TradeMsg::Network, Gbk(kTextNetwork));
        return false;
    }
    return true;
}

bool TClientTrading::SubmitOrder(const TCustBillItem& bill, std::string& errText)
{
    return SendRecordNoWait(TradeCode::SubmitOrder, bill, errText);
}

bool TClientTrading::CloseBill(const TCustBillItem& bill, std::string& errText)
{
    return SendRecordNoWait(TradeCode::CloseBill, bill, errText);
}

bool TClientTrading::CloseAll(const std::string& custId)
{
    // The raw id bytes are sent with no terminator and no length prefix of their own.
    return m_channel->SendNoWait(TradeCode::CloseAll, custId.data(), static_cast<int>(custId.size()));
}

bool TClientTrading::RefreshAccount(const std::string& custId)
{
    return m_channel->SendNoWait(TradeCode::RefreshAccount, custId.data(), static_cast<int>(custId.size()));
}

bool TClientTrading::NotifyReady()
{
    return m_channel->SendNoWait(TradeCode::Ready, nullptr, 0);
}

void TClientTrading::ChannelConnected()
{
    // Only customer sessions log in from this client, so only they log in again.
    std::string why;
    if (LoginKind != 1 || !Customer || Customer->bOnline != 1)
        return;
    // refused stays false when no answer came back, so the log line and m_reloginRefusal below can
    // tell a refusal from silence.
    bool refused = false;
    m_loggedIn = ReLogin(TradeCode::ReLoginCustomer, *Customer, why, &refused);
    // The refusal text is kept, while an unanswered try clears it.
    m_reloginRefusal = refused ? why : std::string();
    if (m_loggedIn)
        return;
    WriteLogFmt("TClientTrading login after reconnect %s: %s", refused ? "refused" : "unanswered", why.c_str());
    // A server that took the connection but does not answer (frozen) gives no
    // session: the link goes and is tried again later. A refusal is not tried
    // again by itself: each try would count as another failed login.
    if (!refused && Connected())
        m_channel->DropLink();
}

bool TClientTrading::MergeBills(TCustBills& target, const char* data, int len, int16_t code)
{
    // The incoming list is built with the target's kind, so it reads the same kind of record that
    // the target holds.
    TCustBills incoming(target.Kind());
    // A list that does not read whole ends in a half-read bill; merging it would
    // plant a corrupt order in the session, so the push is dropped instead.
    if (!incoming.ReadFromBuf(data, static_cast<std::size_t>(len))) {
        WriteLogFmt("TClientTrading push %d unreadable (%d bytes)", code, len);
        return false;
    }
    target.MergeFrom(incoming);
    return true;
}

bool TClientTrading::ReplaceBills(TCustBills& target, const char* data, int len, int16_t code)
{
    TCustBills incoming(target.Kind());
    // The whole list or nothing: a list that does not read whole keeps what the user sees.
    if (!incoming.ReadFromBuf(data, static_cast<std::size_t>(len < 0 ? 0 : len))) {
        WriteLogFmt("TClientTrading push %d unreadable (%d bytes)", code, len);
        return false;
    }
    // The lock covers both Clear and MergeFrom, so no reader of the target sees the emptied list
    // between them.
    std::lock_guard<std::recursive_mutex> guard(target.Mutex());
    target.Clear();
    target.MergeFrom(incoming);
    return true;
}

void TClientTrading::HandlePush(int16_t code, const char* data, int len)
{
    // A negative length becomes zero for the readers that take a size. RefreshCustomer,
    // RefreshCompany, ApplyProducts, MergeBills and OnNotice still receive the signed len.
    const auto size = static_cast<std::size_t>(len < 0 ? 0 : len);
    switch (code) {
    case TradeCode::Quit:
        // Queued, so the server's quit is handled after this push has returned.
        QMetaObject::invokeMethod(this, &TClientTrading::ServerQuit, Qt::QueuedConnection);
        break;
    case TradeCode::Customer:
        if (Customer)
            RefreshCustomer(*Customer, data, len);
        break;
    case TradeCode::Company:
        if (Company)
            RefreshCompany(*Company, data, len);
        break;
    case TradeCode::Products:
        if (Products)
            ApplyProducts(*Products, data, len);
        break;
    case TradeCode::SysParams:
        if (SysParams)
            SysParams->ReadFromBuf(data, size, true);
        break;
    case TradeCode::Positions:
        // Positions merges the bills it carries into the open list, while AllPositions below
        // replaces the whole list. In both cases the summaries are rebuilt before listeners are
        // told, so the totals they read match the bills.
        if (OpenBills && MergeBills(*OpenBills, data, len, code)) {
            if (BillSumms)
                BillSumms->Rebuild();
            Raise(OnPositionsChanged);
        }
        break;
    case TradeCode::AllPositions:
        if (OpenBills && ReplaceBills(*OpenBills, data, len, code)) {
            if (BillSumms)
                BillSumms->Rebuild();
            Raise(OnPositionsChanged);
        }
        break;
    case TradeCode::AllPending:
        if (PendingBills && ReplaceBills(*PendingBills, data, len, code))
            Raise(OnPendingChanged);
        break;
    case TradeCode::Pending:
        if (PendingBills && MergeBills(*PendingBills, data, len, code))
            Raise(OnPendingChanged);
        break;
    case TradeCode::History:
        if (Historys) {
            // Unlike the bill pushes, the read result is not checked, and the change is raised
            // either way.
            Historys->ReadFromBuf(data, size);
            Raise(OnHistoryChanged);
        }
        break;
    case TradeCode::QueryHistory:
        if (Historys) {
            Historys->ReadFromBuf(data, size, true);
            Raise(OnHistoryChanged);
        }
        break;
    case TradeCode::OrderDone:
    case TradeCode::OrderRefused:
    case TradeCode::CloseDone:
    case TradeCode::CloseRefused:
        // Only an answer of exactly kSize bytes is decoded, and only while a dialog is waiting;
        // anything else is dropped.
        if (size == TOrderResult::kSize && WaitingDialog) {
            TOrderResult result;
            result.Decode(reinterpret_cast<const unsigned char*>(data), size);
            WaitingDialog->TradeAnswer(result);
        }
        break;
    case TradeCode::Mails:
        if (Mails) {
            Mails->ReadFromBuf(data, size);
            Raise(OnMailsChanged);
        }
        break;
    case TradeCode::Notice:
        // The notice bytes go to the handler as they arrived, with their signed length, without
        // conversion.
        if (OnNotice)
            OnNotice(data, len);
        break;
    default:
        break;
    }
}
