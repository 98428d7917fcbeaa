#ifndef ZYN_BLOCK_CODEC_H
#define ZYN_BLOCK_CODEC_H

#include <cstddef>
#include <cstdint>

#include "ZYNVizTypes.h"

// DXT1, DXT1A, DXT3 and DXT5 blocks. Internal to the pixel-image library.
//
// Block rows in DDS order hold the picture top first, padding rows (when the
// height is not a multiple of 4) at the end of the last block row. Library
// order is that whole padded grid turned upside down: block rows and the rows
// inside each block reversed, so the padding rows come first. Turning one
// order into the other is therefore exact for every height.
namespace ZYNBlocks {

// 8 for DXT1 and DXT1A, 16 for DXT3 and DXT5, 0 otherwise.
int BlockBytes(ZYNPixelImageFormat format);
// Bytes of all the blocks of a width x height picture (unchecked sizes).
std::size_t ImageBytes(int width, int height, ZYNPixelImageFormat format);

// Decodes every block into channels (3 or 4) bytes a pixel, rows packed and
// bottom row first. The colours are bit for bit those of the reference DXT
// decoder, including the transparent black of 3-colour DXT1 blocks.
void Decode(const std::uint8_t* blocks, ZYNPixelImageFormat format, int width, int height,
            ZYNLineProgression progression, std::uint8_t* pixels, int channels);

// Encoding is in ZYNBlockEncoder.h.

// Turns the padded block grid upside down in place (DDS order <-> Library order).
void FlipGrid(std::uint8_t* blocks, ZYNPixelImageFormat format, int width, int height);

}  // namespace ZYNBlocks

#endif
