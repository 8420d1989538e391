#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock: for time-outs and rate limits, which
// must not jump with the wall clock.
int64_t MonotonicMs();
