#ifndef ZYN_PNG_CODEC_H
#define ZYN_PNG_CODEC_H

#include <cstddef>
#include <cstdint>

#include "ZYNVizTypes.h"

// PNG streams through libspng. Internal to the pixel-image library.
namespace ZYNPNG {

// A decoded picture: pixels bottom row first, allocated by ZYNAllocatePixels.
struct Decoded {
    std::uint8_t* pixels;
    int width;
    int height;
    ZYNPixelImageFormat format;
};

// Fills picture and answers true, or answers false with nothing allocated.
bool Decode(const std::uint8_t* bytes, std::size_t size, Decoded& picture);

// Writes L, LA, RGB or RGBA pixels (bottom row first) as a PNG file.
bool WriteFile(const char* path, const std::uint8_t* pixels, int width, int height, ZYNPixelImageFormat format);

}  // namespace ZYNPNG

#endif
