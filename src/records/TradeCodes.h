#pragma once

#include <cstdint>

// The trading protocol's codes, one table for the client and the practice
// server: commands, answers and pushes of the trading port, and the message codes
// that explain a refusal.
namespace TradeCode {

enum : int16_t
{
    SpeedTest = -1,
    ChangePassword = 20,
    AnswerOk = 101,
    AnswerError = 102, // payload: the int32 message code
    LoginOk = 103,
    QueryOk = 106, // accepted by the queries like their own code
    Quit = 108,
    Customer = 301,
    RegisterCustomer = 303,
    LoginCustomer = 306,
    ReLoginCustomer = 307,
    ReLoginCompany = 322,
    RefreshAccount = 323,
    Company = 2001,
    Products = 2012,
    SysParams = 2041,
    CompParams = 2501,
    Positions = 5105,
    Pending = 5106,
    History = 5108,
    CancelPending = 5203,
    ModifyBill = 5205,
    SubmitOrder = 5301,
    OrderDone = 5302,
    OrderRefused = 5303,
    CloseBill = 5304,
    CloseDone = 5305,
    CloseRefused = 5306,
    CloseAll = 5307,
    FundSumms = 6001,
    Funds = 6003,
    QueryBills = 6021,
    QueryHistory = 6022,
    AllPositions = 6030,
    AllPending = 6031,
    Ready = 6501,
    Mails = 6514,
    Notice = 6600, // payload: a GBK text the client shows as it stands
};

} // namespace TradeCode

// Message codes explaining a refusal.
namespace TradeMsg {

enum : int32_t
{
    Unknown = 10001,
    Network = 10002,
    Serialize = 10003,
    AccountEmpty = 20002,
    NoAccount = 20003,
    AccountDisabled = 20004,
    WrongPassword = 20005,
    PasswordFailed = 20006,
    RegisterFailed = 20100,
    NameRequired = 20101,
    AgentRequired = 20102,
    NoPracticeRegistration = 20103,
    AccountExists = 20104,
    TradeUnknown = 30000,
    TradeStopped = 30001,
    UnknownTradeType = 30002,
    TradeImpossible = 30003,
    InvalidProduct = 30005,
    InvalidAccount = 30006,
    InvalidQty = 30007,
    NoMargin = 30008,
    InvalidOrder = 30009,
    AlreadyClosed = 30010,
    AlreadyDone = 30011,
    CannotCancel = 30012,
    Refused = 30013,
    PriceChanged = 30015,
    TradeLimit = 30030,
    OperationRefused = 50001,
    PriceMoved = 60001,
};

} // namespace TradeMsg

// Order-result status of a refused order (5001 is carried out).
inline constexpr uint16_t kStatusRefused = 5002;
