#pragma once

#include "PracticeServer.h"
#include "QtTestSupport.h"
#include "WidgetTestSupport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

// Wall-clock seconds of a date and time.
uint32_t Wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Bars of a random walk, one per period, ending at end.
struct TTestBar
{
    uint32_t Time;
    double Open;
    double High;
    double Low;
    double Close;
};
std::vector<TTestBar> WalkBars(int count, int periodMinutes, uint32_t end, uint64_t seed);

class TGP;
// Hands the bars to a chart as the chart frame does, and shows the newest.
void LoadBars(TGP& gp, const std::vector<TTestBar>& bars);

// One widget application for the whole test program (offscreen unless a platform is set).
QApplication& ChartApp();
