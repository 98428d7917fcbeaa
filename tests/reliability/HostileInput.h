#ifndef HOSTILE_INPUT_H
#define HOSTILE_INPUT_H

// What every hostile input must respect besides not crashing: the process
// stays small and each load ends soon. The peak RSS is the kernel's figure
// for the whole process, so a single load that touched gigabytes shows up
// whatever the test did before.

#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace hostile {

// No input under 64 KiB may take the process past this, whatever sizes it
// declares; the suite itself needs a small part of it, shadow included.
inline constexpr std::size_t kPeakRSSLimitBytes = std::size_t{2} << 30;
// A hang shows as minutes; a sanitizer build on a busy machine as seconds.
inline constexpr double kSecondsPerLoadLimit = 5.0;

inline std::size_t PeakRSSBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

class Stopwatch {
public:
    Stopwatch() : m_start(std::chrono::steady_clock::now()) {}
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace hostile

#endif
