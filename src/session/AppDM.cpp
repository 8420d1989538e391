/*
 * Owns the client's session model: the account, its companies, products, open and pending bills,
 * history and mails. These are wired into one TClientTrading and a tick store, whose callbacks
 * become Qt signals. A session runs in order: Login picks a host set and line and logs in,
 * LoadSession fetches the lists in nine steps, StartTrading attaches tick observers and starts the
 * feed, and EndSession stops both. After a reconnect, ChannelConnected queues a Resync that
 * refetches the account and bills. Link events and a one-second timer keep LinkStateChanged
 * current.
 */
#include "session/AppDM.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "core/ClientConfig.h"
#include "core/DebugMode.h"
#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/IPClientTrading.h"
#include "net/IPClientX.h"
#include "net/TickContainer.h"
#include "net/TickUpdateObserver.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "records/TradeCodes.h"
#include "session/OrderDesk.h"
#include "session/TickWatch.h"

// Read from the developer file in LoadSettings when that file exists; when it is true,
// DataModuleDestroy saves the resources back.
bool ClientDebug = false;

namespace {

TAppDM* g_instance = nullptr;

const char* const kUpdaterNew = "raruzuz.new";
const char* const kUpdaterExe = "raruzuz";
const char* const kTextLoginFailed = "帐号或密码错误，登录失败.";
const char* const kTextNetwork = kNetworkErrorText;
const char* const kTextUnknown = "未知的错误.";

// SearchLine repeats its walk only when all five sets are configured and none answers; a missing
// set ends the search.
constexpr int kSearchRounds = 3;
constexpr int kHostSets = 5;
// The fifth set counts only with a host name longer than this.
constexpr std::size_t kMinFifthHost = 4;

// Login moves on to host sets 3 to 5 only after one of these codes; any other refusal, such as a
// wrong password, ends the search.
bool FallbackError(int code)
{
    return code == TradeMsg::NoAccount || code == TradeMsg::Network;
}

} // namespace

// The first instance created becomes the one Instance returns; later instances are built the same
// way but stay unregistered.
TAppDM::TAppDM(QObject* parent)
    : QObject(parent)
{
    if (g_instance == nullptr)
        g_instance = this;
    DataModuleCreate();
}

TAppDM::~TAppDM()
{
    DataModuleDestroy();
    if (g_instance == this)
        g_instance = nullptr;
}

TAppDM* TAppDM::Instance()
{
    return g_instance;
}

