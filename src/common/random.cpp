/*
 * Draws every number from one Mersenne Twister engine, seeded from the system's random device on
 * first use. The mutex covers each draw and reseeding, so a seed replays a sequence only when the
 * calls come in the same order.
 */
#include "common/random.h"

#include <mutex>
#include <random>

namespace rc {
namespace {
std::mutex g_mutex;
std::mt19937_64& engine() {
    static std::mt19937_64 e{std::random_device{}()};
    return e;
}
}  // namespace

void seed_random(std::uint64_t seed) {
    std::lock_guard lock(g_mutex);
    engine().seed(seed);
}

double random_unit() {
    std::lock_guard lock(g_mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine());
}

// `lo` must not be greater than `hi`; the distribution requires it.
long long random_int(long long lo, long long hi) {
    std::lock_guard lock(g_mutex);
    return std::uniform_int_distribution<long long>(lo, hi)(engine());
}

double random_uniform(double lo, double hi) {
    std::lock_guard lock(g_mutex);
    return std::uniform_real_distribution<double>(lo, hi)(engine());
}

}  // namespace rc
