/*
 * Test data for charts. Wall turns a calendar date and time into Unix seconds. WalkBars makes a
 * seeded random walk of bars that ends at a given time. LoadBars splits bars into the per-field
 * series the chart takes, so tests can fill a TGP without a server. ChartApp returns the shared
 * widget application that each chart test calls first.
 */
#include "ChartTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <QApplication>

#include "chart/GP.h"
#include "core/ToolsUtils.h"

uint32_t Wall(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<uint32_t>(DateTimeToUnix(EncodeDateTime(year, month, day, hour, minute, second)));
}

// The same seed gives the same bars. Bar i lies (count-1-i) periods before end, so the last bar
// sits exactly at end; with count 600 and period 60, bar 0 is 599 * 3600 seconds earlier.
std::vector<TTestBar> WalkBars(int count, int periodMinutes, uint32_t end, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0.0, 0.0012);
    std::vector<TTestBar> bars(static_cast<std::size_t>(count));
    double price = 1.0850;
    for (int i = 0; i < count; ++i) {
        TTestBar& b = bars[static_cast<std::size_t>(i)];
        b.Time = end - static_cast<uint32_t>((count - 1 - i) * periodMinutes * 60);
        b.Open = price;
        // Each bar's open is the previous close, so the bars join without gaps.
        price *= 1.0 + step(rng);
        b.Close = price;
        // High and Low reach past the body by half of a further absolute step, drawn after the
        // close.
        b.High = std::max(b.Open, b.Close) * (1.0 + std::abs(step(rng)) / 2);
        b.Low = std::min(b.Open, b.Close) * (1.0 - std::abs(step(rng)) / 2);
    }
    return bars;
}

QApplication& ChartApp()
{
    return WidgetTestApp("test_chart", false);
}

// The chart's series from bars, as the chart frame hands them over.
void LoadBars(TGP& gp, const std::vector<TTestBar>& bars)
{
    const auto n = bars.size();
    std::vector<double> open(n), high(n), low(n), close(n), date(n), time(n);
    for (std::size_t i = 0; i < n; ++i) {
        open[i] = bars[i].Open;
        high[i] = bars[i].High;
        low[i] = bars[i].Low;
        close[i] = bars[i].Close;
        int y, mo, d, h, mi, s, ms;
        DecodeDateTime(UnixToDateTime(bars[i].Time), y, mo, d, h, mi, s, ms);
        // Dates become yyyymmdd and times hhmm numbers, with seconds dropped; 14:30 on 2026-12-01
        // gives date 20261201 and time 1430.
        date[i] = y * 10000 + mo * 100 + d;
        time[i] = h * 100 + mi;
    }
    const int count = static_cast<int>(n);
    gp.SetSeries("open", open.data(), count, false);
    gp.SetSeries("high", high.data(), count, false);
    gp.SetSeries("low", low.data(), count, false);
    gp.SetSeries("date", date.data(), count, false);
    gp.SetSeries("time", time.data(), count, false);
    // Only close passes true, and it is set after the other five, so all six series are in place
    // when that call runs.
    gp.SetSeries("close", close.data(), count, true);
}
