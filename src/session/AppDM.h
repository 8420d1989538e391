#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QObject>

#include "records/PropertyList.h"

class TClientConfig;
class TClientTrading;
class TCompanyItem;
class TCompParams;
class TCustBills;
class TCustBill_Query;
class TCustFund_Query;
class TCustFunds;
class TCustFundSumms;
class TCustBillSumms;
class TCustHistorys;
class TCustomerItem;
class TCustTradeLogs;
class TIPClientTrading;
class QTimer;
class TMails;
class TOrderDesk;
class TProducts;
class TSoftDistribution;
class TSYSParams;
class TSYSResources;
class TTickContainer;
class TTickUpdateObserver;
class TTickWatch;
struct TTickRecord;

// The "Debug" key of CntConfig.ini's [Client] section: development behaviour of
// reports, resources and the indicator configuration. False without the file.
extern bool ClientDebug;

// The one container of the client session: it owns every shared object (the
// distribution, the configuration, the texts, the account, the company records,
// the products, the bill lists, the tick store and the trading client), chooses
// the network line and trading server at login and loads the session data.
// Windows reach the objects through Instance() and never own them.
class TAppDM : public QObject
{
    Q_OBJECT

public:
    // Steps of LoadSession, announced to OnStart.
    static constexpr int kLoadSteps = 9;
    static constexpr int kTradingTimeout = 25000;
    static constexpr int kProbeTimeout = 1000;
    static constexpr int kLoadTries = 3;

    using TStepEvent = std::function<void(TAppDM* owner, int step)>;
    using TDoneEvent = std::function<void(TAppDM* owner)>;

    // Runs DataModuleCreate; the first instance becomes the process's instance.
    explicit TAppDM(QObject* parent = nullptr);
    ~TAppDM() override;
    static TAppDM* Instance();

    TSoftDistribution& Distribution() const { return *m_distribution; }
    TClientConfig& Config() const { return *m_config; }
    TSYSResources& Resources() const { return *m_resources; }
    TCustomerItem& Customer() const { return *m_customer; }
    TSYSParams& SysParams() const { return *m_sysParams; }
    TCompanyItem& RootCompany() const { return *m_rootCompany; }
    TCompanyItem& Company() const { return *m_company; }
    TCompParams& CompParams() const { return *m_compParams; }
    TProducts& Products() const { return *m_products; }
    TCustBills& OpenBills() const { return *m_openBills; }
    TCustBills& PendingBills() const { return *m_pendingBills; }
    TCustBillSumms& BillSumms() const { return *m_billSumms; }
    TCustTradeLogs& TradeLogs() const { return *m_tradeLogs; }
    TCustHistorys& Historys() const { return *m_historys; }
    TMails& Mails() const { return *m_mails; }
    TTickContainer& TickStore() const { return *m_tickStore; }
    TClientTrading& Trading() const { return *m_trading; }
    TOrderDesk& OrderDesk() const { return *m_orderDesk; }

    // The trading link as the user should see it.
    enum class TLinkState
    {
        Online,
        Stalled, // connected, but the server has stopped answering
        Offline,
    };
    TLinkState LinkState() const { return m_linkState; }
    // The server's answer (GBK) when it refused the login after a reconnect; the
    // link then stays offline until the user logs in again.
    std::string LoginRefusal() const;
    // How long the tick link may stay silent, while the trading link is silent too, before quotes count as stale.
    static constexpr int kTickSilence = 5000;

    // System parameters read after login.
    int PendBillUseMrg = 0;
    bool BatchCloseAll = false;
    // How far from the market, in percent, the server takes an order's prices (0: no limit).
    int PriceBandPct = 0;

    void DataModuleCreate();
    void DataModuleDestroy();
    // Puts the updater's new copy in place of the old one.
    void InstallUpdate();
    // Reads a distribution file other than the one beside the program; false when it cannot be read.
    bool LoadDistribution(const std::string& fileName);
    void LoadSettings();
    void SetTickFeed(bool active);
    // Products first, so that the bills see the new prices; the account is
    // revalued last, after every list has taken the tick.
    void WatchTicks();
    // Once per session, when the windows are ready: the tick receivers, the
    // tick feed and the ready notice to the server.
    void StartTrading();
    // A receiver of every tick after the session's own, until the handle goes.
    std::unique_ptr<TTickWatch> WatchTick(std::function<void(const TTickRecord& tick)> onTick);
    // The newest tick of a symbol in the tick store; false when none came yet.
    bool LastTick(const std::string& symbol, TTickRecord& tick) const;
    // Fetches the closed trades of a period into Historys; false when the server did not answer.
    // From then on a trade the server announces joins the list only when it closed in that period.
    bool QueryHistory(TDateTime start, TDateTime end);
    // Ends the session on this side: no tick feed, no trading link, no automatic re-login.
    void EndSession();
    // The account's requests outside trading; texts in the table's encoding.
    bool RegisterCustomer(TCustomerItem& customer, std::string& errorText);
    bool ChangePassword(int pwdType, const std::string& newDigest, std::string& errorText);
    bool QueryFunds(const TCustFund_Query& query, TCustFunds& funds);
    bool QueryFundSumms(const TCustFund_Query& query, TCustFundSumms& summs);
    // The closed trades a bill query asks for, into a list of the caller's.
    bool QueryHistory(const TCustBill_Query& query, TCustHistorys& historys);
    // The network error's text (10002) as the table has it.
    std::string NetworkErrorText() const;

