#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/TextUtils.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/TickRecord.h"
#include "server/LoginGuard.h"

class TCustFundItem;
class TCustHistoryItem;
class TPersistentEx;
class TRecordStore;

// The trading server's logic, free of any network: sessions, login, the
// queries of a session load, orders, closes, pending orders, stop-loss and
// take-profit, funds and history. Requests come in as decompressed bodies
// (request id, command, payload); answers and pushes leave through TOutput.
// Every change is written through to the record store.
class TTradingEngine
{
public:
    class TOutput
    {
    public:
        virtual ~TOutput() = default;
        // One body to a session: the request id (0 for a push), the code and the payload.
        virtual void Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len) = 0;
        // Ends a session once what was sent to it has left.
        virtual void EndSession(int session) = 0;
    };

    // Orders larger than this many lots are refused as over the trade limit.
    static constexpr int kMaxOrderQty = 1000;

    TTradingEngine(TRecordStore& store, TOutput& output);

    // Defines the tables and loads the state, filling a new database with the demo content.
    bool Load();

    void OpenSession(int session, const std::string& peer);
    void CloseSession(int session);
    // One request body as it arrived (after decompression).
    void HandleBody(int session, const char* body, std::size_t len);

    // New prices: updates the products, fills pending orders and closes positions
    // whose stop-loss or take-profit was reached.
    void ApplyTicks(const std::vector<TTickRecord>& ticks);
    // Housekeeping once a second: expiry of pending orders, the daily premium.
    void OnTimer(double now);
    // Books the overnight premium of every open position (once per server day).
    void Rollover(double now);
    // Keeps the latest prices so that a restart continues from them.
    void SavePrices();

    TProducts& Products() { return m_products; }
    TSYSParams& SysParams() { return m_params; }
    const TCustBills& Positions() const { return m_positions; }
    const TCustBills& PendingOrders() const { return m_pending; }
    TCustomerItem* FindCustomer(std::string_view custId) const;
    int SessionCount() const { return static_cast<int>(m_sessions.size()); }
    bool LoggedIn(int session) const;

