#ifndef ZYNTEX_TEXTURE_BUILDER_H
#define ZYNTEX_TEXTURE_BUILDER_H

#include <string>
#include <vector>

#include "Ref.h"
#include "ZYNVisTextureObjects.h"

namespace zyntex {

enum class Shape { Flat, Cube, Volume };

// What to assemble: the pictures of a 2D texture (one), a cube map (six, in
// +X -X +Y -Y +Z -Z order) or a volume (one a slice), all of one size.
struct BuildRequest {
    Shape shape = Shape::Flat;
    std::vector<ZYNPixelImage*> pictures;  // borrowed
    std::vector<std::string> names;        // for messages, one a picture
    ZYNPixelImageFormat format = ZYNPixelImageFormat::RGBA;
    bool mipmaps = false;
    // The block encoder's quality and threads for every level.
    ZYNBlockEncodeOptions encoding;
};

// Builds the texture object: pictures are converted to an uncompressed
// carrier format, mip levels are made from it by a box filter (2x2 pixels,
// and 2 slices for volumes), and every level is then converted to the
// requested format. Without mip-maps a flat picture gives a plain texture.
bool BuildTexture(const BuildRequest& request, Ref<ZYNTexturePixelImage>& texture, std::string& error);

// Number of levels of a full chain down to 1 x 1 (x 1).
unsigned int FullChainLength(int width, int height, int depth);

// The level after source (and, for volumes, the slice after it, or null):
// each pixel the rounded mean of the 2x2 (x2) pixels it covers, taken from
// the top-left, as DDS chains are laid out. Both sources and the result
// are in the same uncompressed format; the result is max(1, w/2) x max(1, h/2).
bool BoxReduce(const ZYNPixelImage& source, const ZYNPixelImage* nextSlice, ZYNPixelImage& result);

}  // namespace zyntex

#endif
