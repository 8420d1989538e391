#pragma once

#include <cstddef>
#include <cstdint>

#include "records/TradeCodes.h"

// The server target's input, shared with the seed generator: a list of chunks
// [session][command index][payload length, 16 bits little-endian][payload]. The
// session byte picks the logged-in session 1 (even) or the anonymous session 2
// (odd); the command index picks one of these request codes, modulo their count,
// so that every handler is reached.
namespace ServerFuzzInput {

inline constexpr int16_t kCommands[] = {
    TradeCode::SpeedTest,     TradeCode::ChangePassword,  TradeCode::Customer,       TradeCode::RegisterCustomer,
    TradeCode::LoginCustomer, TradeCode::ReLoginCustomer, TradeCode::ReLoginCompany, TradeCode::RefreshAccount,
    TradeCode::Company,       TradeCode::Products,        TradeCode::SysParams,      TradeCode::CompParams,
    TradeCode::CancelPending, TradeCode::ModifyBill,      TradeCode::SubmitOrder,    TradeCode::CloseBill,
    TradeCode::CloseAll,      TradeCode::FundSumms,       TradeCode::Funds,          TradeCode::QueryBills,
    TradeCode::QueryHistory,  TradeCode::Ready,           TradeCode::Mails,
};
inline constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];
inline constexpr std::size_t kChunkHeader = 4;

} // namespace ServerFuzzInput
