#pragma once

#include <map>
#include <string>
#include <vector>

#include "formula/FormulaEngine.h"

// An engine with its input series loaded and its messages collected.
struct TestEngine
{
    TGS engine;
    std::vector<std::string> messages;

    explicit TestEngine(const std::vector<std::pair<std::string, std::vector<double>>>& inputs = {})
    {
        engine.SetMessageHandler([this](const std::string& text) { messages.push_back(text); });
        for (const auto& [name, values] : inputs)
            engine.AppendSeriesValues(name, values.data(), static_cast<int>(values.size()));
    }

    std::vector<double> Series(const std::string& name)
    {
        const Tbian* s = engine.ResolveSeries(name);
        if (!s)
            return {};
        return std::vector<double>(s->Values(), s->Values() + s->Count());
    }
};

// Realistic bars: a seeded random walk with dates, times, OHLC and volume.
std::vector<std::pair<std::string, std::vector<double>>> MakeBars(int count, unsigned seed = 7);