    // Which of two hosts answers faster: line 1 (hostA) or 2 (hostB); false when neither answers.
    bool ProbeLines(const std::string& hostA, const std::string& hostB, int port, int& line);
    bool ProbeHost(const std::string& host, int port);
    void UseServer(const std::string& tradeHost, int tradePort, int tickPort, const std::string& dataHost,
                   int dataPort);
    // Connects before any login (the registration dialog).
    bool ConnectFirstServer(std::string& errorText);
    // accountType 0 practice, 1 live. netLine in: the chosen line (0 automatic); out: the line used.
    bool Login(const std::string& custId, const std::string& password, std::string& errorText, int& serverIndex,
               int& netLine, int accountType);
    bool LoadSession(std::string& errorText, const TStepEvent& onStep = {}, const TDoneEvent& onDone = {},
                     const TStepEvent& onStart = {});
    void RefreshAccount();
    // The time of day at which a trading day begins.
    static TDateTime DayStartTime() { return 6.0 / 24.0; }

    // The line found by automatic probing, kept for later logins of this process (0 none).
    int FoundLine() const { return m_foundLine; }
    bool SessionLoaded() const { return m_sessionLoaded; }

signals:
    // The lists were fetched again after the trading link came back.
    void SessionResynced();
    // Re-emitted from the trading client's change events (server answers and
    // pushes), so that any number of windows can follow the session.
    void CompanyChanged();
    void CustomerChanged();
    void ProductsChanged();
    void PositionsChanged();
    void PendingChanged();
    void HistoryChanged();
    void MailsChanged();
    // The link went down, stalled or came back; LinkState() tells which.
    void LinkStateChanged();
    // A tick changed a bill list and the account has been revalued.
    void AccountValued();
    // The server ended the session (the account logged in elsewhere).
    void SessionEndedByServer();
    // A notice pushed by the server (GBK text), e.g. a position it closed.
    void ServerNotice(const std::string& text);

protected:
    // One speed test over a probe channel.
    virtual bool TestSpeed(TIPClientTrading& channel, const std::string& host, int port, int64_t& elapsedMs);

private:
    struct THostSet
    {
        std::string Host;
        std::string HostB;
        int TradePort = 0;
        int TickPort = 0;
    };

    THostSet HostSet(int index) const;
    std::string LoginErrorText(int code) const;
    // Probes the sets 1-5 in rounds; the line found, 0 when the search ends without one,
    // -1 when three full rounds found nothing.
    int SearchLine();
    bool LoginOnSet(int index, int line, int& errCode);
    void ApplyProbeSettings(TIPClientTrading& channel) const;
    void ChannelConnected();
    void Resync();
    void UpdateLinkState();

    std::unique_ptr<TSoftDistribution> m_distribution;
    std::unique_ptr<TClientConfig> m_config;
    std::unique_ptr<TSYSResources> m_resources;
    std::unique_ptr<TCustomerItem> m_customer;
    std::unique_ptr<TSYSParams> m_sysParams;
    std::unique_ptr<TCompanyItem> m_rootCompany;
    std::unique_ptr<TCompanyItem> m_company;
    std::unique_ptr<TCompParams> m_compParams;
    std::unique_ptr<TProducts> m_products;
    std::unique_ptr<TCustBills> m_openBills;
    std::unique_ptr<TCustBills> m_pendingBills;
    std::unique_ptr<TCustBillSumms> m_billSumms;
    std::unique_ptr<TCustTradeLogs> m_tradeLogs;
    std::unique_ptr<TCustHistorys> m_historys;
    std::unique_ptr<TMails> m_mails;
    std::unique_ptr<TTickContainer> m_tickStore;
    TClientTrading* m_trading = nullptr;
    TOrderDesk* m_orderDesk = nullptr;
    std::unique_ptr<TTickUpdateObserver> m_accountWatch;
    QTimer* m_linkWatch = nullptr;
    TLinkState m_linkState = TLinkState::Offline;
    bool m_loginRefused = false;

    int m_foundLine = 0;
    // A trade announced outside the period the user asked for is not listed under it.
    void DropHistoryOutsideRange();
    // The period Historys shows, once the user asked for one.
    bool m_historyRanged = false;
    TDateTime m_historyStart = 0;
    TDateTime m_historyEnd = 0;
    bool m_sessionLoaded = false;
    bool m_tradingStarted = false;
    bool m_resyncQueued = false;
    bool m_resyncing = false;
};
