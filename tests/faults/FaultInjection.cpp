#include "FaultInjection.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <atomic>

// The real allocator: the sanitizer's own entry points under AddressSanitizer
// (so that it still tracks every block and LeakSanitizer sees leaks), glibc's
// otherwise. free is not replaced: every block comes from the real allocator.
extern "C" {
#if defined(__SANITIZE_ADDRESS__)
void* __interceptor_malloc(std::size_t size);
void* __interceptor_calloc(std::size_t count, std::size_t size);
void* __interceptor_realloc(void* block, std::size_t size);
int __interceptor_posix_memalign(void** block, std::size_t alignment, std::size_t size);
#else
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
#endif
}

namespace {

void* RealMalloc(std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return __interceptor_malloc(size);
#else
    return __libc_malloc(size);
#endif
}
void* RealCalloc(std::size_t count, std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return __interceptor_calloc(count, size);
#else
    return __libc_calloc(count, size);
#endif
}
void* RealRealloc(void* block, std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return __interceptor_realloc(block, size);
#else
    return __libc_realloc(block, size);
#endif
}
int RealPosixMemalign(void** block, std::size_t alignment, std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return __interceptor_posix_memalign(block, alignment, size);
#else
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : ENOMEM;
#endif
}

constexpr long long kMaxSites = 1 << 20;
const void* g_sites[kMaxSites];

std::atomic<bool> g_armed{false};
std::atomic<bool> g_recording{false};
std::atomic<long long> g_count{0};
std::atomic<long long> g_failAt{0};
std::atomic<bool> g_injected{false};

// Counts one allocation from `site`; true when it is the one to fail.
bool ShouldFail(const void* site) {
    if (!g_armed.load(std::memory_order_relaxed)) return false;
    const long long number = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_recording.load(std::memory_order_relaxed) && number <= kMaxSites) g_sites[number - 1] = site;
    if (number != g_failAt.load(std::memory_order_relaxed)) return false;
    g_injected.store(true, std::memory_order_relaxed);
    return true;
}

void* CountedNew(std::size_t size, const void* site) noexcept {
    if (ShouldFail(site)) return nullptr;
    return RealMalloc(size == 0 ? 1 : size);
}

}  // namespace

namespace faults {

void Arm(long long failAt, bool recordSites) {
    g_count.store(0);
    g_failAt.store(failAt);
    g_injected.store(false);
    g_recording.store(recordSites);
    if (recordSites)
        for (const void*& site : g_sites) site = nullptr;
    g_armed.store(true);
}

long long Disarm() {
    g_armed.store(false);
    g_recording.store(false);
    return g_count.load();
}

bool FailureInjected() { return g_injected.load(); }

const void* SiteOf(long long k) { return k >= 1 && k <= kMaxSites ? g_sites[k - 1] : nullptr; }

}  // namespace faults

extern "C" {

void* malloc(std::size_t size) {
    if (ShouldFail(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return RealMalloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    if (ShouldFail(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return RealCalloc(count, size);
}

// A realloc to size 0 frees; only calls that allocate can fail.
void* realloc(void* block, std::size_t size) {
    if (size != 0 && ShouldFail(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    return RealRealloc(block, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    if (ShouldFail(__builtin_return_address(0))) return ENOMEM;
    return RealPosixMemalign(block, alignment, size);
}

}  // extern "C"

// GCC takes the malloc/free pairs below for a mismatch with new/delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Every form, so that each pairs malloc with free.
void* operator new(std::size_t size) {
    if (void* block = CountedNew(size, __builtin_return_address(0))) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = CountedNew(size, __builtin_return_address(0))) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedNew(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedNew(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
