#ifndef ZYN_PIXEL_CONVERSION_H
#define ZYN_PIXEL_CONVERSION_H

#include <cstddef>
#include <cstdint>

#include "ZYNVizTypes.h"

// Conversions between the uncompressed formats. Internal to the pixel-image
// library; every function works on packed rows and trusts its caller for sizes.
namespace ZYNPixels {

// 1 to 4 for L, LA, RGB, RGBA; 0 for every other value.
int Channels(ZYNPixelImageFormat format);
bool IsBlockFormat(ZYNPixelImageFormat format);
// L, LA, RGB, RGBA or BW.
bool IsPlainFormat(ZYNPixelImageFormat format);
// Bytes of one packed row; 0 for block formats and Other.
std::size_t RowBytes(int width, ZYNPixelImageFormat format);

// Rec. 601 luminance, rounded to the nearest integer.
inline std::uint8_t Luminance(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Converts rows of width pixels between two plain formats in one pass. With
// flip, source row i lands in destination row rows-1-i. Source and
// destination must not overlap.
void ConvertRows(const std::uint8_t* source, ZYNPixelImageFormat sourceFormat, std::uint8_t* destination,
                 ZYNPixelImageFormat destinationFormat, int width, int rows, bool flip);

// Reverses the order of rows of rowBytes bytes in place.
void FlipRows(std::uint8_t* pixels, std::size_t rowBytes, int rows);

}  // namespace ZYNPixels

#endif
