#pragma once
// The program's one random source; tests seed it to replay a sequence. Thread-safe.
#include <cstdint>

namespace rc {

void seed_random(std::uint64_t seed);
// Uniform in [0, 1).
double random_unit();
// Uniform integer in [lo, hi] (both included).
long long random_int(long long lo, long long hi);
// Uniform real in [lo, hi].
double random_uniform(double lo, double hi);

}  // namespace rc
