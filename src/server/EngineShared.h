#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TCustomerItem;
class TPersistentEx;

// What the trading engine's files by concern share: its tables, the states of
// a bill, and the reading and writing of records in request and answer bodies.
namespace EngineShared {

inline constexpr const char* kSysParams = "SysParams";
inline constexpr const char* kCompanys = "Companys";
inline constexpr const char* kProducts = "Products";
inline constexpr const char* kCompParams = "CompParams";
inline constexpr const char* kCustomers = "Customers";
inline constexpr const char* kBills = "Bills";
inline constexpr const char* kHistorys = "Historys";
inline constexpr const char* kFunds = "Funds";
inline constexpr const char* kTradeLogs = "TradeLogs";
inline constexpr const char* kMails = "Mails";

inline constexpr int kStateOpen = 1;
inline constexpr int kStatePending = 2;
inline constexpr int kStateClosed = 3;
inline constexpr int kStateCancelled = 4;

inline constexpr int64_t kHourMs = 60 * 60 * 1000;

// Appends the record's byte form; false when it cannot be encoded.
bool AppendRecord(std::string& out, const TPersistentEx& record);
// Reads a request's record; false when it is unreadable or a text is too long.
bool Decode(TPersistentEx& record, const unsigned char* p, std::size_t n);
std::string CustomerName(const TCustomerItem& c);
// Text of a fixed-size field up to its first zero byte.
std::string FixedText(const unsigned char* p, std::size_t size);

} // namespace EngineShared