// Loads the distribution file and installs a pending updater before anything else. The bill lists
// share the products and system parameters, the summaries read the open bills, and the customer
// points at both bill lists. The trading client gets every list. LoadSettings runs last, because
// it reads the distribution, config and resources made here.
void TAppDM::DataModuleCreate()
{
    m_distribution = std::make_unique<TSoftDistribution>();
    m_distribution->LoadFromFile(CombinePath({GetAppPath(), "Distribution.dst"}));
    InstallUpdate();

    m_config = std::make_unique<TClientConfig>();
    m_resources = std::make_unique<TSYSResources>();
    m_customer = std::make_unique<TCustomerItem>();
    m_sysParams = std::make_unique<TSYSParams>();
    m_rootCompany = std::make_unique<TCompanyItem>();
    m_company = std::make_unique<TCompanyItem>();
    m_compParams = std::make_unique<TCompParams>();
    m_products = std::make_unique<TProducts>();
    m_openBills = std::make_unique<TCustBills>(TBillListKind::Positions);
    m_openBills->Products = m_products.get();
    m_openBills->SysParams = m_sysParams.get();
    m_pendingBills = std::make_unique<TCustBills>(TBillListKind::Pending);
    m_pendingBills->Products = m_products.get();
    m_pendingBills->SysParams = m_sysParams.get();
    m_billSumms = std::make_unique<TCustBillSumms>();
    m_billSumms->Bills = m_openBills.get();
    m_tradeLogs = std::make_unique<TCustTradeLogs>();
    m_historys = std::make_unique<TCustHistorys>();
    m_mails = std::make_unique<TMails>();
    m_tickStore = std::make_unique<TTickContainer>();
    m_tickStore->TickRecordMode = true;
    m_customer->OpenBills = m_openBills.get();
    m_customer->PendingBills = m_pendingBills.get();

    m_trading = new TClientTrading(this);
    m_trading->Config = m_config.get();
    m_trading->CompParams = m_compParams.get();
    m_trading->Products = m_products.get();
    m_trading->Company = m_company.get();
    m_trading->Customer = m_customer.get();
    m_trading->SysParams = m_sysParams.get();
    m_trading->Resources = m_resources.get();
    m_trading->TickStore = m_tickStore.get();
    m_trading->OpenBills = m_openBills.get();
    m_trading->PendingBills = m_pendingBills.get();
    m_trading->BillSumms = m_billSumms.get();
    m_trading->TradeLogs = m_tradeLogs.get();
    m_trading->Historys = m_historys.get();
    m_trading->Mails = m_mails.get();
    m_trading->Timeout = kTradingTimeout;
    m_trading->OnCompanyChanged = [this](TClientTrading*) { emit CompanyChanged(); };
    m_trading->OnCustomerChanged = [this](TClientTrading*) { emit CustomerChanged(); };
    m_trading->OnProductsChanged = [this](TClientTrading*) { emit ProductsChanged(); };
    m_trading->OnPositionsChanged = [this](TClientTrading*) { emit PositionsChanged(); };
    m_trading->OnPendingChanged = [this](TClientTrading*) { emit PendingChanged(); };
    // Rows outside a range chosen by QueryHistory are dropped before views hear of the change.
    m_trading->OnHistoryChanged = [this](TClientTrading*) {
        DropHistoryOutsideRange();
        emit HistoryChanged();
    };
    m_trading->OnMailsChanged = [this](TClientTrading*) { emit MailsChanged(); };
    m_trading->OnNotice = [this](const char* data, int len) {
        if (data != nullptr && len > 0)
            emit ServerNotice(std::string(data, static_cast<std::size_t>(len)));
    };
    // The trading client logs in again by itself after a reconnect (connected
    // first, so it runs first); the session then fetches its lists again, since
    // pushes sent while the link was down are lost.
    connect(&m_trading->Channel(), &TIPClientBase::LinkEstablished, this, [this] {
        ChannelConnected();
        UpdateLinkState();
    });
    m_orderDesk = new TOrderDesk(*m_trading, this);
    connect(m_trading, &TClientTrading::ServerQuit, this, &TAppDM::SessionEndedByServer);
    connect(m_trading, &TClientTrading::ConnectionLost, this, &TAppDM::UpdateLinkState);
    connect(m_trading, &TClientTrading::LinkStalled, this, &TAppDM::UpdateLinkState);
    // The tick link has no heartbeat of its own; its silence is checked here.
    m_linkWatch = new QTimer(this);
    m_linkWatch->setInterval(1000);
    connect(m_linkWatch, &QTimer::timeout, this, &TAppDM::UpdateLinkState);
    m_linkWatch->start();

    LoadSettings();
}

