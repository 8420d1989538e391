// Orders: opening, closing, modifying and cancelling, the fills of pending
// orders and the closes at market, each written through to the store.
#include "server/TradingEngine.h"

#include <algorithm>
#include <cmath>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/OrderResult.h"
#include "records/TradeCodes.h"
#include "records/TradeRules.h"
#include "server/AccountMath.h"
#include "server/EngineShared.h"
#include "server/RecordStore.h"
#include "server/ServerClock.h"

using namespace EngineShared;

namespace {

// Pending orders of one account when its company sets no limit.
constexpr int kDefaultMaxPending = 500;

// An order's entry (0 when it keeps its own), stop and limit within the band
// the terminal checks them against too. No real order needs a price outside it.
bool PricesInBand(const TProductItem& p, int bandPct, double entry, double stop, double limit)
{
    for (const double x : {entry, stop, limit})
        if (!TradeRules::PriceBand(p, bandPct, x).Ok)
            return false;
    return true;
}

// A pending order's stop and limit around its entry; 0 means none.
bool PendingStopsAllowed(const TProductItem& p, bool buy, double entry, double stop, double limit)
{
    return TradeRules::PendingStopLimit(p, buy, true, entry, stop).Ok &&
           TradeRules::PendingStopLimit(p, buy, false, entry, limit).Ok;
}

} // namespace

// Revalues each of this account's positions at its product's current quotes, then sums what is
// still open and passes the totals to TradeRules::ValueAccount. Callers read the account's fields
// straight afterwards, for example usblMrg in SubmitOrder and FillPending, and Equity, usedMrg and
// MTMpl in AnswerFunds.
void TTradingEngine::Valuate(TCustomerItem& c)
{
    TAccountSums sums;
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        // The scan walks every account's positions, so its cost grows with all open positions and
        // not only this account's.
        if (b->CustId != c.CustId)
            continue;
        // A position whose symbol no longer names a product keeps its last MTMpl and is still
        // counted in the sums.
        if (TProductItem* p = m_products.ProductBySymbol(b->Symbol))
            TCustBills::RevalueWith(*b, *p);
        ++sums.Count;
        sums.MTMpl += b->MTMpl;
        sums.Prms += b->Prms;
        sums.Comm += b->Comm;
        sums.UsedMrg += b->usedMrg;
        // Amount and Qty count only the part still open. A position with Amount 100000 and
        // CloseAmount 40000 adds 60000.
        sums.Amount += b->Amount - b->CloseAmount;
        sums.Qty += b->Qty - b->CloseQty;
    }
    // Pending orders add only their count and held margin, and only when PendBillUseMrg is 1.
    // SubmitOrder and FillPending read the same parameter, so margin held by pending orders is
    // treated the same way everywhere.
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

// The product must allow trading itself. A company row for the symbol can then only narrow that,
// and having no row means trading is allowed.
bool TTradingEngine::CanTradeProduct(const TCustomerItem& c, const TProductItem& p) const
{
    if (p.CanTrade != 1)
        return false;
    TCompParamItem* cp = nullptr;
    return !m_compParams.FindCompParam(c.CompId, p.Symbol, cp) || cp->CanTrade == 1;
}

// A company row for the symbol overrides the product's own rates. closing picks COMMCLOSE and
// opening picks Comm. Callers scale the rate by amount / DAmount.
double TTradingEngine::CommissionPerLot(const TCustomerItem& c, const TProductItem& p, bool closing) const
{
    TCompParamItem* cp = nullptr;
    if (m_compParams.FindCompParam(c.CompId, p.Symbol, cp))
        return closing ? cp->COMMCLOSE : cp->Comm;
    return closing ? p.COMMCLOSE : p.Comm;
}

// Returns null both when the id is missing and when the bill belongs to another account. A caller
// therefore never acts on someone else's bill and cannot tell the two cases apart.
TCustBillItem* TTradingEngine::FindOwnBill(TCustBills& list, const TCustomerItem& c, std::string_view billId) const
{
    TCustBillItem* b = nullptr;
    if (!list.FindBill(Trim(billId), b) || b->CustId != c.CustId)
        return nullptr;
    return b;
}

