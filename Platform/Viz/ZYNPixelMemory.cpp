#include "ZYNPixelMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZYN_PIXEL_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYN_PIXEL_MEMORY_ASAN 1
#endif
#endif
#ifdef ZYN_PIXEL_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;
// Before every carved buffer: its size. A whole cache line, so that buffers
// stay 64-byte aligned; under AddressSanitizer it is poisoned and parts
// neighbouring buffers like a heap's red zone.
constexpr std::size_t kHeader = 64;
// Below a huge page a texture gains nothing from a block of its own.
constexpr std::size_t kMinBlockBytes = kHugePage;
// What the block maps beyond the expected bytes: converted surfaces may be
// larger than the file's (16-bit pixels become 24), and every buffer has its
// header. Only what is written costs memory; the rest is unmapped when the
// scope closes.
constexpr std::size_t kBlockSlack = 4;
constexpr std::size_t kMaxBlockBytes = std::size_t(64) << 30;

std::uintptr_t AlignUp(std::uintptr_t value, std::size_t alignment) {
    return (value + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
}
std::uintptr_t AlignDown(std::uintptr_t value, std::size_t alignment) {
    return value & ~(std::uintptr_t(alignment) - 1);
}

// Asks for huge pages over the whole 2 MiB pages inside [start, start+size).
void AdviseHugePages(void* start, std::size_t size) {
#ifdef MADV_HUGEPAGE
    std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    std::uintptr_t first = AlignUp(begin, kHugePage);
    std::uintptr_t last = AlignDown(begin + size, kHugePage);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

void PoisonHeader(unsigned char* header) {
#ifdef ZYN_PIXEL_MEMORY_ASAN
    ASAN_POISON_MEMORY_REGION(header, kHeader);
#else
    (void)header;
#endif
}

std::size_t ReadHeader(const unsigned char* pixels) {
    const unsigned char* header = pixels - kHeader;
#ifdef ZYN_PIXEL_MEMORY_ASAN
    ASAN_UNPOISON_MEMORY_REGION(header, sizeof(std::size_t));
#endif
    const std::size_t size = *reinterpret_cast<const std::size_t*>(header);
#ifdef ZYN_PIXEL_MEMORY_ASAN
    ASAN_POISON_MEMORY_REGION(header, sizeof(std::size_t));
#endif
    return size;
}

}  // namespace

// One mapping carved into the buffers of one texture. The carving thread
// alone moves `used`; the range [base, end) and the list of blocks change
// only under the registry's lock, so that a buffer freed on another thread
// is found, and a C-heap buffer that later lands where a trimmed block was is
// never mistaken for a carved one.
struct ZYNPixelBlockScope::Block {
    unsigned char* base = nullptr;
    std::size_t mapped = 0;  // bytes mapped from base
    std::size_t used = 0;    // bytes carved from base, headers included
    std::uintptr_t end = 0;  // base + mapped, read under the registry's lock
    // Carved buffers not yet released, plus one while the scope is open.
    std::atomic<std::size_t> holders{1};
};

namespace {

using Block = ZYNPixelBlockScope::Block;

// The open blocks. Nearly always empty or one block, so a list is enough;
// liveBlocks lets a release skip the lock when there is none.
struct Registry {
    std::mutex lock;
    std::vector<Block*> blocks;
    std::atomic<std::size_t> liveBlocks{0};
};

Registry& Blocks() {
    static Registry* registry = new Registry;  // never destroyed: images may outlive static destructors
    return *registry;
}

thread_local ZYNPixelBlockScope* t_scope = nullptr;

Block* MapBlock(std::size_t expectedBytes) {
    if (expectedBytes < kMinBlockBytes || expectedBytes > kMaxBlockBytes / kBlockSlack) return nullptr;
    const std::size_t size = AlignUp(expectedBytes * kBlockSlack, kHugePage);
    // One huge page more, to place the block on a huge-page boundary.
    void* mapping = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t base = AlignUp(start, kHugePage);
    if (base > start) ::munmap(mapping, base - start);
    if (start + kHugePage > base) ::munmap(reinterpret_cast<void*>(base + size), start + kHugePage - base);
    Block* block = new (std::nothrow) Block;
    if (!block) {
        ::munmap(reinterpret_cast<void*>(base), size);
        return nullptr;
    }
    block->base = reinterpret_cast<unsigned char*>(base);
    block->mapped = size;
    block->end = base + size;
    AdviseHugePages(block->base, size);
    Registry& registry = Blocks();
    try {
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.blocks.push_back(block);
    } catch (...) {
        ::munmap(block->base, size);
        delete block;
        return nullptr;
    }
    registry.liveBlocks.fetch_add(1, std::memory_order_release);
    return block;
}

void UnmapBlock(Block* block) {
    Registry& registry = Blocks();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.blocks.erase(std::find(registry.blocks.begin(), registry.blocks.end(), block));
        registry.liveBlocks.fetch_sub(1, std::memory_order_release);
    }
    if (block->mapped) ::munmap(block->base, block->mapped);
    delete block;
}

void DropHolder(Block* block) {
    if (block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) UnmapBlock(block);
}

// The next buffer of the block, or null when it does not fit.
unsigned char* Carve(Block* block, std::size_t size) {
    const std::size_t offset = AlignUp(block->used, kHeader) + kHeader;
    if (offset > block->mapped || size > block->mapped - offset) return nullptr;
    unsigned char* pixels = block->base + offset;
    *reinterpret_cast<std::size_t*>(pixels - kHeader) = size;
    PoisonHeader(pixels - kHeader);
    block->used = offset + size;
    block->holders.fetch_add(1, std::memory_order_relaxed);
    return pixels;
}

// The block a buffer was carved from, or null for a C-heap buffer.
Block* FindBlock(const void* pixels) {
    Registry& registry = Blocks();
    if (registry.liveBlocks.load(std::memory_order_acquire) == 0) return nullptr;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pixels);
    std::lock_guard<std::mutex> guard(registry.lock);
    for (Block* block : registry.blocks)
        if (address >= reinterpret_cast<std::uintptr_t>(block->base) && address < block->end) return block;
    return nullptr;
}