// Tears down in dependency order. Resources are saved first when ClientDebug is set. The tick
// store, which calls the products and bill lists as observers, goes next. The order desk goes
// before the trading client it was built on, and the push path and tick store pointer are cut
// before that client is deleted. The customer's bill pointers are cleared, then the lists are
// freed in reverse order of creation.
void TAppDM::DataModuleDestroy()
{
    if (m_resources && ClientDebug)
        m_resources->SaveToFile();
    m_tickStore.reset();
    m_accountWatch.reset();
    m_distribution.reset();
    if (m_linkWatch)
        m_linkWatch->stop();
    delete m_orderDesk;
    m_orderDesk = nullptr;
    if (m_trading) {
        // Pushes must not reach lists that are about to go.
        disconnect(&m_trading->Channel(), &TIPClientBase::LinkEstablished, this, nullptr);
        m_trading->Channel().OnServerPush = nullptr;
        m_trading->TickStore = nullptr;
        delete m_trading;
        m_trading = nullptr;
    }
    if (m_customer) {
        m_customer->OpenBills = nullptr;
        m_customer->PendingBills = nullptr;
    }
    m_mails.reset();
    m_historys.reset();
    m_tradeLogs.reset();
    m_billSumms.reset();
    m_pendingBills.reset();
    m_openBills.reset();
    m_products.reset();
    m_compParams.reset();
    m_company.reset();
    m_rootCompany.reset();
    m_sysParams.reset();
    m_customer.reset();
    m_resources.reset();
    m_config.reset();
}

// When the new updater file exists, a running updater is killed, its executable removed, and the
// new file copied over it, with half-second waits after the kill and after the removal. Errors
// from the checks and the removal are ignored; only a failed copy is logged. The new file itself
// is left in place.
void TAppDM::InstallUpdate()
{
    namespace fs = std::filesystem;
    const fs::path fresh = CombinePath({GetAppPath(), kUpdaterNew});
    const fs::path exe = CombinePath({GetAppPath(), kUpdaterExe});
    std::error_code ec;
    if (!fs::exists(fresh, ec))
        return;
    if (fs::exists(exe, ec)) {
        KillProcessByName(kUpdaterExe);
        QThread::msleep(500);
        fs::remove(exe, ec);
        QThread::msleep(500);
    }
    fs::copy_file(fresh, exe, fs::copy_options::overwrite_existing, ec);
    if (ec)
        WriteLogFmt("InstallUpdate failed: %s", ec.message().c_str());
}

bool TAppDM::LoadDistribution(const std::string& fileName)
{
    return m_distribution->LoadFromFile(fileName);
}

// Outside DebugMode, the hosts and ports from the distribution file replace those in the saved
// config; in DebugMode the saved values stand. ClientDebug changes only when the developer file
// exists.
void TAppDM::LoadSettings()
{
    m_config->Load();
    if (!DebugMode) {
        m_config->ORVO_Host = m_distribution->TradeHost;
        m_config->Trade_Port = m_distribution->TradePort;
        m_config->Tick_Port = m_distribution->TickPort;
        m_config->TickCenter_Host = m_distribution->DataHost;
        m_config->TickCenter_Port = m_distribution->DataPort;
    }
    m_resources->FileName = CombinePath({GetAppPath(), m_config->SYSResourceFile});
    m_resources->LoadFromFile();
    const std::string dev = TClientConfig::DeveloperFileName();
    std::error_code ec;
    if (std::filesystem::exists(dev, ec))
        ClientDebug = IniReadBool(dev, "Client", "Debug", false);
}

// Turning the feed off just stops the store. Turning it on points the store at the configured
// trade host, tick port and proxy before activating it.
void TAppDM::SetTickFeed(bool active)
{
    if (!active) {
        m_tickStore->SetActive(false);
        return;
    }
    // A store still linked to another server must let go of it first.
    if (m_tickStore->Host != m_config->ORVO_Host || m_tickStore->Port != m_config->Tick_Port)
        m_tickStore->SetActive(false);
    m_tickStore->Host = m_config->ORVO_Host;
    m_tickStore->Port = m_config->Tick_Port;
    m_tickStore->FirewallType = m_config->ProxyIs;
    m_tickStore->FirewallHost = m_config->ProxyHost;
    m_tickStore->FirewallPort = m_config->ProxyPort;
    m_tickStore->FirewallUser = m_config->ProxyUser;
    m_tickStore->FirewallPassword = m_config->ProxyPassword;
    m_tickStore->SetActive(true);
}

