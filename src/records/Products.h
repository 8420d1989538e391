#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/TextUtils.h"
#include "records/CollectionDBEx.h"

// A tradable product with its live prices, conversion rates and trading rules.
class TProductItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    double GetSidePrice(bool bidSide) const { return bidSide ? Bid : Ask; }
    // Bound for the stop (isStop) or limit of an open position; mustBeAbove tells
    // whether the entered price must be at or above it (else at or below).
    double StopLimitBound(bool isSell, bool isStop, bool& mustBeAbove) const;
    // The same for an order about to be opened: the sides are exchanged.
    double PendingStopLimitBound(bool isSell, bool isStop, bool& mustBeAbove) const;
    // Bound for a pending order's price; second selects the other side of the market.
    double PendingPriceBound(bool isSell, bool second, bool& mustBeAbove) const;
    double LotsOf(double amount) const;
    // Margin shown before an order of the given lots is sent: fixed per lot when
    // FMrgCal is set, else FMrgRate percent of the traded value at bid (sell) or ask (buy).
    // The margin an order of this amount ties up, in the account's currency, as
    // the server books it (to the cent): a fixed sum per lot when FMrgCal is set,
    // else the amount over the leverage at the margin conversion factor. A
    // leverage of 0 counts as 1: no leverage, never free margin.
    double OrderMargin(double amount, int leverage) const;

    double Ask = 0;
    int32_t bCanClose = 0;
    int32_t bCanOpen = 0;
    double Bid = 0;
    int32_t CanTrade = 0;
    double Comm = 0;
    double COMMCLOSE = 0;
    std::string Currency;
    int32_t CurrImgIdx = 0;
    std::string CurrRefSymbol;
    int32_t DAmount = 0;
    std::string DesCurency;
    int32_t DesImgIdx = 0;
    int32_t Digit = 0;
    std::string DSymbol;
    double dUnit = 0;
    int32_t FCOMMCAL = 0;
    double FMarginInit = 0;
    int32_t FMrgCal = 0;
    double FMrgRate = 0;
    double FPipValue = 0;
    int32_t FProfitCal = 0;
    int32_t HangPips = 0;
    int32_t itype = 0;
    int32_t LimitPips = 0;
    double MRate = 0;
    int32_t Pips = 0;
    double PrmBuy = 0;
    int32_t PRMCAL = 0;
    double PrmSell = 0;
    double Rate = 0;
    std::string RefSymbol;
    int32_t reserved_1 = 0;
    int32_t reserved_2 = 0;
    std::string reserved_3;
    std::string reserved_4;
    double reserved_5 = 0;
    double reserved_6 = 0;
    int32_t Seq = 0;
    std::string sName;
    int32_t State = 0;
    int32_t StopPips = 0;
    std::string Symbol;

    // Local only: the last tick's direction byte and its time in Unix seconds.
    int8_t TickDirection = 0;
    int64_t LastTickTime = 0;
};

class TProducts : public TCollectionOf<TProductItem, TCollectionDBEx>
{
public:
    TProducts();
    std::string ClassName() const override;

    bool FindProduct(std::string_view symbol, TProductItem*& item) const;
    TProductItem* ProductBySymbol(std::string_view symbol) const;
    // sName of the product, or the symbol itself when there is none.
    std::string GetProductName(const std::string& symbol) const;
    double LotsOfAmount(std::string_view symbol, double amount) const;

    // Without the lock: called from TickUpdate, which holds it.
    double GetSymbolUSDPrice(std::string_view symbol) const;
    double GetCrossSymbolMUSDPrice(std::string_view symbol) const;

    // New bid and ask of the tick's product, then its Rate and MRate.
    void TickUpdate(const TTickRecord& tick) override;

    int64_t LastTickTime() const { return m_lastTickTime; }

private:
    TProductItem* FindUnlocked(std::string_view symbol) const;

    int64_t m_lastTickTime = 0;
    // The first product of each symbol, rebuilt when the list changed; a tick
    // finds its product here instead of comparing every symbol.
    mutable uint64_t m_indexStamp = 0;
    mutable std::unordered_map<std::string, int, TextHash, TextEqual> m_indexOfSymbol;
};
