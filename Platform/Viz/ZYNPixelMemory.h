#ifndef ZYN_PIXEL_MEMORY_H
#define ZYN_PIXEL_MEMORY_H

#include <cstddef>

#include "ZYNVizExport.h"

// Pixel buffers. Large buffers are aligned and advised for huge pages so that
// filling fresh memory costs few page faults; all of them are freed with
// free(), so an image can take one over with ZYNDeallocatePixels::TakeOver.
// Null when size is 0, exceeds ZYNMaxImageBytes, or memory is short.
ZYN_VIZ_API unsigned char* ZYNAllocatePixels(std::size_t size);
// The bytes all zero, from plain calloc (no alignment, no huge-page advice):
// pages nobody writes cost nothing. Null as for ZYNAllocatePixels.
ZYN_VIZ_API unsigned char* ZYNAllocateZeroedPixels(std::size_t size);
ZYN_VIZ_API void ZYNFreePixels(void* pixels);

// No image holds more pixel bytes than this.
inline constexpr std::size_t ZYNMaxImageBytes = 0x7FFFFFFFu;

#endif