// Registers the products, both bill lists, the summaries and an account watcher as tick observers.
// The watcher is made once. It recalculates the account and emits AccountValued only when a bill
// list reports Changed.
void TAppDM::WatchTicks()
{
    m_tickStore->AddObserver(m_products.get());
    m_tickStore->AddObserver(m_openBills.get());
    m_tickStore->AddObserver(m_pendingBills.get());
    m_tickStore->AddObserver(m_billSumms.get());
    if (!m_accountWatch) {
        m_accountWatch = std::make_unique<TTickUpdateObserver>();
        m_accountWatch->OnTickUpdate = [this](TTickUpdateObserver*, const TTickRecord&) {
            if (!m_openBills->Changed && !m_pendingBills->Changed)
                return;
            m_customer->RecalcIfLinked();
            emit AccountValued();
        };
    }
    m_tickStore->AddObserver(m_accountWatch.get());
}

// The watch is built on this object's tick store, which DataModuleDestroy frees.
std::unique_ptr<TTickWatch> TAppDM::WatchTick(std::function<void(const TTickRecord& tick)> onTick)
{
    return std::make_unique<TTickWatch>(*m_tickStore, std::move(onTick));
}

bool TAppDM::LastTick(const std::string& symbol, TTickRecord& tick) const
{
    return m_tickStore->GetLastTick(symbol, tick);
}

// The range is remembered only when the query succeeds; from then on, pushed history is trimmed to
// it by DropHistoryOutsideRange.
bool TAppDM::QueryHistory(TDateTime start, TDateTime end)
{
    if (!m_trading->QueryHistoryRange(m_customer->CustId, 0, *m_historys, start, end))
        return false;
    m_historyRanged = true;
    m_historyStart = start;
    m_historyEnd = end;
    return true;
}

// Walks backwards under the list's mutex, so each Delete leaves the indexes still to visit in
// place. Both ends of the range are inclusive: with a range of 1 to 5, a row closed at 5 stays and
// one closed at 6 goes.
void TAppDM::DropHistoryOutsideRange()
{
    if (!m_historyRanged)
        return;
    TCustHistorys& list = *m_historys;
    std::lock_guard lock(list.Mutex());
    for (int i = list.Count() - 1; i >= 0; --i) {
        const TDateTime closed = list.GetItem(i)->CLOSEDT;
        if (closed < m_historyStart || closed > m_historyEnd)
            list.Delete(i);
    }
}

// Updates the link state at once rather than waiting for the next timer tick.
void TAppDM::EndSession()
{
    SetTickFeed(false);
    m_trading->SetConnected(false);
    UpdateLinkState();
}

bool TAppDM::RegisterCustomer(TCustomerItem& customer, std::string& errorText)
{
    return m_trading->RegisterCustomer(customer, errorText);
}

bool TAppDM::ChangePassword(int pwdType, const std::string& newDigest, std::string& errorText)
{
    return m_trading->ChangePassword(m_customer->CustId, pwdType, newDigest, errorText);
}

bool TAppDM::QueryFunds(const TCustFund_Query& query, TCustFunds& funds)
{
    return m_trading->QueryFunds(query, funds);
}

bool TAppDM::QueryFundSumms(const TCustFund_Query& query, TCustFundSumms& summs)
{
    return m_trading->QueryFundSumms(query, summs);
}

bool TAppDM::QueryHistory(const TCustBill_Query& query, TCustHistorys& historys)
{
    return m_trading->QueryHistory(query, historys);
}

// Runs once per object: a second call, even after EndSession, returns without adding observers or
// starting the feed.
void TAppDM::StartTrading()
{
    if (m_tradingStarted)
        return;
    m_tradingStarted = true;
    WatchTicks();
    SetTickFeed(true);
    m_trading->NotifyReady();
}

