#pragma once

// Counts every allocation made through the global operator new in the program
// that links this: the benchmarks' proof that a hot path allocates nothing.
long AllocationCount();
