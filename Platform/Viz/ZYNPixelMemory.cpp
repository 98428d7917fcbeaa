#include "ZYNPixelMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Asks for huge pages over the whole 2 MiB pages inside [start, start+size).
void AdviseHugePages(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
    std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    std::uintptr_t end = begin + size;
    std::uintptr_t first = (begin + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
    std::uintptr_t last = end & ~(std::uintptr_t(kHugePage) - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

}  // namespace

unsigned char* ZYNAllocatePixels(std::size_t size) {
    if (size == 0 || size > ZYNMaxImageBytes) return nullptr;
    if (size >= kHugePage) {
        // Whole huge pages, so the advice covers exactly this block.
        std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
        void* block = nullptr;
        if (::posix_memalign(&block, kHugePage, rounded) == 0 && block) {
            AdviseHugePages(block, rounded);
            return static_cast<unsigned char*>(block);
        }
    }
    return static_cast<unsigned char*>(std::malloc(size));
}

unsigned char* ZYNAllocateZeroedPixels(std::size_t size) {
    if (size == 0 || size > ZYNMaxImageBytes) return nullptr;
    // Plain calloc: large blocks are fresh zero pages from the kernel, left
    // untouched, so the pages of a black image cost nothing until written
    // (huge-page advice would make the first write of each 2 MiB zero it all).
    return static_cast<unsigned char*>(std::calloc(1, size));
}

void ZYNFreePixels(void* pixels) { std::free(pixels); }
