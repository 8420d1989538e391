// Housekeeping: new prices and what they trigger, expiry, the daily premium.
#include "server/TradingEngine.h"

#include <algorithm>
#include <cmath>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "records/TradeCodes.h"
#include "records/TradeRules.h"
#include "server/AccountMath.h"
#include "server/EngineShared.h"
#include "server/RecordStore.h"
#include "server/ServerClock.h"

using namespace EngineShared;

// Prices are updated first, then pending orders are filled, then stop-loss and take-profit are
// closed, then accounts are stopped out, so each step sees the new prices and any positions that
// fills have just opened.
void TTradingEngine::ApplyTicks(const std::vector<TTickRecord>& ticks)
{
    for (const TTickRecord& t : ticks)
        m_products.TickUpdate(t);

    // Triggered bills are collected before anyone acts on them, because filling and closing change
    // the very lists being scanned.
    m_triggered.clear();
    for (int i = 0; i < m_pending.Count(); ++i) {
        TCustBillItem* b = m_pending.GetItem(i);
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        if (p != nullptr && AccountMath::PendingReached(*p, b->itype == 1, b->stype == "ES", b->OpenPrice))
            m_triggered.push_back(b);
    }
    for (TCustBillItem* b : m_triggered)
        FillPending(*b, *m_products.ProductBySymbol(b->Symbol));

    m_triggered.clear();
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        // Positions with neither a stop-loss nor a take-profit set are skipped without a product
        // lookup.
        if (b->Stop <= 0 && b->Limit <= 0)
            continue;
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        // Products that are not closable (bCanClose other than 1) keep their positions open even
        // when a level is reached.
        if (p == nullptr || p->bCanClose != 1)
            continue;
        const bool buy = b->itype == 1;
        if (AccountMath::StopReached(*p, buy, b->Stop) || AccountMath::LimitReached(*p, buy, b->Limit))
            m_triggered.push_back(b);
    }
    for (TCustBillItem* b : m_triggered) {
        TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        // When both levels are reached at once, the close is logged as "stop".
        ClosePositionAtMarket(*b, *p, AccountMath::StopReached(*p, b->itype == 1, b->Stop) ? "stop" : "limit");
    }
    m_triggered.clear();
    StopOutAccounts();
}

int TTradingEngine::PriceBandPct() const
{
    return m_params.GetParamInt("Order_PriceBandPct", 50);
}

