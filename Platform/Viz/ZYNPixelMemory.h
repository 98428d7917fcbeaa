#ifndef ZYN_PIXEL_MEMORY_H
#define ZYN_PIXEL_MEMORY_H

#include <cstddef>

#include "ZYNVizExport.h"

// Pixel buffers. Large buffers are aligned and advised for huge pages so that
// filling fresh memory costs few page faults. Outside a ZYNPixelBlockScope
// they come from the C heap and free() releases them; ZYNFreePixels releases
// every buffer these functions return, so an image can take one over with
// ZYNDeallocatePixels::TakeOver.
// Null when size is 0, exceeds ZYNMaxImageBytes, or memory is short.
ZYN_VIZ_API unsigned char* ZYNAllocatePixels(std::size_t size);
// The bytes all zero: plain calloc (no alignment, no huge-page advice, pages
// nobody writes cost nothing), or fresh zero pages of the open block.
ZYN_VIZ_API unsigned char* ZYNAllocateZeroedPixels(std::size_t size);
// Releases a buffer of the two functions above, or one of malloc or calloc.
ZYN_VIZ_API void ZYNFreePixels(void* pixels);

// No image holds more pixel bytes than this.
inline constexpr std::size_t ZYNMaxImageBytes = 0x7FFFFFFFu;

// The surfaces of one texture from one block. While a scope is open on a
// thread, the pixel buffers that thread allocates are carved one after the
// other from one mapping advised for huge pages, sized from expectedBytes
// (what the texture's surfaces will take): a fresh process then pays one page
// fault per 2 MiB over the whole texture instead of one per 4 KiB for every
// surface below glibc's mmap threshold, and no surface sits in glibc's heap.
// A buffer that does not fit falls back to the C heap.
//
// Every carved buffer stays independently releasable through ZYNFreePixels
// (free() must not be given one). Releasing one gives its whole 4 KiB pages
// back to the system at once; what is left of the mapping (the partial pages
// at the buffer's ends) goes when the last buffer carved from it is released.
// So keeping one level of a released texture keeps that level's pages and at
// most 4 KiB more on either side of it.
//
// Scopes nest (the inner one carves until it closes); closing a scope gives
// back the part of the mapping nothing was carved from.
class ZYN_VIZ_API ZYNPixelBlockScope {
public:
    explicit ZYNPixelBlockScope(std::size_t expectedBytes);
    ~ZYNPixelBlockScope();
    ZYNPixelBlockScope(const ZYNPixelBlockScope&) = delete;
    ZYNPixelBlockScope& operator=(const ZYNPixelBlockScope&) = delete;

    // The block buffers of this thread are carved from now, or null when
    // there is none (memory short, or expectedBytes too small to be worth it).
    struct Block;
    Block* GetBlock() const { return m_block; }

private:
    Block* m_block;
    ZYNPixelBlockScope* m_outer;
};

#endif