private:
    struct TSession
    {
        int Kind = 0; // 0 none, 1 customer, 2 company
        std::string CustId;
        std::string CompId;
        std::string Peer;
        std::string Digest; // the password digest this session logged in with
        int Registrations = 0;
        bool Ready = false;
    };
    struct TRate
    {
        int Count = 0;
        int64_t SinceMs = 0;
    };

    // One request: the session, the request id and the payload after the command.
    using THandler = void (TTradingEngine::*)(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    struct TRoute
    {
        int16_t Code;
        THandler Handler;
        bool NeedsLogin;
    };
    // The dispatch table (TradingEngine.cpp); a code not in it is ignored.
    static const TRoute kRoutes[];
    static const TRoute* FindRoute(int16_t code);

    // Sessions (TradingEngineSessions.cpp).
    void Probe(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void Login(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void LoginCompany(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    // Refuses, logged and answered as a wrong password, a login the guard holds back.
    bool LoginHeldBack(int session, uint32_t rid, const std::string& id, const std::string& peer, int64_t nowMs);
    void Ready(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void ChangePassword(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void Register(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    // Whether the session and its address may register one more account.
    bool RegistrationAllowed(TSession& s);
    // Hashes every digest still stored as it travels.
    bool UpgradePasswords();

    // Queries (TradingEngineQueries.cpp).
    void GetSysParams(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void GetCompany(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void GetCustomer(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void GetProducts(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void GetCompParams(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void QueryBills(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void QueryHistory(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void QueryFunds(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void QueryFundSumms(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void AnswerFunds(int session, uint32_t rid, const unsigned char* p, std::size_t n, bool summary);
    void RefreshAccount(int session, uint32_t rid, const unsigned char* p, std::size_t n);

    // Orders (TradingEngineOrders.cpp).
    void SubmitOrder(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void CloseBill(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void CloseAll(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void ModifyBill(int session, uint32_t rid, const unsigned char* p, std::size_t n);
    void CancelPending(int session, uint32_t rid, const unsigned char* p, std::size_t n);

    // Answers (TradingEngine.cpp).
    void Answer(int session, uint32_t rid, int16_t code, const std::string& payload);
    void AnswerError(int session, uint32_t rid, int32_t msgCode);
    void AnswerResult(int session, uint32_t rid, int16_t code, const std::string& billId, double price,
                      int32_t msgCode);
    // To every session of the account.
    void PushToCustomer(const std::string& custId, int16_t code, const std::string& payload);
    void PushCustomer(TCustomerItem& c);
    // Appends the customer record as the session may see it: the stored hash never
    // leaves the server, and only the account's own session gets back the digest
    // it logged in with (its automatic re-login sends it again).
    void AppendCustomer(int session, TCustomerItem& c);
    void PushBill(const TCustBillItem& bill, bool pending);

    // Access.
    TCustomerItem* SessionCustomer(int session);
    // The account a session may see: its own, or for a company session one of its customers.
    TCustomerItem* AccessibleCustomer(int session, std::string_view custId);
    static std::string PayloadText(const unsigned char* p, std::size_t n);
    // Decodes a query and finds the account it asks for; on a fault it answers the
    // refusal itself and returns null. Defined beside the queries that use it.
    template <class TQuery>
    TCustomerItem* QueryAccount(int session, uint32_t rid, const unsigned char* p, std::size_t n, TQuery& q);

    // Trading (TradingEngineOrders.cpp).
    void Valuate(TCustomerItem& c);
    TCustBillItem* FindOwnBill(TCustBills& list, const TCustomerItem& c, std::string_view billId) const;
    int32_t GoneBillCode(const TCustomerItem& c, std::string_view billId, bool pending);
    bool CanTradeProduct(const TCustomerItem& c, const TProductItem& p) const;
    double CommissionPerLot(const TCustomerItem& c, const TProductItem& p, bool closing) const;
    // Closes qty of a position at price; fills the closed trade and books the funds.
    void ClosePosition(TCustomerItem& c, TCustBillItem& pos, int qty, double price, TCustHistoryItem& trade);
    void BookFund(TCustomerItem& c, const TCustBillItem& bill, const std::string& billId, const char* kind,
                  double amount, double closePrice, const char* description);
    void LogTrade(const TCustomerItem& c, const TCustBillItem& bill, double price, const std::string& message);
    void FillPending(TCustBillItem& bill, TProductItem& p);
    void ClosePositionAtMarket(TCustBillItem& pos, TProductItem& p, const char* reason);
    void RemoveBill(TCustBills& list, const TCustBillItem* bill);
    int PendingCount(const TCustomerItem& c) const;
    // The company's limit on pending orders per account (its first reserved
    // number), or the default when it sets none.
    int MaxPending(const TCustomerItem& c) const;
    std::string NextBillId(const TCustomerItem& c);

    // Housekeeping (TradingEngineHousekeeping.cpp): closes positions of accounts
    // below the forced-close level after new prices.
    void StopOutAccounts();
    void StopOut(TCustomerItem& c, int level);
    int PriceBandPct() const;

    // The store (TradingEngine.cpp).
    int32_t NextFid();
    void Save(const std::string& table, const TPersistentEx& record);
    // Commits the store's transaction; false (logged with the database's
    // message, everything rolled back) when any of its writes failed.
    bool Stored(const char* what);

    TRecordStore& m_store;
    TOutput& m_output;
    TSYSParams m_params;
    TCompanys m_companies;
    TProducts m_products;
    TCompParams m_compParams;
    TCustomers m_customers;
    TCustBills m_positions{TBillListKind::Positions};
    TCustBills m_pending{TBillListKind::Pending};
    TMails m_mails;
    std::unordered_map<std::string, TCustomerItem*, TextHash, TextEqual> m_customerIndex;
    std::unordered_map<int, TSession> m_sessions;
    TLoginGuard m_guard;
    std::unordered_map<std::string, TRate> m_registrations; // per address, this hour
    std::vector<TCustBillItem*> m_triggered;                // reused by ApplyTicks
    std::string m_payload;                                  // reused by the answers
    int64_t m_nextBill = 0;
    int64_t m_nextFid = 0;
    int64_t m_nextCust = 0;
    int64_t m_rolloverDay = 0;
    // Per account holding positions, the sums of one StopOutAccounts pass.
    struct TExposure
    {
        TCustomerItem* Customer = nullptr;
        uint64_t Pass = 0;
        double Netpl = 0;
        double Used = 0;
    };
    std::unordered_map<std::string, TExposure> m_exposure;
    // Per position, in list order: its holder's sums and its product.
    std::vector<std::pair<TExposure*, const TProductItem*>> m_holding;
    uint64_t m_holdingStamp = 0;
    std::vector<TExposure*> m_exposed;
    std::vector<TCustomerItem*> m_stopOuts;
    uint64_t m_exposurePass = 0;
};