// Probe channels use their own timeout and compression, but the configured proxy.
void TAppDM::ApplyProbeSettings(TIPClientTrading& channel) const
{
    channel.Timeout = kProbeTimeout;
    channel.Compress = true;
    channel.FirewallType = m_config->ProxyIs;
    channel.FirewallHost = m_config->ProxyHost;
    channel.FirewallPort = m_config->ProxyPort;
    channel.FirewallUser = m_config->ProxyUser;
    channel.FirewallPassword = m_config->ProxyPassword;
}

bool TAppDM::TestSpeed(TIPClientTrading& channel, const std::string& host, int port, int64_t& elapsedMs)
{
    return channel.TestSpeed(host, port, elapsedMs);
}

bool TAppDM::ProbeLines(const std::string& hostA, const std::string& hostB, int port, int& line)
{
    if (hostA == hostB) {
        line = 1;
        return true;
    }
    TIPClientTrading channel;
    ApplyProbeSettings(channel);
    int64_t timeA = 0;
    int64_t timeB = 0;
    const bool okA = TestSpeed(channel, hostA, port, timeA);
    const bool okB = TestSpeed(channel, hostB, port, timeB);
    if (okA && okB)
        line = timeA < timeB ? 1 : 2;
    else if (okA)
        line = 1;
    else if (okB)
        line = 2;
    else
        return false;
    return true;
}

bool TAppDM::ProbeHost(const std::string& host, int port)
{
    TIPClientTrading channel;
    ApplyProbeSettings(channel);
    int64_t elapsed = 0;
    return TestSpeed(channel, host, port, elapsed);
}

void TAppDM::UseServer(const std::string& tradeHost, int tradePort, int tickPort, const std::string& dataHost,
                       int dataPort)
{
    m_trading->SetConnected(false);
    m_config->ORVO_Host = tradeHost;
    m_config->Trade_Port = tradePort;
    m_config->Tick_Port = tickPort;
    m_config->TickCenter_Host = dataHost;
    m_config->TickCenter_Port = dataPort;
    m_trading->SetConnected(true);
}

// Indexes 1 to 5 map to the distribution's host sets; any other index gives a default THostSet.
TAppDM::THostSet TAppDM::HostSet(int index) const
{
    const TSoftDistribution& d = *m_distribution;
    switch (index) {
    case 1:
        return {d.TradeHost, d.TradeHostB, d.TradePort, d.TickPort};
    case 2:
        return {d.TradeHost2, d.TradeHost2B, d.TradePort2, d.TickPort2};
    case 3:
        return {d.TradeHost3, d.TradeHost3B, d.TradePort3, d.TickPort3};
    case 4:
        return {d.TradeHost4, d.TradeHost4B, d.TradePort4, d.TickPort4};
    case 5:
        return {d.TradeHost5, d.TradeHost5B, d.TradePort5, d.TickPort5};
    default:
        return {};
    }
}

// Looks the code up in the resources, falling back to the built-in login-failure text converted to
// GBK.
std::string TAppDM::LoginErrorText(int code) const
{
    return m_resources->GetTextById("", code, Utf8ToGbk(kTextLoginFailed));
}

std::string TAppDM::NetworkErrorText() const
{
    return m_resources->GetTextById("", TradeMsg::Network, Utf8ToGbk(kTextNetwork));
}

bool TAppDM::ConnectFirstServer(std::string& errorText)
{
    if (DebugMode) {
        m_trading->SetConnected(true);
    } else {
        int line = 0;
        const THostSet set = HostSet(1);
        if (!ProbeLines(set.Host, set.HostB, set.TradePort, line)) {
            errorText = NetworkErrorText();
            return false;
        }
        UseServer(line == 1 ? set.Host : set.HostB, set.TradePort, set.TickPort,
                  line == 1 ? m_distribution->DataHost : m_distribution->DataHost2, m_distribution->DataPort);
    }
    // Registering over a link that did not come up would only fail later with a worse message.
    if (!m_trading->Connected()) {
        errorText = NetworkErrorText();
        return false;
    }
    return true;
}

