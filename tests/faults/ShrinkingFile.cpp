#include "ShrinkingFile.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

#include "ZYNFile.h"

namespace {

using OpenFunction = int (*)(const ZYNUnicodeString&, const char*, unsigned int&);
using ReadFunction = int (*)(unsigned int, void*, std::size_t, std::size_t&);

// The platform's own functions, found after this binary's in the lookup
// order.
template <class Function>
Function Real(const char* symbol) {
    void* address = dlsym(RTLD_NEXT, symbol);
    if (address == nullptr) std::abort();
    return reinterpret_cast<Function>(address);
}

std::atomic<bool> g_armed{false};
std::atomic<long long> g_cut{0};
std::atomic<bool> g_short{false};
std::atomic<long long> g_cutReads{0};

// The size each open handle had when it was opened (handles are small).
constexpr unsigned int kHandles = 256;
long long g_sizeAtOpen[kHandles];

}  // namespace

namespace shrinking {

void Arm(long long cut, Cut how) {
    g_cut.store(cut);
    g_short.store(how == Cut::ShortReads);
    g_cutReads.store(0);
    g_armed.store(true);
}

void Disarm() { g_armed.store(false); }

long long CutReads() { return g_cutReads.load(); }

}  // namespace shrinking

int ZYNFOpen(const ZYNUnicodeString& path, const char* mode, unsigned int& handle) {
    static const OpenFunction real = Real<OpenFunction>("_Z8ZYNFOpenRK16ZYNUnicodeStringPKcRj");
    const int result = real(path, mode, handle);
    if (result >= 0 && handle < kHandles) g_sizeAtOpen[handle] = ZYNFRemaining(handle);
    return result;
}

int ZYNFRead(unsigned int handle, void* buffer, std::size_t size, std::size_t& done) {
    static const ReadFunction real = Real<ReadFunction>("_Z8ZYNFReadjPvmRm");
    if (!g_armed.load() || handle >= kHandles || g_sizeAtOpen[handle] < 0) return real(handle, buffer, size, done);
    const long long position = g_sizeAtOpen[handle] - ZYNFRemaining(handle);
    const long long cut = g_cut.load();
    if (position + static_cast<long long>(size) <= cut) return real(handle, buffer, size, done);
    g_cutReads.fetch_add(1);
    done = 0;
    if (!g_short.load()) return -1;
    // The bytes before the cut, then nothing: the file ended there.
    const long long before = cut - position;
    if (before <= 0) return 0;
    return real(handle, buffer, static_cast<std::size_t>(before), done);
}
