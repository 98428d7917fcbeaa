/*
 * Provides the memory that copies are timed against and reads the process's resident size from the
 * kernel. A buffer comes from either malloc or the huge-page allocator, and both kinds end in the
 * same free(). The size queries share one parser of /proc/self/status, so current and peak figures
 * come back in the same unit.
 */
#include "ZYNBenchMemory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ZYNBench {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// One "Name:   value kB" line of /proc/self/status.
long long ReadStatusField(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long long result = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        // The colon must follow directly, so a longer field name that merely starts with this one
        // does not match.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            long long kib = 0;
            if (std::sscanf(line + length + 1, "%lld", &kib) == 1) result = kib * 1024;
            break;
        }
    }
    std::fclose(status);
    return result;
}

}  // namespace

WarmBuffer::WarmBuffer(std::size_t size, bool hugePages)
    : m_data(hugePages ? AllocateHugePageBlock(size) : static_cast<unsigned char*>(std::malloc(size ? size : 1))),
      m_size(size) {
    if (!m_data) throw std::bad_alloc();
    std::memset(m_data, 0x5A, size);
}

WarmBuffer::~WarmBuffer() { std::free(m_data); }

unsigned char* AllocateHugePageBlock(std::size_t size) {
    // Rounds up to a multiple of 2 MiB: 3 MiB becomes 4 MiB. Size 0 stays 0, so the allocation
    // below asks for one whole huge page instead.
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* block = nullptr;
    if (::posix_memalign(&block, kHugePage, rounded ? rounded : kHugePage) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<unsigned char*>(block);
}

long long ResidentBytes() { return ReadStatusField("VmRSS"); }

long long PeakResidentBytes() { return ReadStatusField("VmHWM"); }

bool ResetPeakResident() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    bool ok = std::fputs("5", refs) >= 0;
    // fclose runs first so the file is closed even after a failed write. The text is buffered, so
    // a refusal by the kernel may only show up here.
    return std::fclose(refs) == 0 && ok;
}

}  // namespace ZYNBench