// Returns the answering line of the first set that answers. A set after the first that has no host
// ends the search with 0, so the three rounds repeat only when all five sets are configured. -1
// means every set stayed silent in every round. Example: with only sets 1 and 2 configured and
// neither answering, sets 1 and 2 are probed, set 3 is empty, and 0 is returned.
int TAppDM::SearchLine()
{
    for (int round = 0; round < kSearchRounds; ++round) {
        for (int index = 1; index <= kHostSets; ++index) {
            const THostSet set = HostSet(index);
            // The configured sets end at the first one without a host.
            if (index > 1 && Trim(set.Host).empty())
                return 0;
            int line = 0;
            if (ProbeLines(set.Host, set.HostB, set.TradePort, line))
                return line;
        }
    }
    return -1;
}

// The line picks both the trade host and the data host. errCode starts as Network, so a failure
// that sets no code reads as a network error.
bool TAppDM::LoginOnSet(int index, int line, int& errCode)
{
    const THostSet set = HostSet(index);
    UseServer(line == 1 ? set.Host : set.HostB, set.TradePort, set.TickPort,
              line == 1 ? m_distribution->DataHost : m_distribution->DataHost2, m_distribution->DataPort);
    errCode = TradeMsg::Network;
    return m_trading->LoginCustomer(*m_customer, errCode);
}

bool TAppDM::Login(const std::string& custId, const std::string& password, std::string& errorText, int& serverIndex,
                   int& netLine, int accountType)
{
    // The typed password is replaced by its digest before it is sent.
    m_customer->CustId = custId;
    m_customer->password = PasswordDigest(password);
    m_customer->itype = accountType;
    // A new login is not a reconnect: the trading client must not log the old session in again.
    m_customer->bOnline = 0;
    m_sessionLoaded = false;

    if (DebugMode) {
        m_trading->SetConnected(true);
        int errCode = TradeMsg::Network;
        if (!m_trading->LoginCustomer(*m_customer, errCode)) {
            errorText = LoginErrorText(errCode);
            return false;
        }
        m_customer->bOnline = 1;
        netLine = 0;
        serverIndex = 1;
        return true;
    }

    // A live account (type 1) with a second host set probes set 2 and logs in through sets 2 to 5;
    // every other case probes and logs in through set 1.
    const bool live = accountType == 1;
    const bool hasSet2 = !Trim(m_distribution->TradeHost2).empty();
    const int probeSet = live && hasSet2 ? 2 : 1;
    int line = 0;
    // A netLine of 1 or 2 from the caller is probed on its own host and dropped to 0 if silent, or
    // taken unprobed for a live account without set 2. Otherwise a line found earlier is reused.
    // Failing that, both lines of the probe set are tried and the winner cached. A live account
    // without set 2 and no known line falls through to SearchLine.
    if (netLine == 1 || netLine == 2) {
        if (!live || hasSet2) {
            const THostSet set = HostSet(probeSet);
            line = ProbeHost(netLine == 1 ? set.Host : set.HostB, set.TradePort) ? netLine : 0;
        } else {
            line = netLine;
        }
    } else if (m_foundLine != 0) {
        line = m_foundLine;
    } else if (!live || hasSet2) {
        const THostSet set = HostSet(probeSet);
        if (ProbeLines(set.Host, set.HostB, set.TradePort, line))
            m_foundLine = line;
    }
    if (line == 0) {
        line = SearchLine();
        // No set answered: logging in through hosts that did not answer a probe
        // would only add three connect time-outs before the same error.
        if (line <= 0) {
            errorText = NetworkErrorText();
            return false;
        }
    }

    int errCode = TradeMsg::Network;
    if (!live || !hasSet2) {
        if (!LoginOnSet(1, line, errCode)) {
            errorText = LoginErrorText(errCode);
            return false;
        }
        m_customer->bOnline = 1;
        netLine = line;
        serverIndex = 1;
        return true;
    }

    // Set 2 is always tried. Later sets are tried only while the last failure was NoAccount or
    // Network, and only when they have a host; set 5 needs a host longer than kMinFifthHost
    // characters. Example: set 2 answers NoAccount and set 3 has no host, so set 3 is skipped with
    // errCode unchanged and set 4 is still tried.
    for (int index = 2; index <= kHostSets; ++index) {
        if (index > 2) {
            if (!FallbackError(errCode))
                break;
            const std::string host = Trim(HostSet(index).Host);
            const bool usable = index == kHostSets ? host.size() > kMinFifthHost : !host.empty();
            if (!usable)
                continue;
        }
        if (LoginOnSet(index, line, errCode)) {
            m_customer->bOnline = 1;
            netLine = line;
            serverIndex = index;
            return true;
        }
    }
    errorText = LoginErrorText(errCode);
    return false;
}