// Explains why a bill is absent from the live lists by reading its stored row. With pending true,
// a bill whose state is open, meaning it was filled into a position, reports AlreadyDone, because
// as a pending order it is finished.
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

// Counts this account's live pending orders by scanning every account's pending list.
int TTradingEngine::PendingCount(const TCustomerItem& c) const
{
    int count = 0;
    for (int i = 0; i < m_pending.Count(); ++i)
        count += m_pending.GetItem(i)->CustId == c.CustId ? 1 : 0;
    return count;
}

// The first company whose id matches case-insensitively and has a positive reserved_1 decides the
// limit. A zero or negative value falls through to kDefaultMaxPending.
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
    // A matching company's prefix is cut to three characters. If several companies match, the last
    // one in the list wins.
    std::string prefix = "OR";
    for (int i = 0; i < m_companies.Count(); ++i)
        if (SameText(m_companies.GetItem(i)->CompId, c.CompId) && !m_companies.GetItem(i)->OrderIdPrefix.empty())
            prefix = m_companies.GetItem(i)->OrderIdPrefix.substr(0, 3);
    // Numbers are never reused: past eight digits they take the room the order
    // result leaves after the prefix, and when that is used up orders are refused.
    int64_t space = 1;
    // space is 10 to the power of the digits that fit after the prefix, keeping one byte of
    // kBillIdSize spare. For example, a size of 16 with prefix "OR" leaves 13 digits.
    for (std::size_t i = prefix.size(); i < TOrderResult::kBillIdSize - 1; ++i)
        space *= 10;
    // m_nextBill is one counter shared by every prefix, so numbers rise across all companies
    // together.
    if (m_nextBill + 1 >= space) {
        m_store.Abort("order numbers with prefix " + prefix + " are used up");
        return {};
    }
    ++m_nextBill;
    // The counter is written to the store as each number is taken. A later store failure does not
    // wind it back, so a refused order still uses up a number.
    m_store.SetMeta("nextBill", m_nextBill);
    char digits[24];
    // The number is zero-padded to at least eight digits, so 42 becomes "OR00000042". Larger
    // numbers simply get longer.
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(m_nextBill));
    return prefix + digits;
}

// Callers call this inside their open transaction and before Stored, so the log row is committed
// or dropped together with the change it describes.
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

// Changes the account's balance in memory at once, before anything is stored. This is why every
// caller takes a copy of the account first, so it can put it back if the store write fails.
void TTradingEngine::BookFund(TCustomerItem& c, const TCustBillItem& bill, const std::string& billId, const char* kind,
                              double amount, double closePrice, const char* description)
{
    TCustFundItem f;
    f.FID = NextFid();
    f.BEFAMOUNT = c.Balance;
    // BEFAMOUNT is taken before the change and LASTAMOUNT after it. For example, a balance of 1000
    // with amount -25.5 records 1000 and 974.5. AnswerFunds reads LASTAMOUNT as the running
    // balance.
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

// Matches by address rather than id, so exactly the entry the caller holds is removed; it does
// nothing if that entry is not found. Callers call it only after their last use of that entry.
void TTradingEngine::RemoveBill(TCustBills& list, const TCustBillItem* bill)
{
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list.GetItem(i) == bill) {
            list.Delete(i);
            return;
        }
    }
}

