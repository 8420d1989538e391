/*
 * Steady-clock milliseconds; only differences between two readings are meaningful.
 */
#include "server/ServerClock.h"

#include <chrono>

int64_t MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