// Fetches the session in nine steps, reporting each through onStep. System parameters come first.
// The customer comes before its company, parameters and bills, which need its ids. The summaries
// are rebuilt after both bill lists, and products the company may not trade are removed last. A
// failed step returns false with errorText set, leaving already-fetched lists in place and
// m_sessionLoaded false. onDone runs before m_sessionLoaded becomes true.
bool TAppDM::LoadSession(std::string& errorText, const TStepEvent& onStep, const TDoneEvent& onDone,
                         const TStepEvent& onStart)
{
    QElapsedTimer started;
    started.start();
    m_sessionLoaded = false;
    auto step = [&](int n) {
        if (onStep)
            onStep(this, n);
    };
    // Each request gets three tries; a failure without a text of its own is
    // reported as a network or an unknown error rather than as nothing.
    auto attempt = [&](const std::function<bool(std::string&)>& request) {
        std::string text;
        for (int i = 0; i < kLoadTries; ++i) {
            text.clear();
            if (request(text))
                return true;
        }
        // Only the last try's text counts; when it is empty, the fallback text depends on whether
        // the link is still up.
        if (text.empty())
            text = m_trading->Connected() ? m_resources->GetTextById("", TradeMsg::Unknown, Utf8ToGbk(kTextUnknown))
                                          : NetworkErrorText();
        errorText = text;
        return false;
    };

    if (onStart)
        onStart(this, kLoadSteps);
    step(1);
    if (!attempt([&](std::string& t) { return m_trading->GetSysParams(*m_sysParams, t); }))
        return false;
    PendBillUseMrg = m_sysParams->GetParamInt("PendBillUseMrg", 0);
    BatchCloseAll = m_sysParams->GetParamBool("BatchCloseAll", false);
    PriceBandPct = m_sysParams->GetParamInt("Order_PriceBandPct", 0);

    step(2);
    if (!attempt([&](std::string& t) { return m_trading->GetCompany("root", *m_rootCompany, t); }))
        return false;

    step(3);
    if (!attempt([&](std::string& t) { return m_trading->GetCustomer(m_customer->CustId, *m_customer, t); }))
        return false;
    m_customer->PendingUsesMargin = PendBillUseMrg == 1;

    step(4);
    if (!attempt([&](std::string& t) { return m_trading->GetCompany(m_customer->CompId, *m_company, t); }))
        return false;

    step(5);
    if (!attempt([&](std::string& t) { return m_trading->GetProducts(*m_products, t); }))
        return false;

    step(6);
    // These requests report no text, so their failures always get the fallback text.
    if (!attempt([&](std::string&) { return m_trading->GetCompParams(m_customer->CompId, *m_compParams); }))
        return false;

    step(7);
    if (!attempt([&](std::string&) { return m_trading->QueryBillsOf(m_customer->CustId, 1, *m_openBills); }))
        return false;

    step(8);
    if (!attempt([&](std::string&) { return m_trading->QueryBillsOf(m_customer->CustId, 2, *m_pendingBills); }))
        return false;

    m_billSumms->Rebuild();
    // The account was valued at step 3, before its bills were there.
    m_customer->Recalc(false);
    step(9);

    {
        std::lock_guard<std::recursive_mutex> guard(m_products->Mutex());
        // Deletes from the end, under the products' mutex, so indexes not yet visited stay valid.
        for (int i = m_products->Count() - 1; i >= 0; --i) {
            if (!m_compParams->CanTradeSymbol(m_customer->CompId, m_products->GetItem(i)->Symbol))
                m_products->Delete(i);
        }
    }

    if (onDone)
        onDone(this);
    WriteLogFmt("0000000   %d", static_cast<int>(started.elapsed()));
    m_sessionLoaded = true;
    return true;
}

