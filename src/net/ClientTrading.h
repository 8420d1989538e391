#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

#include "records/PropertyList.h"
#include "records/TradeCodes.h"

class TClientConfig;
class TCollectionItemEx;
class TCompanyItem;
class TCompParams;
class TCustBill_Query;
class TCustBillItem;
class TCustBills;
class TCustBillSumms;
class TCustFund_Query;
class TCustFunds;
class TCustFundSumms;
class TCustHistorys;
class TCustomerItem;
class TCustTradeLogs;
class TIPClientBase;
class TIPClientTrading;
class TMails;
class TProducts;
class TSYSParams;
class TSYSResources;
class TTickContainer;
class TTradeAnswerTarget;

// The client side of the trading protocol: the command codes, the request
// records, the answer codes and their message texts, and the server pushes that
// keep the session's lists current. Failures never raise: operations return
// false and, where asked, fill a text for the user.
class TClientTrading : public QObject
{
    Q_OBJECT

public:
    // Request records are serialized into a buffer of this size.
    static constexpr std::size_t kRecordBuffer = 8187;
    static constexpr int kDefaultTimeout = 5000;
    // Link health: a silent link is probed after 2 s, shown stalled after 5 s
    // and given up after 15 s, well inside the 25 s a request may wait.
    static constexpr int kHeartbeatProbe = 2000;
    static constexpr int kHeartbeatStall = 5000;
    static constexpr int kHeartbeatDrop = 15000;

    using TChangeEvent = std::function<void(TClientTrading* sender)>;
    using TNoticeEvent = std::function<void(const char* data, int len)>;

    explicit TClientTrading(QObject* parent = nullptr);
    ~TClientTrading() override;

    // Session objects, linked by the data module (not owned).
    TClientConfig* Config = nullptr;
    TCompParams* CompParams = nullptr;
    TProducts* Products = nullptr;
    TCompanyItem* Company = nullptr;
    TCustomerItem* Customer = nullptr;
    TSYSParams* SysParams = nullptr;
    TSYSResources* Resources = nullptr;
    TTickContainer* TickStore = nullptr;
    TCustBills* OpenBills = nullptr;
    TCustBills* PendingBills = nullptr;
    TCustBillSumms* BillSumms = nullptr;
    TCustTradeLogs* TradeLogs = nullptr;
    TCustHistorys* Historys = nullptr;
    TMails* Mails = nullptr;
    // The trade dialog waiting for an order result, if any.
    TTradeAnswerTarget* WaitingDialog = nullptr;

    // Answer time-out in milliseconds, copied into the channel at every connect.
    int Timeout = kDefaultTimeout;
    // 0 none, 1 customer session (set by LoginCustomer; this client has no company login).
    int LoginKind = 0;

    TChangeEvent OnCompanyChanged;
    TChangeEvent OnCustomerChanged;
    TChangeEvent OnProductsChanged;
    TChangeEvent OnPositionsChanged;
    TChangeEvent OnPendingChanged;
    TChangeEvent OnHistoryChanged;
    TChangeEvent OnMailsChanged;
    TNoticeEvent OnNotice;

    TIPClientTrading& Channel() { return *m_channel; }
    bool Connected() const;
    void SetConnected(bool value);
    // Connected, and a customer's login stands on this connection: after a
    // reconnect the link counts only once the server has taken the login again
    // (a frozen server still completes the connect itself).
    bool SessionUp() const;
    // The server's answer (in the table's encoding) when it refused the login
    // after a reconnect; empty otherwise.
    const std::string& ReLoginRefusal() const { return m_reloginRefusal; }

    // The text registered for a message code, else def.
    std::string ErrorText(int code, const std::string& def) const;

    bool QueryBills(const TCustBill_Query& query, TCustBills& bills);
    bool QueryBillsOf(const std::string& custId, int billState, TCustBills& bills);
    bool QueryHistory(const TCustBill_Query& query, TCustHistorys& historys);
    bool QueryHistoryRange(const std::string& custId, int billState, TCustHistorys& historys, TDateTime dtStart,
                           TDateTime dtEnd);
    bool QueryFunds(const TCustFund_Query& query, TCustFunds& funds);
    bool QueryFundSumms(const TCustFund_Query& query, TCustFundSumms& summs);
    bool GetCompany(const std::string& compId, TCompanyItem& company, std::string& errText);
    bool GetCompParams(const std::string& compId, TCompParams& compParams);
    bool GetCustomer(const std::string& custId, TCustomerItem& customer, std::string& errText);
    bool GetSysParams(TSYSParams& params, std::string& errText);
    bool GetProducts(TProducts& products, std::string& errText);
    bool LoginCustomer(TCustomerItem& customer, int& errCode);
    bool ReLoginCustomer(TCustomerItem& customer, std::string& errText);
    bool ReLoginCompany(TCompanyItem& company, std::string& errText);
    bool RegisterCustomer(TCustomerItem& customer, std::string& errText);
    bool ChangePassword(const std::string& custId, int pwdType, const std::string& newDigest, std::string& errText);
    bool CancelPendingOrder(const TCustBillItem& bill, std::string& errText);
    bool ModifyBill(const TCustBillItem& bill, std::string& errText);
    bool SubmitOrder(const TCustBillItem& bill, std::string& errText);
    bool CloseBill(const TCustBillItem& bill, std::string& errText);
    bool CloseAll(const std::string& custId);
    bool RefreshAccount(const std::string& custId);
    bool NotifyReady();

    // Handles one server push (also used for answers that arrive as pushes).
    void HandlePush(int16_t code, const char* data, int len);

signals:
    // The trading link dropped (window message 102 of the main window).
    void ConnectionLost();
    // The connected link stopped (true) or resumed (false) answering.
    void LinkStalled(bool stalled);
    // The server ended the session; the application quits without asking (window message 1125).
    void ServerQuit();

private:
    // One answered request; false when it could not be sent or was not answered.
    bool Request(int16_t cmd, const char* data, int len, int16_t& ansCode, std::string& answer);
    // Re-login of a customer or a company after a reconnect: the record goes out, the login answer comes back.
    // refused, when given: the server answered, and not with a login.
    bool ReLogin(int16_t cmd, const TCollectionItemEx& record, std::string& errText, bool* refused = nullptr);
    bool RequestRecord(int16_t cmd, const TCollectionItemEx& record, bool& serialized, int16_t& ansCode,
                       std::string& answer);
    bool SendRecordNoWait(int16_t cmd, const TCollectionItemEx& record, std::string& errText);
    bool OrderAnswer(int16_t cmd, const TCustBillItem& bill, std::string& errText);
    bool ApplyProducts(TProducts& products, const char* data, int len);
    bool RefreshCustomer(TCustomerItem& customer, const char* data, int len);
    bool RefreshCompany(TCompanyItem& company, const char* data, int len);
    bool MergeBills(TCustBills& target, const char* data, int len, int16_t code);
    bool ReplaceBills(TCustBills& target, const char* data, int len, int16_t code);
    static int AnswerErrorCode(const std::string& answer);
    void Raise(const TChangeEvent& event);
    void ChannelConnected();

    TIPClientTrading* m_channel;
    bool m_loggedIn = false;
    std::string m_reloginRefusal;
};