void TTradingEngine::StopOutAccounts()
{
    // Without positions there is nothing to value, and the holding cache is left as it is.
    if (m_positions.Count() == 0)
        return;
    // Each position's holder and product are looked up only when positions
    // open or close.
    if (m_holdingStamp != m_positions.Stamp()) {
        // The cache is rebuilt only when the positions' Stamp changes, and m_holding[i] always
        // belongs to position i.
        m_holding.clear();
        for (int i = 0; i < m_positions.Count(); ++i) {
            const TCustBillItem* b = m_positions.GetItem(i);
            auto it = m_exposure.find(b->CustId);
            // A position whose account is unknown gets a null holder and is skipped in the pass.
            if (it == m_exposure.end())
                if (TCustomerItem* c = FindCustomer(b->CustId))
                    it = m_exposure.emplace(b->CustId, TExposure{c}).first;
            // Pointers into m_exposure stay valid when it grows, because an unordered_map never
            // moves its elements on rehash.
            m_holding.emplace_back(it == m_exposure.end() ? nullptr : &it->second,
                                   m_products.ProductBySymbol(b->Symbol));
        }
        m_holdingStamp = m_positions.Stamp();
    }
    // One pass over the positions sums each holder's result and margin, so
    // accounts without positions cost nothing and Valuate runs only for
    // accounts near the level.
    ++m_exposurePass;
    m_exposed.clear();
    for (int i = 0; i < m_positions.Count(); ++i) {
        const auto [e, p] = m_holding[static_cast<std::size_t>(i)];
        if (e == nullptr)
            continue;
        // Instead of clearing the map, the pass number resets a holder's sums on its first visit
        // in this pass, and m_exposed lists each holder only once.
        if (e->Pass != m_exposurePass) {
            *e = TExposure{e->Customer, m_exposurePass};
            m_exposed.push_back(e);
        }
        TCustBillItem* b = m_positions.GetItem(i);
        // Each bill is revalued at the current price before its figures are summed.
        if (p != nullptr)
            TCustBills::RevalueWith(*b, *p);
        e->Netpl += b->MTMpl + b->Prms + b->Comm;
        e->Used += b->usedMrg;
    }
    // Pending margin counts only when PendBillUseMrg is 1, and only for holders already seen in
    // this pass.
    if (m_params.GetParamInt("PendBillUseMrg", 0) == 1) {
        for (int i = 0; i < m_pending.Count(); ++i) {
            const TCustBillItem* b = m_pending.GetItem(i);
            auto it = m_exposure.find(b->CustId);
            if (it != m_exposure.end() && it->second.Pass == m_exposurePass)
                it->second.Used += b->usedMrg;
        }
    }
    const int level = m_params.GetParamInt("Account_ForceSell", 70);
    m_stopOuts.clear();
    for (const TExposure* e : m_exposed) {
        // The rough rate only picks candidates (one point covers its rounding); Valuate decides.
        const TCustomerItem& c = *e->Customer;
        // For example, Balance 10,000, Netpl -2,000, MC 0 and Used 12,000 give 66.7, which is
        // below 71, so the account is a candidate; accounts with no used margin are never
        // candidates.
        if (e->Used > 0 && (c.Balance + e->Netpl - c.MC) / e->Used * 100 < level + 1)
            m_stopOuts.push_back(e->Customer);
    }
    // Candidates are collected first, because StopOut closes positions and changes the position
    // list.
    for (TCustomerItem* c : m_stopOuts)
        StopOut(*c, level);
}

void TTradingEngine::StopOut(TCustomerItem& c, int level)
{
    // One position closes per round, and the account is revalued after each close, until it is
    // above the level or has nothing left to close.
    for (;;) {
        Valuate(c);
        if (!AccountMath::BelowForceLevel(c, level))
            return;
        TCustBillItem* worst = nullptr;
        for (int i = 0; i < m_positions.Count(); ++i) {
            TCustBillItem* b = m_positions.GetItem(i);
            const TProductItem* p = b->CustId == c.CustId ? m_products.ProductBySymbol(b->Symbol) : nullptr;
            // Only this account's positions on closable products with a positive Bid compete, and
            // StopOutBefore decides which goes first.
            if (p != nullptr && p->bCanClose == 1 && p->Bid > 0 && (!worst || AccountMath::StopOutBefore(*b, *worst)))
                worst = b;
        }
        if (worst == nullptr)
            return;
        TProductItem& p = *m_products.ProductBySymbol(worst->Symbol);
        const double price = TradeRules::ClosePrice(p, worst->itype == 1);
        WriteLogFmt("stop-out;%s risk %.2f < %d, closing %s at %.*f", c.CustId.c_str(), c.RiskRate(), level,
                    worst->BillId.c_str(), p.Digit, price);
        char text[256];
        std::snprintf(text, sizeof text, "强制平仓: 订单 %s %s %s %d手 价格 %.*f", worst->BillId.c_str(),
                      worst->itype == 1 ? "买入" : "卖出", worst->Symbol.c_str(), worst->Qty - worst->CloseQty, p.Digit,
                      price);
        // The notice is built from the position's fields before the close, then converted to GBK.
        const std::string notice = Utf8ToGbk(text);
        ClosePositionAtMarket(*worst, p, "stop-out");
        PushToCustomer(c.CustId, TradeCode::Notice, notice);
    }
}