// Checks run in a fixed order: decoding, account, order type, product, quantity, prices, pending
// count, then margin. The first failure answers OrderRefused with its code. The bill, its log row
// and the counter are written in one transaction, and the answer and pushes go out only once
// Stored succeeds.
void TTradingEngine::SubmitOrder(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustBillItem req;
    if (!Decode(req, payload, n)) {
        AnswerResult(session, rid, TradeCode::OrderRefused, {}, 0, TradeMsg::Serialize);
        return;
    }
    auto refuse = [&](int32_t code) { AnswerResult(session, rid, TradeCode::OrderRefused, req.BillId, 0, code); };
    TCustomerItem* c = SessionCustomer(session);
    // The request's CustId may be blank. If it is given, it must match the session's account,
    // ignoring case.
    if (c == nullptr || (!Trim(req.CustId).empty() && !SameText(Trim(req.CustId), c->CustId)))
        return refuse(TradeMsg::InvalidAccount);
    if (c->bCanTrade != 1)
        return refuse(TradeMsg::Refused);
    // A blank type becomes a market order. itype 1 is a buy and 0 is a sell; any other value is
    // refused.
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
    // DAmount must be positive because it later divides the commission and sets the unit size.
    if (p->Bid <= 0 || p->Ask <= 0 || p->DAmount <= 0)
        return refuse(TradeMsg::TradeImpossible);
    if (req.Qty <= 0)
        return refuse(TradeMsg::InvalidQty);
    if (req.Qty > kMaxOrderQty)
        return refuse(TradeMsg::TradeLimit);
    // With LotFactor 1, DAmount 100000 and Qty 3, unitSize is 100000 and amount is 300000. The
    // amount is kept in a 32-bit field, so anything above INT32_MAX is refused.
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
    // A stop or limit of zero or less means none and becomes 0. Any other value is rounded to the
    // product's digits before it is checked.
    const double stop = req.Stop > 0 ? RoundTo(req.Stop, p->Digit) : 0;
    const double limit = req.Limit > 0 ? RoundTo(req.Limit, p->Digit) : 0;
    // Market orders pass 0 as the entry, so only their stop and limit are checked against the
    // band.
    if (!PricesInBand(*p, PriceBandPct(), market ? 0 : req.OpenPrice, stop, limit))
        return refuse(TradeMsg::InvalidOrder);
    double price;
    if (market) {
        // The fill price comes from the current quote for this side. It is compared with
        // req.Price, the price the client saw, using the Order_MaxDeviationPips allowance, which
        // defaults to 20.
        price = TradeRules::OpenPrice(*p, buy);
        // The market has left the price the user saw: filling now would surprise them.
        if (!AccountMath::WithinDeviation(*p, req.Price, price, m_params.GetParamInt("Order_MaxDeviationPips", 20)))
            return refuse(TradeMsg::PriceMoved);
        // On a market order, stop and limit are checked against the current market. Failing either
        // is reported as PriceChanged, not as InvalidOrder.
        if (!TradeRules::MarketStopLimit(*p, buy, true, stop).Ok ||
            !TradeRules::MarketStopLimit(*p, buy, false, limit).Ok)
            return refuse(TradeMsg::PriceChanged);
    } else {
        // The rounded entry must still be positive. PendingEntry then checks it against the
        // market, with kind "ES" passed as its flag.
        price = RoundTo(req.OpenPrice, p->Digit);
        if (!(price > 0))
            return refuse(TradeMsg::InvalidOrder);
        if (!TradeRules::PendingEntry(*p, buy, kind == "ES", price).Ok)
            return refuse(TradeMsg::PriceChanged);
        if (!PendingStopsAllowed(*p, buy, price, stop, limit))
            return refuse(TradeMsg::InvalidOrder);
    }
    // The pending-order limit counts only orders already in memory and applies to pending orders
    // alone.
    if (!market && PendingCount(*c) >= MaxPending(*c))
        return refuse(TradeMsg::TradeLimit);
    const double margin = p->OrderMargin(static_cast<double>(amount), c->Leverage);
    Valuate(*c);
    // An account already short of margin opens nothing more, pending orders included.
    if (c->usblMrg < 0)
        return refuse(TradeMsg::NoMargin);
    // A market order always needs enough margin. A pending order needs it only when PendBillUseMrg
    // is 1, which is when Valuate also counts pending margin.
    if ((market || m_params.GetParamInt("PendBillUseMrg", 0) == 1) && margin > c->usblMrg)
        return refuse(TradeMsg::NoMargin);

    m_store.Begin();
    TCustBills& list = market ? m_positions : m_pending;
    // The bill enters the live list before it is written to the store. If the write fails,
    // RemoveBill takes it out again.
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
    // Price keeps the price the client asked for, or the current open price when the client sent
    // none.
    b->Price = req.Price > 0 ? req.Price : TradeRules::OpenPrice(*p, buy);
    b->Stop = stop;
    b->Limit = limit;
    b->usedMrg = margin;
    b->dtOpen = NowDateTime();
    b->validDt = market ? 0 : req.validDt;
    b->AlertAlias = req.AlertAlias;
    b->AlertEmail = req.AlertEmail;
    if (market) {
        // Commission is stored as a negative amount: the rate times amount / DAmount. For example,
        // rate 7 with amount 300000 and DAmount 100000 gives -21. A pending order is charged only
        // when FillPending fills it.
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

    // The answer goes out before the pushes. PushBill's second argument says which list the client
    // updates: true for pending, false for positions.
    AnswerResult(session, rid, TradeCode::OrderDone, b->BillId, price, 0);
    PushBill(*b, !market);
    PushCustomer(*c);
}

// Mutates both c and pos in memory. The caller opens the transaction and checks Stored, and must
// copy both beforehand to restore them if the store fails.
void TTradingEngine::ClosePosition(TCustomerItem& c, TCustBillItem& pos, int qty, double price, TCustHistoryItem& trade)
{
    const TProductItem* p = m_products.ProductBySymbol(pos.Symbol);
    const bool buy = pos.itype == 1;
    const int remainingQty = pos.Qty - pos.CloseQty;
    const int64_t remaining = int64_t{pos.Amount} - pos.CloseAmount;
    // A qty at or above what remains closes everything. A smaller qty closes qty × UnitSize,
    // capped at the amount still open.
    const bool full = qty >= remainingQty;
    const int closedQty = full ? remainingQty : qty;
    const int64_t amount = full ? remaining : std::min<int64_t>(remaining, int64_t{qty} * pos.UnitSize);
    // share is the part of the remaining amount being closed. Closing 100000 of 300000 gives a
    // third, so a third of the commission, premium and margin moves to this trade. A full close
    // takes the exact remaining values so no rounding is left behind.
    const double share = remaining > 0 ? static_cast<double>(amount) / static_cast<double>(remaining) : 1.0;
    const TPositionFigures figures = TradeRules::PositionFigures(buy, pos.OpenPrice, price, static_cast<double>(amount),
                                                                 pos.dUnit, p ? p->Rate : 1.0);
    const double profit = TradeRules::Money(figures.Profit);
    const double commOpen = full ? pos.Comm : TradeRules::Money(pos.Comm * share);
    // Closing commission is charged only when the product is known and its DAmount is positive;
    // otherwise it is 0.
    const double commClose =
        p && p->DAmount > 0 ? -TradeRules::Money(CommissionPerLot(c, *p, true) * amount / p->DAmount) : 0;
    const double prms = full ? pos.Prms : TradeRules::Money(pos.Prms * share);
    // The close gets its own bill id from the same counter. That id appears on the history row and
    // on each fund row.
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

    // The position is updated only after the trade row is filled, so the trade keeps the
    // position's values from before the close.
    pos.CloseQty += closedQty;
    pos.CloseAmount += static_cast<int32_t>(amount);
    pos.Comm = TradeRules::Money(pos.Comm - commOpen);
    pos.Prms = TradeRules::Money(pos.Prms - prms);
    // On a partial close the held margin shrinks by the same share. A full close releases it
    // entirely.
    pos.usedMrg = full ? 0 : TradeRules::Money(pos.usedMrg * (1 - share));
    pos.ClosePrice = price;
    if (full) {
        pos.State = kStateClosed;
        pos.MTMpl = profit;
    } else if (p) {
        TCustBills::RevalueWith(pos, *p);
    }

    // Profit is always booked, even when it is zero. Commission and premium rows follow only when
    // they are non-zero, and each one moves the balance in turn.
    BookFund(c, pos, closeId, "PL", profit, price, "PL");
    if (trade.Comm != 0)
        BookFund(c, pos, closeId, "CF", trade.Comm, price, "CF");
    if (prms != 0)
        BookFund(c, pos, closeId, "PF", prms, price, "PF");
    // The customer is saved after the fund rows, so the stored balance equals the last LASTAMOUNT.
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
    // RefBillId takes precedence, and BillId is used only when RefBillId is blank.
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
    // Qty must be between 1 and the lots still open.
    if (req.Qty <= 0 || req.Qty > pos->Qty - pos->CloseQty)
        return refuse(TradeMsg::InvalidQty);

    const double price = TradeRules::ClosePrice(*p, pos->itype == 1);
    TCustHistoryItem trade;
    // These copies restore memory if the store write fails, because ClosePosition has already
    // changed the balance and the position.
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
    // The position is pushed with its final state, then the history row. A fully closed position
    // leaves the list only afterwards, because pos points into that list.
    PushBill(*pos, false);
    m_payload.clear();
    AppendRecord(m_payload, trade);
    PushToCustomer(c->CustId, TradeCode::History, m_payload);
    if (pos->State == kStateClosed)
        RemoveBill(m_positions, pos);
    PushCustomer(*c);
}

// The payload may name the session's own account or be empty. Positions whose product cannot close
// or has no bid are skipped and stay open without notice. If nothing can be closed, no answer is
// sent.
void TTradingEngine::CloseAll(int session, uint32_t rid, const unsigned char* payload, std::size_t n)
{
    TCustomerItem* c = SessionCustomer(session);
    const std::string id = PayloadText(payload, n);
    if (c == nullptr || (!id.empty() && !SameText(id, c->CustId))) {
        AnswerError(session, rid, TradeMsg::InvalidAccount);
        return;
    }
    // Pointers are collected first and removed only at the end, so deleting entries never shifts
    // the list during the loop.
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
    before.reserve(closing.size());
    for (TCustBillItem* b : closing)
        before.push_back(*b);
    m_store.Begin();
    for (TCustBillItem* b : closing) {
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        TCustHistoryItem trade;
        // p cannot be null here, since only positions whose product was found were collected.
        ClosePosition(*c, *b, b->Qty - b->CloseQty, TradeRules::ClosePrice(*p, b->itype == 1), trade);
        AppendRecord(bills, *b);
        AppendRecord(trades, trade);
    }
    // All closes share one transaction. On failure the account and every touched position are
    // restored together.
    if (!Stored("close all")) {
        *c = account;
        for (std::size_t i = 0; i < closing.size(); ++i)
            *closing[i] = before[i];
        AnswerError(session, rid, TradeMsg::Unknown);
        return;
    }
    // All closed bills go to the client in one Positions message, and all trades in one History
    // message.
    PushToCustomer(c->CustId, TradeCode::Positions, bills);
    PushToCustomer(c->CustId, TradeCode::History, trades);
    for (TCustBillItem* b : closing)
        RemoveBill(m_positions, b);
    PushCustomer(*c);
}

// Success and refusal both answer with AnswerOk; only the result code tells them apart. Positions
// are searched first, then pending orders.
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
    // A stop or limit of 0 clears it; negative values and values that are not numbers are refused.
    if (req.Stop < 0 || req.Limit < 0 || !std::isfinite(req.Stop) || !std::isfinite(req.Limit))
        return refuse(TradeMsg::InvalidOrder);

    if (TCustBillItem* pos = FindOwnBill(m_positions, *c, req.BillId)) {
        TProductItem* p = m_products.ProductBySymbol(pos->Symbol);
        if (p == nullptr)
            return refuse(TradeMsg::InvalidProduct);
        const bool buy = pos->itype == 1;
        const double stop = req.Stop > 0 ? RoundTo(req.Stop, p->Digit) : 0;
        const double limit = req.Limit > 0 ? RoundTo(req.Limit, p->Digit) : 0;
        // A position keeps its entry, so 0 is passed as the entry and only stop and limit are
        // checked against the band.
        if (!PricesInBand(*p, PriceBandPct(), 0, stop, limit))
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
    // On a pending order the entry can change as well as the stop and limit.
    TCustBillItem* pend = FindOwnBill(m_pending, *c, req.BillId);
    if (pend == nullptr)
        return refuse(GoneBillCode(*c, req.BillId, true));
    TProductItem* p = m_products.ProductBySymbol(pend->Symbol);
    if (p == nullptr)
        return refuse(TradeMsg::InvalidProduct);
    const bool buy = pend->itype == 1;
    if (!std::isfinite(req.OpenPrice))
        return refuse(TradeMsg::InvalidOrder);
    // An entry of zero or less keeps the current one. In that case 0 goes to the band check, so
    // the kept entry is not checked against the band again.
    const double price = req.OpenPrice > 0 ? RoundTo(req.OpenPrice, p->Digit) : pend->OpenPrice;
    const double stop = req.Stop > 0 ? RoundTo(req.Stop, p->Digit) : 0;
    const double limit = req.Limit > 0 ? RoundTo(req.Limit, p->Digit) : 0;
    if (!PricesInBand(*p, PriceBandPct(), req.OpenPrice > 0 ? price : 0, stop, limit))
        return refuse(TradeMsg::InvalidOrder);
    // Unlike on a position, the entry is checked against the market even when it is unchanged,
    // since the market may have passed it.
    if (!TradeRules::PendingEntry(*p, buy, pend->stype == "ES", price).Ok)
        return refuse(TradeMsg::PriceChanged);
    if (!PendingStopsAllowed(*p, buy, price, stop, limit))
        return refuse(TradeMsg::InvalidOrder);
    const TCustBillItem before = *pend;
    m_store.Begin();
    pend->OpenPrice = price;
    pend->Stop = stop;
    pend->Limit = limit;
    // validDt is replaced by the request's value, even when that is 0.
    pend->validDt = req.validDt;
    // Margin is worked out again from the product's current figures, so it can differ from what
    // was held before.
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

// If the id names one of this account's open positions, the answer is CannotCancel rather than a
// stored-state code.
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
    // Only the state changes. If the store fails, it is set back to pending and the order stays
    // live.
    pend->State = kStateCancelled;
    Save(kBills, *pend);
    LogTrade(*c, *pend, pend->OpenPrice, "cancel");
    if (!Stored("cancel")) {
        pend->State = kStatePending;
        AnswerResult(session, rid, TradeCode::AnswerOk, req.BillId, 0, TradeMsg::TradeUnknown);
        return;
    }
    AnswerResult(session, rid, TradeCode::AnswerOk, pend->BillId, pend->OpenPrice, 0);
    // The client first receives the order in its cancelled state, then the server drops it from
    // memory.
    PushBill(*pend, true);
    RemoveBill(m_pending, pend);
    PushCustomer(*c);
}

// Turns a pending bill into a position at the current open price. Nothing happens if the bill's
// account is not loaded.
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
    // When pending margin is counted, Valuate has already subtracted this order's own held margin,
    // so it is added back. For example, with usblMrg 200 and 300 held by this order, usable is 500
    // and a required margin of 450 fills.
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
    // The copy keeps the BillId, so the same id moves from the pending list to the positions list.
    TCustBillItem* pos = m_positions.Add();
    *pos = bill;
    pos->State = kStateOpen;
    pos->OpenPrice = price;
    pos->dtOpen = NowDateTime();
    pos->usedMrg = margin;
    // Commission is charged at fill time and uses the opening rate for the account's company.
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

// Closes what remains of the position at the current close price. reason becomes both an extra log
// message and the Stored label; ClosePosition writes its own close log row as well.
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
