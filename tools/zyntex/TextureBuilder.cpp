#include "TextureBuilder.h"

#include <algorithm>

#include "Formats.h"
#include "TextureFiles.h"

namespace zyntex {

namespace {

int BytesPerPixel(ZYNPixelImageFormat format) {
    switch (format) {
        case ZYNPixelImageFormat::L: return 1;
        case ZYNPixelImageFormat::LA: return 2;
        case ZYNPixelImageFormat::RGB: return 3;
        case ZYNPixelImageFormat::RGBA: return 4;
        default: return 0;
    }
}

int Half(int size) { return size > 1 ? size / 2 : 1; }

using Level = Ref<ZYNVizMipMapPixelImage>;

// Level 0 copied from the picture, then each level reduced from the one
// before, all in the carrier format.
bool MakeChain(ZYNPixelImage* picture, std::vector<Level>& chain, std::string& error) {
    Level first(new ZYNVizMipMapPixelImage(*picture));
    if (!first || !first->GetPixelsToRead()) {
        error = "out of memory for the first mip level";
        return false;
    }
    int width = 0, height = 0;
    first->GetSize(width, height);
    const ZYNPixelImageFormat format = first->GetFormat();
    chain.push_back(std::move(first));
    while (width > 1 || height > 1) {
        width = Half(width);
        height = Half(height);
        Level next(new ZYNVizMipMapPixelImage(width, height, format));
        if (!next || !BoxReduce(*chain.back().Get(), nullptr, *next.Get())) {
            error = "out of memory for the mip levels";
            return false;
        }
        chain.push_back(std::move(next));
    }
    return true;
}

bool ConvertLevel(ZYNPixelImage* level, ZYNPixelImageFormat format, const ZYNBlockEncodeOptions& encoding,
                  std::string& error) {
    if (level->GetFormat() == format) return true;
    if (level->ChangeFormat(format, encoding) != 0 || level->GetFormat() != format) {
        error = std::string("cannot convert the pixels to ") + FormatName(format);
        return false;
    }
    return true;
}

// Converts each level of the chain and hands it to the texture or face that
// holds the chain; every level must be accepted.
template <class ChainHolder>
bool AddChain(ChainHolder* holder, std::vector<Level>& chain, const BuildRequest& request, const char* refusal,
              std::string& error) {
    for (Level& level : chain) {
        if (!ConvertLevel(level.Get(), request.format, request.encoding, error)) return false;
        holder->AddMipMap(level.Get());
    }
    if (holder->GetMipMapCount() != chain.size()) {
        error = refusal;
        return false;
    }
    return true;
}

bool BuildFlat(const BuildRequest& request, ZYNPixelImage* picture, int width, int height,
               Ref<ZYNTexturePixelImage>& texture, std::string& error) {
    if (!request.mipmaps) {
        Ref<ZYNTexturePixelImage> plain(new ZYNTexturePixelImage(*picture));
        if (!plain || !plain->GetPixelsToRead()) {
            error = "out of memory for the texture";
            return false;
        }
        if (!ConvertLevel(plain.Get(), request.format, request.encoding, error)) return false;
        texture = std::move(plain);
        return true;
    }
    std::vector<Level> chain;
    if (!MakeChain(picture, chain, error)) return false;
    Ref<ZYNVizTextureWithMipMap> result(new ZYNVizTextureWithMipMap(width, height, request.format));
    if (!result) {
        error = "out of memory for the texture";
        return false;
    }
    if (!AddChain(result.Get(), chain, request, "the texture refused a mip level", error)) return false;
    texture.Reset(result.Detach());
    return true;
}

bool BuildCube(const BuildRequest& request, const std::vector<ZYNPixelImage*>& pictures, int width, int height,
               Ref<ZYNTexturePixelImage>& texture, std::string& error) {
    if (!request.mipmaps) {
        Ref<ZYNVizCubicEnvMap> cube(new ZYNVizCubicEnvMap(width, height, request.format));
        if (!cube) {
            error = "out of memory for the cube map";
            return false;
        }
        for (int face = 0; face < kFaceCount; ++face) {
            Ref<ZYNVizFacePixelImage> image(new ZYNVizFacePixelImage(*pictures[face]));
            if (!image || !image->GetPixelsToRead()) {
                error = "out of memory for a cube face";
                return false;
            }
            image->SetOrientation(static_cast<ZYNViz_CubeMap>(face));
            if (!ConvertLevel(image.Get(), request.format, request.encoding, error)) return false;
            cube->AddFace(image.Get());
        }
        if (cube->GetFaceCount() != kFaceCount) {
            error = "the cube map refused a face";
            return false;
        }
        texture.Reset(cube.Detach());
        return true;
    }
    Ref<ZYNVizCubicEnvMapWithMipMap> cube(new ZYNVizCubicEnvMapWithMipMap(width, height, request.format));
    if (!cube) {
        error = "out of memory for the cube map";
        return false;
    }
    for (int face = 0; face < kFaceCount; ++face) {
        std::vector<Level> chain;
        if (!MakeChain(pictures[face], chain, error)) return false;
        Ref<ZYNVizFaceWithMipMap> image(
            new ZYNVizFaceWithMipMap(width, height, static_cast<ZYNViz_CubeMap>(face), request.format));
        if (!image) {
            error = "out of memory for a cube face";
            return false;
        }
        if (!AddChain(image.Get(), chain, request, "a cube face refused a mip level", error)) return false;
        cube->AddFace(image.Get());
    }
    if (cube->GetFaceCount() != kFaceCount) {
        error = "the cube map refused a face";
        return false;
    }
    texture.Reset(cube.Detach());
    return true;
}

bool BuildVolume(const BuildRequest& request, const std::vector<ZYNPixelImage*>& pictures, int width, int height,
                 Ref<ZYNTexturePixelImage>& texture, std::string& error) {
    const std::size_t depth = pictures.size();
    if (!request.mipmaps) {
        Ref<ZYNVizVolumeTexture> volume(new ZYNVizVolumeTexture(width, height, request.format));
        if (!volume) {
            error = "out of memory for the volume";
            return false;
        }
        for (ZYNPixelImage* picture : pictures) {
            Ref<ZYNVizSlicePixelImage> slice(new ZYNVizSlicePixelImage(*picture));
            if (!slice || !slice->GetPixelsToRead()) {
                error = "out of memory for a slice";
                return false;
            }
            if (!ConvertLevel(slice.Get(), request.format, request.encoding, error)) return false;
            volume->AddSlice(slice.Get());
        }
        if (volume->GetSliceCount() != depth) {
            error = "the volume refused a slice";
            return false;
        }
        texture.Reset(volume.Detach());
        return true;
    }
    // levels[k][j]: slice j of volume level k; level k holds max(1, depth >> k)
    // slices, each reduced from two slices of level k - 1.
    const unsigned int levelCount = FullChainLength(width, height, static_cast<int>(depth));
    std::vector<std::vector<Level>> levels(levelCount);
    for (ZYNPixelImage* picture : pictures) {
        Level first(new ZYNVizMipMapPixelImage(*picture));
        if (!first || !first->GetPixelsToRead()) {
            error = "out of memory for a slice";
            return false;
        }
        levels[0].push_back(std::move(first));
    }
    int levelWidth = width, levelHeight = height;
    for (unsigned int k = 1; k < levelCount; ++k) {
        levelWidth = Half(levelWidth);
        levelHeight = Half(levelHeight);
        const std::vector<Level>& above = levels[k - 1];
        const std::size_t count = std::max<std::size_t>(1, above.size() / 2);
        for (std::size_t j = 0; j < count; ++j) {
            const ZYNPixelImage* second = above.size() > 1 ? above[2 * j + 1].Get() : nullptr;
            Level next(new ZYNVizMipMapPixelImage(levelWidth, levelHeight, above[0]->GetFormat()));
            if (!next || !BoxReduce(*above[2 * j].Get(), second, *next.Get())) {
                error = "out of memory for the mip levels";
                return false;
            }
            levels[k].push_back(std::move(next));
        }
    }
    Ref<ZYNVizVolumeTextureWithMipMap> volume(new ZYNVizVolumeTextureWithMipMap(width, height, request.format));
    if (!volume) {
        error = "out of memory for the volume";
        return false;
    }
    for (std::size_t j = 0; j < depth; ++j) {
        Ref<ZYNVizSliceWithMipMap> slice(new ZYNVizSliceWithMipMap(width, height, request.format));
        if (!slice) {
            error = "out of memory for a slice";
            return false;
        }
        unsigned int held = 0;
        for (unsigned int k = 0; k < levelCount && j < levels[k].size(); ++k, ++held) {
            if (!ConvertLevel(levels[k][j].Get(), request.format, request.encoding, error)) return false;
            slice->AddMipMap(levels[k][j].Get());
        }
        if (slice->GetMipMapCount() != held) {
            error = "a slice refused a mip level";
            return false;
        }
        volume->AddSlice(slice.Get());
    }
    if (volume->GetSliceCount() != depth) {
        error = "the volume refused a slice";
        return false;
    }
    texture.Reset(volume.Detach());
    return true;
}

}  // namespace

unsigned int FullChainLength(int width, int height, int depth) {
    int largest = std::max({width, height, depth, 1});
    unsigned int length = 1;
    while (largest > 1) {
        largest /= 2;
        ++length;
    }
    return length;
}

bool BoxReduce(const ZYNPixelImage& source, const ZYNPixelImage* nextSlice, ZYNPixelImage& result) {
    const ZYNPixelImageFormat format = source.GetFormat();
    const int channels = BytesPerPixel(format);
    int width = 0, height = 0, resultWidth = 0, resultHeight = 0;
    source.GetSize(width, height);
    result.GetSize(resultWidth, resultHeight);
    if (channels == 0 || result.GetFormat() != format || resultWidth != Half(width) || resultHeight != Half(height))
        return false;
    const unsigned char* planes[2] = {source.GetPixelsToRead(), nullptr};
    int planeCount = 1;
    if (nextSlice) {
        int nextWidth = 0, nextHeight = 0;
        nextSlice->GetSize(nextWidth, nextHeight);
        if (nextSlice->GetFormat() != format || nextWidth != width || nextHeight != height) return false;
        planes[1] = nextSlice->GetPixelsToRead();
        planeCount = 2;
    }
    unsigned char* target = result.GetPixelsToModify();
    if (!planes[0] || (planeCount == 2 && !planes[1]) || !target) return false;

    // Memory rows run bottom first; picture row t (from the top) is memory
    // row height - 1 - t. Result row y covers picture rows 2y and 2y + 1.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const std::size_t resultRowBytes = static_cast<std::size_t>(resultWidth) * static_cast<std::size_t>(channels);
    for (int y = 0; y < resultHeight; ++y) {
        const int top = std::min(2 * y, height - 1);
        const int bottom = std::min(2 * y + 1, height - 1);
        const std::size_t rows[2] = {static_cast<std::size_t>(height - 1 - top),
                                     static_cast<std::size_t>(height - 1 - bottom)};
        unsigned char* out = target + static_cast<std::size_t>(resultHeight - 1 - y) * resultRowBytes;
        for (int x = 0; x < resultWidth; ++x) {
            const std::size_t columns[2] = {static_cast<std::size_t>(std::min(2 * x, width - 1)),
                                            static_cast<std::size_t>(std::min(2 * x + 1, width - 1))};
            for (int c = 0; c < channels; ++c) {
                unsigned int sum = 0;
                for (int p = 0; p < planeCount; ++p)
                    for (std::size_t row : rows)
                        for (std::size_t column : columns)
                            sum += planes[p][row * rowBytes + column * static_cast<std::size_t>(channels) +
                                             static_cast<std::size_t>(c)];
                const unsigned int samples = 4u * static_cast<unsigned int>(planeCount);
                out[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    static_cast<unsigned char>((sum + samples / 2) / samples);
            }
        }
    }
    return true;
}

bool BuildTexture(const BuildRequest& request, Ref<ZYNTexturePixelImage>& texture, std::string& error) {
    const std::size_t expected = request.shape == Shape::Cube ? kFaceCount : 0;
    if (request.pictures.empty() || (expected && request.pictures.size() != expected)) {
        error = request.shape == Shape::Cube ? "a cube map needs six pictures" : "no picture to build from";
        return false;
    }
    if (request.format == ZYNPixelImageFormat::BW || request.format == ZYNPixelImageFormat::Other) {
        error = std::string("a DDS file cannot hold ") + FormatName(request.format) + " pixels";
        return false;
    }
    int width = 0, height = 0;
    request.pictures[0]->GetSize(width, height);
    for (std::size_t i = 1; i < request.pictures.size(); ++i) {
        int w = 0, h = 0;
        request.pictures[i]->GetSize(w, h);
        if (w != width || h != height) {
            error = "the pictures differ in size: " + request.names[0] + " is " + std::to_string(width) + "x" +
                    std::to_string(height) + " but " + request.names[i] + " is " + std::to_string(w) + "x" +
                    std::to_string(h);
            return false;
        }
    }
    if (request.shape == Shape::Cube && width != height) {
        error = "cube faces must be square, but they are " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }

    // Every picture in the carrier of the target format; a picture already
    // in it is used as it is.
    const ZYNPixelImageFormat carrier = CarrierFormat(request.format);
    std::vector<Ref<ZYNPixelImage>> converted(request.pictures.size());
    std::vector<ZYNPixelImage*> pictures;
    for (std::size_t i = 0; i < request.pictures.size(); ++i) {
        ZYNPixelImage* picture = request.pictures[i];
        if (picture->GetFormat() != carrier) {
            if (!ConvertCopy(picture, carrier, converted[i], error)) {
                error = request.names[i] + ": " + error;
                return false;
            }
            picture = converted[i].Get();
        }
        pictures.push_back(picture);
    }
    switch (request.shape) {
        case Shape::Flat: return BuildFlat(request, pictures[0], width, height, texture, error);
        case Shape::Cube: return BuildCube(request, pictures, width, height, texture, error);
        case Shape::Volume: return BuildVolume(request, pictures, width, height, texture, error);
    }
    return false;
}

}  // namespace zyntex