void TAppDM::RefreshAccount()
{
    m_trading->RefreshAccount(m_customer->CustId);
}

// Acts only for a loaded, online session. m_resyncQueued folds several link events into one
// Resync, queued with a zero timer so it runs after the current event has been handled.
void TAppDM::ChannelConnected()
{
    if (!m_sessionLoaded || m_customer->bOnline != 1 || m_resyncQueued)
        return;
    m_resyncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_resyncQueued = false;
        Resync();
    });
}

void TAppDM::Resync()
{
    // Without the login taken again the server would answer every query with a refusal.
    if (m_resyncing || !m_sessionLoaded || !m_trading->SessionUp())
        return;
    // m_resyncing keeps a Resync from starting inside another. The customer is refetched with its
    // error ignored. Each bill list is replaced, and its signal emitted, only when its query
    // succeeds. The account is recalculated and SessionResynced emitted even when the queries
    // failed.
    m_resyncing = true;
    std::string text;
    m_trading->GetCustomer(m_customer->CustId, *m_customer, text);
    // Fetched into a scratch list first, so that a failed query keeps the list the user sees.
    TCustBills fetched(TBillListKind::Positions);
    if (m_trading->QueryBillsOf(m_customer->CustId, 1, fetched)) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_openBills->Mutex());
            m_openBills->Clear();
            m_openBills->MergeFrom(fetched);
        }
        m_billSumms->Rebuild();
        emit PositionsChanged();
    }
    TCustBills pending(TBillListKind::Pending);
    if (m_trading->QueryBillsOf(m_customer->CustId, 2, pending)) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_pendingBills->Mutex());
            m_pendingBills->Clear();
            m_pendingBills->MergeFrom(pending);
        }
        emit PendingChanged();
    }
    m_customer->Recalc(false);
    m_resyncing = false;
    emit SessionResynced();
}

std::string TAppDM::LoginRefusal() const
{
    return m_trading->ReLoginRefusal();
}

// The state is Offline when the trading session is down. It is Stalled when the trading channel
// reports a stall, or when the tick feed is active and both the tick link and the trading channel
// have been silent longer than kTickSilence. Otherwise it is Online: ticks silent past the limit
// while trading data still arrives leave the state Online. LinkStateChanged fires only when the
// state or the refusal flag changes.
void TAppDM::UpdateLinkState()
{
    TLinkState state = TLinkState::Online;
    if (!m_trading->SessionUp()) {
        state = TLinkState::Offline;
    } else if (m_trading->Channel().Stalled() ||
               (m_tickStore && m_tickStore->Active() && m_tickStore->Connection().MsSinceReceive() > kTickSilence &&
                m_trading->Channel().MsSinceReceive() > kTickSilence)) {
        state = TLinkState::Stalled;
    }
    // A refused login changes what the offline state means, not the state.
    const bool refused = !m_trading->ReLoginRefusal().empty();
    if (state == m_linkState && refused == m_loginRefused)
        return;
    m_linkState = state;
    m_loginRefused = refused;
    emit LinkStateChanged();
}
