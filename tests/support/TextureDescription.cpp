#include "TextureDescription.h"

#include <cstdint>
#include <cstdio>

#include "ZYNVisTextureObjects.h"

namespace texdesc {

namespace {

// FNV-1a over the pixel bytes: enough to tell two buffers apart in a test.
std::uint64_t Checksum(const unsigned char* bytes, std::size_t size) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

struct Totals {
    unsigned images = 0;
    std::size_t pixelBytes = 0;
};

void DescribeOne(const ZYNPixelImage* image, std::string& out, Totals& totals);

template <typename Composite>
void DescribeLevels(const Composite* composite, std::string& out, Totals& totals) {
    const unsigned levels = composite->GetMipMapCount();
    out += " levels=" + std::to_string(levels) + " {";
    for (unsigned i = 1; i <= levels; ++i) DescribeOne(composite->GetMipMap(i), out, totals);
    out += "}";
}

void DescribeOne(const ZYNPixelImage* image, std::string& out, Totals& totals) {
    if (image == nullptr) {
        out += "(null)";
        return;
    }
    ++totals.images;
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    char line[200];
    std::snprintf(line, sizeof line, "[%s %dx%d f%d lp%d", image->IsA(), width, height,
                  static_cast<int>(image->GetFormat()), static_cast<int>(image->GetDXTnLineProgression()));
    out += line;
    if (image->IsAKindOf(ZYNTexturePixelImage::ClassName())) {
        out += " t" + std::to_string(static_cast<int>(
                          static_cast<const ZYNTexturePixelImage*>(image)->GetTextureType()));
    }
    if (const unsigned char* pixels = image->GetPixelsToRead()) {
        const std::size_t size = image->GetPixelBufferSize();
        totals.pixelBytes += size;
        std::snprintf(line, sizeof line, " px%zu:%016llx", size,
                      static_cast<unsigned long long>(Checksum(pixels, size)));
        out += line;
    }

    // Kind tests from the most derived class down, as the library's own are.
    if (image->IsAKindOf(ZYNVizTextureArray::ClassName())) {
        const auto* array = static_cast<const ZYNVizTextureArray*>(image);
        const unsigned elements = array->GetElementCount();
        out += " elements=" + std::to_string(elements) + " of t" +
               std::to_string(static_cast<int>(array->GetElementKind())) + " {";
        for (unsigned i = 1; i <= elements; ++i) DescribeOne(array->GetElement(i), out, totals);
        out += "}";
    } else if (image->IsAKindOf(ZYNVizVolumeTextureWithMipMap::ClassName())) {
        const auto* volume = static_cast<const ZYNVizVolumeTextureWithMipMap*>(image);
        const unsigned slices = volume->GetSliceCount();
        out += " slices=" + std::to_string(slices) + " {";
        for (unsigned i = 1; i <= slices; ++i) DescribeOne(volume->GetSlice(i), out, totals);
        out += "}";
    } else if (image->IsAKindOf(ZYNVizVolumeTexture::ClassName())) {
        const auto* volume = static_cast<const ZYNVizVolumeTexture*>(image);
        const unsigned slices = volume->GetSliceCount();
        out += " slices=" + std::to_string(slices) + " {";
        for (unsigned i = 1; i <= slices; ++i) DescribeOne(volume->GetSlice(i), out, totals);
        out += "}";
    } else if (image->IsAKindOf(ZYNVizCubicEnvMapWithMipMap::ClassName())) {
        const auto* cube = static_cast<const ZYNVizCubicEnvMapWithMipMap*>(image);
        out += " faces=" + std::to_string(cube->GetFaceCount()) + " {";
        for (int o = 0; o < 6; ++o) DescribeOne(cube->GetFace(static_cast<ZYNViz_CubeMap>(o)), out, totals);
        out += "}";
    } else if (image->IsAKindOf(ZYNVizCubicEnvMap::ClassName())) {
        const auto* cube = static_cast<const ZYNVizCubicEnvMap*>(image);
        out += " faces=" + std::to_string(cube->GetFaceCount()) + " {";
        for (int o = 0; o < 6; ++o) DescribeOne(cube->GetFace(static_cast<ZYNViz_CubeMap>(o)), out, totals);
        out += "}";
    } else if (image->IsAKindOf(ZYNVizTextureWithMipMap::ClassName())) {
        DescribeLevels(static_cast<const ZYNVizTextureWithMipMap*>(image), out, totals);
    } else if (image->IsAKindOf(ZYNVizFaceWithMipMap::ClassName())) {
        const auto* face = static_cast<const ZYNVizFaceWithMipMap*>(image);
        out += " o" + std::to_string(static_cast<int>(face->GetOrientation()));
        DescribeLevels(face, out, totals);
    } else if (image->IsAKindOf(ZYNVizFacePixelImage::ClassName())) {
        out += " o" + std::to_string(static_cast<int>(static_cast<const ZYNVizFacePixelImage*>(image)->GetOrientation()));
    } else if (image->IsAKindOf(ZYNVizSliceWithMipMap::ClassName())) {
        DescribeLevels(static_cast<const ZYNVizSliceWithMipMap*>(image), out, totals);
    }
    out += "]";
}

}  // namespace

std::string DescribeTexture(const ZYNPixelImage* image) {
    std::string out;
    Totals totals;
    DescribeOne(image, out, totals);
    return out;
}

unsigned CountImages(const ZYNPixelImage* image) {
    std::string out;
    Totals totals;
    DescribeOne(image, out, totals);
    return totals.images;
}

std::size_t TotalPixelBytes(const ZYNPixelImage* image) {
    std::string out;
    Totals totals;
    DescribeOne(image, out, totals);
    return totals.pixelBytes;
}

}  // namespace texdesc
