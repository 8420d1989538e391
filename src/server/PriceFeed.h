#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records/TickRecord.h"

// One bar of the price history, times in the server's wall-clock seconds.
struct TPriceBar
{
    int64_t Time = 0;
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
};

// The market of the practice server: a seeded random walk per product that
// produces the live ticks, and the bar history the same walk left behind over
// the past years. The history is built once at start, backwards from the first
// price, at four resolutions (minutes, five minutes, hours, days), each coarser
// one the aggregate of the finer where they overlap; live ticks extend all four.
class TPriceFeed
{
public:
    static constexpr int kLevels = 4;

    struct TProductWalk
    {
        std::string Symbol;
        int Digit = 4;
        double dUnit = 0.0001;
        int Pips = 2;
        double DailySigma = 0.006; // standard deviation of a day's log return
        double Mid = 0;            // unrounded walk value
        double Bid = 0;
        double Ask = 0;
        double High = 0;
        double Low = 0;
        int64_t Day = 0; // day number of High and Low
        int LegA = -1;   // a cross follows the product of two legs
        int LegB = -1;
        std::array<std::vector<TPriceBar>, kLevels> Bars;
    };

    TPriceFeed(uint64_t seed, int tickMs, double volatility);

    // Registers a product starting at the given bid.
    void AddProduct(const std::string& symbol, int digit, double dUnit, int pips, double startBid, double dailySigma);
    // Makes a product the cross of two earlier ones: its price is their product.
    void SetLegs(int index, int legA, int legB);
    // Builds the bar history of every product, ending at now.
    void BuildHistory(int64_t now);
    // Moves every product one step and returns its new tick (one per product, in order).
    const std::vector<TTickRecord>& Step(int64_t now);
    const std::vector<TTickRecord>& Ticks() const { return m_ticks; }

    int Count() const { return static_cast<int>(m_products.size()); }
    const TProductWalk& Product(int index) const { return m_products[static_cast<std::size_t>(index)]; }
    int IndexOf(std::string_view symbol) const;

    // The bars of a period in minutes (1 ... 43200), oldest first, at most maxBars
    // of the latest; false for an unknown symbol or period.
    bool History(std::string_view symbol, int periodMinutes, std::size_t maxBars, std::vector<TPriceBar>& out) const;

    // Start of the bar of the period that holds t (wall-clock seconds), following the
    // client's bar rules: weeks start on Sunday, months on their first day.
    static int64_t BarStart(int64_t t, int periodMinutes);
    static bool IsPeriod(int periodMinutes);

private:
    double Gauss() { return m_normal(m_rng); }
    void BuildLevel(TProductWalk& p, int level, int64_t from, int64_t now);
    void ApplyToBars(TProductWalk& p, int64_t now);
    void Publish(std::size_t index, double mid, int64_t now, int64_t day);

    std::vector<TProductWalk> m_products;
    std::vector<TTickRecord> m_ticks;
    std::mt19937_64 m_rng;
    std::normal_distribution<double> m_normal{0.0, 1.0};
    double m_stepScale; // sqrt of a step's share of a day, times the volatility
};
