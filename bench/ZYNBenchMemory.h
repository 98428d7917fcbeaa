#ifndef ZYN_BENCH_MEMORY_H
#define ZYN_BENCH_MEMORY_H

// Memory the reference measurements copy into, and the process's resident
// size for the peak-memory figure.

#include <cstddef>

namespace ZYNBench {

// A block whose pages are all touched once, so that copying into it costs
// no page fault: the floor for moving bytes.
class WarmBuffer {
public:
    // With hugePages the block is aligned and advised for transparent huge
    // pages: the kernel copies file data into such a block about three times
    // as fast as into 4 KiB pages, so that is the floor for a read.
    explicit WarmBuffer(std::size_t size, bool hugePages = false);
    ~WarmBuffer();
    WarmBuffer(const WarmBuffer&) = delete;
    WarmBuffer& operator=(const WarmBuffer&) = delete;

    unsigned char* Data() { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    unsigned char* m_data;
    std::size_t m_size;
};

// A fresh block aligned on 2 MiB and advised for transparent huge pages,
// rounded up to whole huge pages; null when memory is short. Free with free().
unsigned char* AllocateHugePageBlock(std::size_t size);

// Resident set and its high-water mark, in bytes; -1 when unknown.
long long ResidentBytes();
long long PeakResidentBytes();
// Starts the high-water mark again from the current resident size; false
// when the kernel does not allow it.
bool ResetPeakResident();

}  // namespace ZYNBench

#endif