void TTradingEngine::OnTimer(double now)
{
    m_triggered.clear();
    for (int i = 0; i < m_pending.Count(); ++i) {
        TCustBillItem* b = m_pending.GetItem(i);
        // A validDt of 0 means no expiry; an order expires once its validDt is strictly earlier
        // than now.
        if (b->validDt > 0 && b->validDt < now)
            m_triggered.push_back(b);
    }
    for (TCustBillItem* b : m_triggered) {
        // Each expiry is committed on its own, so one failed commit does not hold back the others.
        m_store.Begin();
        b->State = kStateCancelled;
        Save(kBills, *b);
        if (!Stored("expiry")) {
            // After a failed commit the order is pending again and is checked at the next timer.
            b->State = kStatePending;
            continue;
        }
        PushBill(*b, true);
        // The account id is copied before RemoveBill, so the lookup after it does not use the
        // removed bill.
        const std::string custId = b->CustId;
        RemoveBill(m_pending, b);
        if (TCustomerItem* c = FindCustomer(custId))
            PushCustomer(*c);
    }
    m_triggered.clear();
    const int64_t ms = MonotonicMs();
    m_guard.Prune(ms);
    // Per-address registration counts are dropped an hour after they started.
    for (auto it = m_registrations.begin(); it != m_registrations.end();)
        it = ms - it->second.SinceMs >= kHourMs ? m_registrations.erase(it) : std::next(it);
    Rollover(now);
}

void TTradingEngine::Rollover(double now)
{
    const auto day = static_cast<int64_t>(std::floor(now));
    // The day is the whole part of now, and a day not later than the stored one has already been
    // booked.
    if (day <= m_rolloverDay)
        return;
    m_store.Begin();
    m_store.SetMeta("rolloverDay", day);
    // Each bill's premium before booking is kept, so it can be restored if the commit fails.
    std::vector<std::pair<TCustBillItem*, double>> booked; // and the premium before
    std::vector<std::string> touched;
    for (int i = 0; i < m_positions.Count(); ++i) {
        TCustBillItem* b = m_positions.GetItem(i);
        const TProductItem* p = m_products.ProductBySymbol(b->Symbol);
        const TCustomerItem* c = FindCustomer(b->CustId);
        // Positions opened on or after the start of the new day pay no premium for it.
        if (p == nullptr || c == nullptr || b->dtOpen >= static_cast<double>(day))
            continue;
        double rate = b->itype == 1 ? p->PrmBuy : p->PrmSell;
        TCompParamItem* cp = nullptr;
        // A company parameter for the symbol overrides the product's rate.
        if (m_compParams.FindCompParam(c->CompId, p->Symbol, cp))
            rate = b->itype == 1 ? cp->PrmBuy : cp->PrmSell;
        // Rates are yearly percentages of the position's value in dollars.
        const double premium =
            TradeRules::Money((static_cast<double>(b->Amount) - b->CloseAmount) * p->MRate * rate / 100 / 360);
        // A zero premium is neither saved nor pushed.
        if (premium == 0)
            continue;
        booked.emplace_back(b, b->Prms);
        b->Prms = TradeRules::Money(b->Prms + premium);
        Save(kBills, *b);
        if (std::find(touched.begin(), touched.end(), b->CustId) == touched.end())
            touched.push_back(b->CustId);
    }
    // The day is not advanced on failure, so the next OnTimer tries the whole rollover again.
    if (!Stored("rollover")) {
        for (const auto& [b, prms] : booked)
            b->Prms = prms; // tried again at the next timer
        return;
    }
    // The in-memory day only moves after the commit has succeeded.
    m_rolloverDay = day;
    for (const auto& [b, prms] : booked)
        PushBill(*b, false);
    for (const std::string& id : touched)
        if (TCustomerItem* c = FindCustomer(id))
            PushCustomer(*c);
}

void TTradingEngine::SavePrices()
{
    // Every product's latest prices are saved in one transaction.
    m_store.Begin();
    for (int i = 0; i < m_products.Count(); ++i)
        Save(kProducts, *m_products.GetItem(i));
    m_store.Commit();
}
