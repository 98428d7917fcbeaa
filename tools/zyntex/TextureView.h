#ifndef ZYNTEX_TEXTURE_VIEW_H
#define ZYNTEX_TEXTURE_VIEW_H

#include <string>
#include <vector>

#include "ZYNVisTextureObjects.h"

namespace zyntex {

enum class TextureKind { Simple, MipMapped, CubeMap, CubeMapMipMapped, Volume, VolumeMipMapped };

const char* KindName(TextureKind kind);
bool IsCubeKind(TextureKind kind);
bool IsVolumeKind(TextureKind kind);
bool IsMipMappedKind(TextureKind kind);

// One face or slice (or the whole picture of a 2D texture) with its levels,
// level 0 first. Pointers are borrowed from the texture.
struct TextureElement {
    int face = -1;   // ZYNViz_CubeMap value for cube maps
    int slice = -1;  // position from 0 for volumes
    std::vector<ZYNPixelImage*> levels;
};

// A texture object seen as the pictures it holds, in DDS file order.
struct TextureView {
    TextureKind kind = TextureKind::Simple;
    std::string className;
    int width = 0;
    int height = 0;
    ZYNPixelImageFormat format = ZYNPixelImageFormat::Other;
    unsigned int levelCount = 1;  // of the whole texture (first element's chain)
    std::vector<TextureElement> elements;

    std::vector<int> Faces() const;
    unsigned int SliceCount() const;
};

TextureView DescribeTexture(ZYNTexturePixelImage* texture);

}  // namespace zyntex

#endif
