#include "TextureView.h"

#include "Formats.h"

namespace zyntex {

const char* KindName(TextureKind kind) {
    switch (kind) {
        case TextureKind::Simple: return "Simple";
        case TextureKind::MipMapped: return "MipMapped";
        case TextureKind::CubeMap: return "CubeMap";
        case TextureKind::CubeMapMipMapped: return "CubeMapMipMapped";
        case TextureKind::Volume: return "Volume";
        case TextureKind::VolumeMipMapped: return "VolumeMipMapped";
    }
    return "Simple";
}

bool IsCubeKind(TextureKind kind) { return kind == TextureKind::CubeMap || kind == TextureKind::CubeMapMipMapped; }
bool IsVolumeKind(TextureKind kind) { return kind == TextureKind::Volume || kind == TextureKind::VolumeMipMapped; }
bool IsMipMappedKind(TextureKind kind) {
    return kind == TextureKind::MipMapped || kind == TextureKind::CubeMapMipMapped ||
           kind == TextureKind::VolumeMipMapped;
}

std::vector<int> TextureView::Faces() const {
    std::vector<int> faces;
    for (const TextureElement& element : elements)
        if (element.face >= 0 && element.arrayIndex <= 0) faces.push_back(element.face);
    return faces;
}

unsigned int TextureView::SliceCount() const {
    return IsVolumeKind(kind) ? static_cast<unsigned int>(elements.size()) : 0;
}

namespace {

template <class Chain>
std::vector<ZYNPixelImage*> LevelsOf(const Chain* chain) {
    std::vector<ZYNPixelImage*> levels;
    if (!chain) return levels;
    const unsigned int count = chain->GetMipMapCount();
    for (unsigned int position = 1; position <= count; ++position)
        if (ZYNVizMipMapPixelImage* level = chain->GetMipMap(position)) levels.push_back(level);
    return levels;
}

}  // namespace

TextureView DescribeTexture(ZYNTexturePixelImage* texture) {
    TextureView view;
    if (!texture) return view;
    view.className = texture->IsA();
    texture->GetSize(view.width, view.height);
    view.format = texture->GetFormat();

    // Most derived class first: each mip-mapped class is also its base.
    if (texture->IsAKindOf(ZYNVizTextureArray::ClassName())) {
        auto* array = static_cast<ZYNVizTextureArray*>(texture);
        switch (array->GetElementKind()) {
            case ZYNTexturePixelImageType::MipMapped: view.kind = TextureKind::MipMapped; break;
            case ZYNTexturePixelImageType::CubeMap: view.kind = TextureKind::CubeMap; break;
            case ZYNTexturePixelImageType::CubeMapMipMapped: view.kind = TextureKind::CubeMapMipMapped; break;
            default: view.kind = TextureKind::Simple; break;
        }
        view.arraySize = array->GetElementCount();
        for (unsigned int position = 1; position <= view.arraySize; ++position) {
            TextureView element = DescribeTexture(array->GetElement(position));
            if (position == 1) view.levelCount = element.levelCount;
            for (TextureElement& picture : element.elements) {
                picture.arrayIndex = static_cast<int>(position - 1);
                view.elements.push_back(std::move(picture));
            }
        }
    } else if (texture->IsAKindOf(ZYNVizVolumeTextureWithMipMap::ClassName())) {
        auto* volume = static_cast<ZYNVizVolumeTextureWithMipMap*>(texture);
        view.kind = TextureKind::VolumeMipMapped;
        view.levelCount = volume->GetMipMapCount();
        for (unsigned int position = 1; position <= volume->GetSliceCount(); ++position) {
            TextureElement element;
            element.slice = static_cast<int>(position - 1);
            element.levels = LevelsOf(volume->GetSlice(position));
            view.elements.push_back(std::move(element));
        }
    } else if (texture->IsAKindOf(ZYNVizVolumeTexture::ClassName())) {
        auto* volume = static_cast<ZYNVizVolumeTexture*>(texture);
        view.kind = TextureKind::Volume;
        for (unsigned int position = 1; position <= volume->GetSliceCount(); ++position) {
            TextureElement element;
            element.slice = static_cast<int>(position - 1);
            if (ZYNVizSlicePixelImage* slice = volume->GetSlice(position)) element.levels.push_back(slice);
            view.elements.push_back(std::move(element));
        }
    } else if (texture->IsAKindOf(ZYNVizCubicEnvMapWithMipMap::ClassName())) {
        auto* cube = static_cast<ZYNVizCubicEnvMapWithMipMap*>(texture);
        view.kind = TextureKind::CubeMapMipMapped;
        view.levelCount = cube->GetMipMapCount();
        for (int face = 0; face < kFaceCount; ++face) {
            ZYNVizFaceWithMipMap* chain = cube->GetFace(static_cast<ZYNViz_CubeMap>(face));
            if (!chain) continue;
            TextureElement element;
            element.face = face;
            element.levels = LevelsOf(chain);
            view.elements.push_back(std::move(element));
        }
    } else if (texture->IsAKindOf(ZYNVizCubicEnvMap::ClassName())) {
        auto* cube = static_cast<ZYNVizCubicEnvMap*>(texture);
        view.kind = TextureKind::CubeMap;
        for (int face = 0; face < kFaceCount; ++face) {
            ZYNVizFacePixelImage* image = cube->GetFace(static_cast<ZYNViz_CubeMap>(face));
            if (!image) continue;
            TextureElement element;
            element.face = face;
            element.levels.push_back(image);
            view.elements.push_back(std::move(element));
        }
    } else if (texture->IsAKindOf(ZYNVizTextureWithMipMap::ClassName())) {
        auto* chain = static_cast<ZYNVizTextureWithMipMap*>(texture);
        view.kind = TextureKind::MipMapped;
        view.levelCount = chain->GetMipMapCount();
        TextureElement element;
        element.levels = LevelsOf(chain);
        view.elements.push_back(std::move(element));
    } else {
        view.kind = TextureKind::Simple;
        TextureElement element;
        element.levels.push_back(texture);
        view.elements.push_back(std::move(element));
    }
    return view;
}

}  // namespace zyntex
