#include "ZYNThreads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadCount{1};

int HardwareThreads() {
    unsigned int n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min<unsigned int>(n, ZYNMaxThreadCount));
}

int Clamp(int count) {
    if (count <= 0) return HardwareThreads();
    return std::min(count, ZYNMaxThreadCount);
}

}  // namespace

void ZYNSetThreadCount(int count) { g_threadCount.store(Clamp(count), std::memory_order_relaxed); }

int ZYNGetThreadCount() { return g_threadCount.load(std::memory_order_relaxed); }

int ZYNResolveThreadCount(int requested) { return requested <= 0 ? ZYNGetThreadCount() : Clamp(requested); }

int ZYNParallelFor(std::size_t count, std::size_t grain, int threads, ZYNRangeWork work) {
    if (count == 0) return 0;
    if (grain == 0) grain = 1;
    const std::size_t ranges = count / grain + (count % grain != 0 ? 1 : 0);
    const std::size_t wanted = std::min<std::size_t>(ranges, static_cast<std::size_t>(std::max(threads, 1)));
    if (wanted <= 1) {
        work(0, count);
        return 1;
    }

    std::atomic<std::size_t> next{0};
    auto drain = [&]() {
        for (;;) {
            const std::size_t range = next.fetch_add(1, std::memory_order_relaxed);
            if (range >= ranges) return;
            const std::size_t begin = range * grain;
            work(begin, std::min(count, begin + grain));
        }
    };

    std::vector<std::thread> helpers;
    try {
        helpers.reserve(wanted - 1);
        for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back(drain);
    } catch (const std::exception&) {
        // Out of memory or of threads: the ones started and the caller finish the work.
    }
    drain();
    for (std::thread& helper : helpers) helper.join();
    return static_cast<int>(helpers.size() + 1);
}