unsigned char* CarveFromOpenBlock(std::size_t size) {
    if (!t_scope || !t_scope->GetBlock()) return nullptr;
    return Carve(t_scope->GetBlock(), size);
}

}  // namespace

ZYNPixelBlockScope::ZYNPixelBlockScope(std::size_t expectedBytes)
    : m_block(MapBlock(expectedBytes)), m_outer(t_scope) {
    t_scope = this;
}

ZYNPixelBlockScope::~ZYNPixelBlockScope() {
    t_scope = m_outer;
    if (!m_block) return;
    // Nothing more is carved: the pages past the last buffer go back now.
    const std::size_t keep = AlignUp(m_block->used, kPage);
    if (keep < m_block->mapped) {
        {
            std::lock_guard<std::mutex> guard(Blocks().lock);
            m_block->end = reinterpret_cast<std::uintptr_t>(m_block->base) + keep;
        }
        ::munmap(m_block->base + keep, m_block->mapped - keep);
        m_block->mapped = keep;
    }
    DropHolder(m_block);
}

unsigned char* ZYNAllocatePixels(std::size_t size) {
    if (size == 0 || size > ZYNMaxImageBytes) return nullptr;
    if (unsigned char* carved = CarveFromOpenBlock(size)) return carved;
    if (size >= kHugePage) {
        // Whole huge pages, so the advice covers exactly this block.
        std::size_t rounded = AlignUp(size, kHugePage);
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
    // A block is carved from fresh pages only, which the system hands out zeroed.
    if (unsigned char* carved = CarveFromOpenBlock(size)) return carved;
    // Plain calloc: large blocks are fresh zero pages from the kernel, left
    // untouched, so the pages of a black image cost nothing until written
    // (huge-page advice would make the first write of each 2 MiB zero it all).
    return static_cast<unsigned char*>(std::calloc(1, size));
}

void ZYNFreePixels(void* pixels) {
    if (!pixels) return;
    Block* block = FindBlock(pixels);
    if (!block) {
        std::free(pixels);
        return;
    }
    // The buffer's whole pages go back at once; the block stays mapped (and
    // this buffer's pages with it) until its last buffer is released.
    unsigned char* bytes = static_cast<unsigned char*>(pixels);
    const std::uintptr_t begin = AlignUp(reinterpret_cast<std::uintptr_t>(bytes), kPage);
    const std::uintptr_t end = AlignDown(reinterpret_cast<std::uintptr_t>(bytes) + ReadHeader(bytes), kPage);
    if (end > begin && block->holders.load(std::memory_order_acquire) > 1)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    DropHolder(block);
}
