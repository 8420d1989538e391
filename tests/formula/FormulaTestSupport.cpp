/*
 * Builds synthetic bar data for the formula tests from a seeded generator, so the same seed always
 * gives the same bars. MakeBars walks the price, derives open, high, low and close from each step,
 * stamps each bar with a packed date and time, and returns the seven series in the name and values
 * form that TestEngine loads.
 */
#include "FormulaTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

std::vector<std::pair<std::string, std::vector<double>>> MakeBars(int count, unsigned seed)
{
    // The generator is seeded from the argument, so every test that passes the same seed and count
    // sees identical bars.
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 0.004);
    std::uniform_real_distribution<double> spread(0.0005, 0.004);
    std::uniform_int_distribution<int> volume(100, 5000);
    std::vector<double> date, time, open, high, low, close, vol;
    double price = 1.3000;
    int day = 0;
    int minute = 0;
    for (int i = 0; i < count; ++i) {
        const double o = price;
        // Each step multiplies the price by one plus a normal draw with standard deviation 0.004,
        // and the price is floored at 0.01 so it can never reach zero or go negative.
        price = std::max(0.01, price * (1 + step(rng)));
        const double c = price;
        const double h = std::max(o, c) + spread(rng);
        // The low is floored at 0.001 so it stays positive even when a large spread is subtracted
        // from a small price.
        const double l = std::max(0.001, std::min(o, c) - spread(rng));
        // Each year is 336 days of twelve 28-day months; for example day 30 falls in month 30/28+1
        // = 2, on day 30%28+1 = 3.
        const int y = 2010 + day / 336;
        const int m = (day / 28) % 12 + 1;
        const int d = day % 28 + 1;
        date.push_back(y * 10000 + m * 100 + d);
        // Time is packed as hours*100+minutes, so minute 540 becomes 900; bars are an hour apart,
        // and after 24 bars the minute wraps to 0 and the day advances.
        time.push_back((minute / 60) * 100 + minute % 60);
        open.push_back(o);
        high.push_back(h);
        low.push_back(l);
        close.push_back(c);
        vol.push_back(volume(rng));
        minute += 60;
        if (minute >= 24 * 60) {
            minute = 0;
            ++day;
        }
    }
    return {{"date", date}, {"time", time},   {"open", open}, {"high", high},
            {"low", low},   {"close", close}, {"vol", vol}};
}
