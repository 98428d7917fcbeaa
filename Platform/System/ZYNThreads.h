#ifndef ZYN_THREADS_H
#define ZYN_THREADS_H

#include <cstddef>
#include <functional>

#include "ZYNSystemExport.h"

// How many threads whole-texture work may use. The libraries start no thread
// of their own: the setting is 1 until the application asks for more, and
// every split of work is made so that the result is byte-identical for any
// thread count.

// Largest count accepted; larger requests are clamped to it.
inline constexpr int ZYNMaxThreadCount = 256;

// Process-wide setting. 0 or less means one thread per hardware thread.
ZYN_SYSTEM_API void ZYNSetThreadCount(int count);
// The setting in force, at least 1.
ZYN_SYSTEM_API int ZYNGetThreadCount();
// A per-call request resolved against the setting: 0 or less takes the
// process-wide value, anything else is clamped to 1..ZYNMaxThreadCount.
ZYN_SYSTEM_API int ZYNResolveThreadCount(int requested);

// Runs work(begin, end) over [0, count) in ranges of at most grain items,
// on at most threads threads, the caller's thread among them. Ranges are
// handed out in order but may finish in any order, so work must treat each
// index on its own. With one thread, or one range, nothing is started.
// A thread that cannot be started leaves its share to the others. work must
// not throw. Answers the number of threads that ran.
ZYN_SYSTEM_API int ZYNParallelFor(std::size_t count, std::size_t grain, int threads,
                                  const std::function<void(std::size_t begin, std::size_t end)>& work);

#endif
