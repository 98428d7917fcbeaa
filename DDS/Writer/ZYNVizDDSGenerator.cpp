#include "ZYNVizDDSGenerator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ZYNFile.h"
#include "ZYNPixelImage.h"
#include "ZYNTexturePixelImage.h"
#include "ZYNUnicodeString.h"
#include "ZYNVizCubicEnvMap.h"
#include "ZYNVizCubicEnvMapWithMipMap.h"
#include "ZYNVizDDSLayout.h"
#include "ZYNVizDDSReleaseGuard.h"
#include "ZYNVizFacePixelImage.h"
#include "ZYNVizFaceWithMipMap.h"
#include "ZYNVizIdentity.h"
#include "ZYNVizMipMapPixelImage.h"
#include "ZYNVizSlicePixelImage.h"
#include "ZYNVizSliceWithMipMap.h"
#include "ZYNVizTextureWithMipMap.h"
#include "ZYNVizVolumeTexture.h"
#include "ZYNVizVolumeTextureWithMipMap.h"

ZYN_VIZ_IDENTITY(ZYNVizDDSGenerator, ZYNBaseUnknown)

namespace {

// How each pixel format is described in the header. Block formats have a
// block size and no bytes per pixel; BW is described as L and refused when
// its surfaces are written.
struct FormatDescription {
    ZYNPixelImageFormat format;
    std::uint32_t bytesPerPixel;
    std::uint32_t blockBytes;
    std::uint32_t pixelFormatFlags;
    std::uint32_t fourCC;
    std::uint32_t bitCount;
    std::uint32_t redMask;
    std::uint32_t greenMask;
    std::uint32_t blueMask;
    std::uint32_t alphaMask;
};

constexpr FormatDescription FormatDescriptions[] = {
    {ZYNPixelImageFormat::L, 1, 0, DDPF_LUMINANCE, 0, 8, 0xFFu, 0, 0, 0},
    {ZYNPixelImageFormat::LA, 2, 0, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0, 16, 0xFFu, 0, 0, 0xFF00u},
    {ZYNPixelImageFormat::RGB, 3, 0, DDPF_RGB, 0, 24, 0xFF0000u, 0xFF00u, 0xFFu, 0},
    {ZYNPixelImageFormat::RGBA, 4, 0, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000u, 0xFF00u, 0xFFu,
     0xFF000000u},
    {ZYNPixelImageFormat::BW, 1, 0, DDPF_LUMINANCE, 0, 8, 0xFFu, 0, 0, 0},
    {ZYNPixelImageFormat::DXT1, 0, DDS_BLOCK_BYTES_DXT1, DDPF_FOURCC, DDS_FOURCC_DXT1, 0, 0, 0, 0, 0},
    {ZYNPixelImageFormat::DXT1A, 0, DDS_BLOCK_BYTES_DXT1, DDPF_FOURCC | DDPF_ALPHAPIXELS, DDS_FOURCC_DXT1, 0,
     0, 0, 0, 0},
    {ZYNPixelImageFormat::DXT3, 0, DDS_BLOCK_BYTES_DXT3_DXT5, DDPF_FOURCC | DDPF_ALPHAPIXELS, DDS_FOURCC_DXT3,
     0, 0, 0, 0, 0},
    {ZYNPixelImageFormat::DXT5, 0, DDS_BLOCK_BYTES_DXT3_DXT5, DDPF_FOURCC | DDPF_ALPHAPIXELS, DDS_FOURCC_DXT5,
     0, 0, 0, 0, 0},
};

// Null for Other and for values outside the enumeration.
const FormatDescription* DescribeFormat(ZYNPixelImageFormat format) {
    for (const FormatDescription& description : FormatDescriptions)
        if (description.format == format) return &description;
    return nullptr;
}

bool IsBlockFormat(const FormatDescription& description) {
    return description.blockBytes != 0;
}

// ((w + 3) >> 2) x ((h + 3) >> 2) x block bytes, modulo 2^32 as the header
// stores it.
std::uint32_t BlockSurfaceSize(std::uint32_t width, std::uint32_t height, std::uint32_t blockBytes) {
    return ((width + 3) >> 2) * ((height + 3) >> 2) * blockBytes;
}

// Uncompressed surfaces written to a file are re-coded a band of rows at a
// time, so a large surface needs no scratch block of its own size.
constexpr std::size_t FileBandBytes = std::size_t{1} << 20;

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using HeapBlock = std::unique_ptr<unsigned char, FreeDeleter>;

// The encoders visit the memory rows from the last (the top of the picture)
// back to the first, each pixel left to right, and advance the destination
// by p / w bytes a pixel.
template <std::uint32_t BytesPerPixel, class Pixel>
int EncodeRows(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
               unsigned char* destination, Pixel pixel) {
    if (w == 0) return 1;
    const std::size_t step = p / w;
    // A pitch too short for the pixels would make them overlap past the end.
    if (step < BytesPerPixel) return 0;
    const std::size_t pitch = p;
    for (std::size_t row = h; row-- > 0;) {
        const unsigned char* s = source + row * pitch;
        if (step == BytesPerPixel) {
            pixel(s, destination, w);
            destination += std::size_t{w} * BytesPerPixel;
        } else {
            for (std::uint32_t x = 0; x < w; ++x, s += BytesPerPixel, destination += step) pixel(s, destination, 1);
        }
    }
    return 1;
}

}  // namespace

ZYNVizDDSGenerator::ZYNVizDDSGenerator() = default;

ZYNVizDDSGenerator::~ZYNVizDDSGenerator() {
    // The file sink closes a file left open; the buffer sink frees a buffer
    // left by a failed save; the texture was never ours.
    m_texture = nullptr;
}

// ---- Entry operations ---------------------------------------------------

int ZYNVizDDSGenerator::RunStages() {
    if (!WriteMagic() || !AnalyzeTexture() || !WriteHeader()) return 0;
    // The whole output in one block before the first surface: growing it
    // would move it and fault it in page by page. A texture the surface
    // stage refuses just leaves room unused; a failed reservation only
    // costs the growth.
    if (!IsFileMode()) {
        const std::uint64_t expected = ExpectedFileBytes();
        if (expected <= ZYNVizDDSBufferSink::MaxBytes) m_buffer.Reserve(static_cast<std::size_t>(expected));
    }
    return WriteSurfaces();
}

int ZYNVizDDSGenerator::SaveIntoBuffer(ZYNTexturePixelImage* texture, unsigned char** buffer, int* size) {
    if (!texture || !buffer || !size) return 0;
    m_texture = texture;
    m_resolvedPath.reset();
    if (!RunStages()) return 0;
    std::size_t handedSize = 0;
    unsigned char* handed = m_buffer.Release(handedSize);
    *buffer = handed;
    *size = static_cast<int>(handedSize);  // the sink never grows past an int
    return 1;
}

int ZYNVizDDSGenerator::SaveIntoFile(ZYNTexturePixelImage* texture, const ZYNUnicodeString& path) {
    if (!texture) return 0;
    m_texture = texture;
    ZYNUnicodeString expanded(path);
    if (expanded.GetLengthInChar() <= 0) return 0;
    ZYNExpandString(expanded);
    ZYNUnicodeString* resolved = nullptr;
    ZYNGetRealPath(expanded, resolved, 0);
    m_resolvedPath.reset(resolved);
    if (!m_resolvedPath) return 0;

    // The resolved path, link targets included, must end in ".dds" or ".DDS".
    if (!ZYNPathHasExtension(*m_resolvedPath, ".dds", ".DDS")) return 0;

    // Refusals the texture itself causes come before the file is created or
    // truncated: a texture that cannot be saved never costs the old file.
    if (!AnalyzeTexture() || !CheckSurfaces()) return 0;
    if (!m_file.Open(*m_resolvedPath)) return 0;
    const int written = RunStages();
    const int closed = EndFileOutput();
    return written && closed ? 1 : 0;
}

int ZYNVizDDSGenerator::BeginFileOutput(const ZYNUnicodeString& resolvedPath) {
    m_resolvedPath.reset(new (std::nothrow) ZYNUnicodeString(resolvedPath));
    return m_resolvedPath && m_file.Open(*m_resolvedPath) ? 1 : 0;
}

int ZYNVizDDSGenerator::EndFileOutput() {
    return m_file.Close();
}

// ---- Primitives -----------------------------------------------------------

int ZYNVizDDSGenerator::WriteUInt32(std::uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value & 0xFFu),
        static_cast<unsigned char>((value >> 8) & 0xFFu),
        static_cast<unsigned char>((value >> 16) & 0xFFu),
        static_cast<unsigned char>(value >> 24),
    };
    return WriteBytes(bytes, sizeof bytes);
}

int ZYNVizDDSGenerator::WriteZeros(std::uint32_t count) {
    if (!IsFileMode()) return m_buffer.AppendZeros(count);
    static constexpr unsigned char zeros[256] = {};
    while (count > 0) {
        const std::uint32_t run = count < sizeof zeros ? count : static_cast<std::uint32_t>(sizeof zeros);
        if (!m_file.Write(zeros, run)) return 0;
        count -= run;
    }
    return 1;
}

int ZYNVizDDSGenerator::WriteBytes(const unsigned char* bytes, std::uint32_t count) {
    if (count > 0 && !bytes) return 0;
    if (IsFileMode()) return m_file.Write(bytes, count);
    return m_buffer.Append(bytes, count);
}

// ---- Stage 1: magic ---------------------------------------------------------

int ZYNVizDDSGenerator::WriteMagic() {
    if (IsFileMode()) return m_file.Write(DDS_MAGIC_BYTES, sizeof DDS_MAGIC_BYTES);
    // The magic starts the buffer rather than appending to one.
    return m_buffer.Start(DDS_MAGIC_BYTES, sizeof DDS_MAGIC_BYTES);
}

// ---- Stage 2: analysis ------------------------------------------------------

int ZYNVizDDSGenerator::AnalyzeTexture() {
    if (!m_texture) return 0;

    m_pixelFormat = ZYNPixelImageFormat::Other;
    m_width = m_height = m_pitch = m_linearSize = 0;
    m_levelCount = m_sliceCount = 0;
    m_redMask = m_greenMask = m_blueMask = m_alphaMask = 0;
    m_textureKind = ZYNTexturePixelImageType::Simple;
    for (bool& present : m_facePresent) present = false;

    m_pixelFormat = m_texture->GetFormat();
    const FormatDescription* description = DescribeFormat(m_pixelFormat);
    if (!description) return 0;

    int width = 0;
    int height = 0;
    m_texture->GetSize(width, height);
    if (width < 1 || height < 1) return 0;
    m_width = static_cast<std::uint32_t>(width);
    m_height = static_cast<std::uint32_t>(height);

    if (IsBlockFormat(*description))
        m_linearSize = BlockSurfaceSize(m_width, m_height, description->blockBytes);
    else
        m_pitch = m_width * description->bytesPerPixel;

    // Each mip-mapped class before the class it derives from.
    if (m_texture->IsAKindOf(ZYNVizVolumeTextureWithMipMap::ClassName()))
        m_textureKind = ZYNTexturePixelImageType::VolumeMipMapped;
    else if (m_texture->IsAKindOf(ZYNVizVolumeTexture::ClassName()))
        m_textureKind = ZYNTexturePixelImageType::Volume;
    else if (m_texture->IsAKindOf(ZYNVizCubicEnvMapWithMipMap::ClassName()))
        m_textureKind = ZYNTexturePixelImageType::CubeMapMipMapped;
    else if (m_texture->IsAKindOf(ZYNVizCubicEnvMap::ClassName()))
        m_textureKind = ZYNTexturePixelImageType::CubeMap;
    else if (m_texture->IsAKindOf(ZYNVizTextureWithMipMap::ClassName()))
        m_textureKind = ZYNTexturePixelImageType::MipMapped;

    switch (m_textureKind) {
        case ZYNTexturePixelImageType::VolumeMipMapped: {
            auto* volume = static_cast<ZYNVizVolumeTextureWithMipMap*>(m_texture);
            m_sliceCount = volume->GetSliceCount();
            if (m_sliceCount == 0) return 0;
            m_levelCount = volume->GetMipMapCount();
            if (m_levelCount == 0) return 0;
            break;
        }
        case ZYNTexturePixelImageType::Volume:
            m_sliceCount = static_cast<ZYNVizVolumeTexture*>(m_texture)->GetSliceCount();
            if (m_sliceCount == 0) return 0;
            break;
        case ZYNTexturePixelImageType::CubeMapMipMapped: {
            auto* map = static_cast<ZYNVizCubicEnvMapWithMipMap*>(m_texture);
            m_levelCount = map->GetMipMapCount();
            if (m_levelCount == 0) return 0;
            for (unsigned face = 0; face < FaceCount; ++face)
                m_facePresent[face] = map->GetFace(static_cast<ZYNViz_CubeMap>(face)) != nullptr;
            break;
        }
        case ZYNTexturePixelImageType::CubeMap: {
            auto* map = static_cast<ZYNVizCubicEnvMap*>(m_texture);
            for (unsigned face = 0; face < FaceCount; ++face)
                m_facePresent[face] = map->GetFace(static_cast<ZYNViz_CubeMap>(face)) != nullptr;
            break;
        }
        case ZYNTexturePixelImageType::MipMapped:
            m_levelCount = static_cast<ZYNVizTextureWithMipMap*>(m_texture)->GetMipMapCount();
            if (m_levelCount == 0) return 0;
            break;
        case ZYNTexturePixelImageType::Simple:
            break;
    }

    m_redMask = description->redMask;
    m_greenMask = description->greenMask;
    m_blueMask = description->blueMask;
    m_alphaMask = description->alphaMask;
    return 1;
}

// ---- Stage 3: header ----------------------------------------------------------

int ZYNVizDDSGenerator::WriteHeader() {
    const FormatDescription* description = DescribeFormat(m_pixelFormat);
    if (!description) return 0;
    const bool block = IsBlockFormat(*description);
    const bool volume = m_textureKind == ZYNTexturePixelImageType::Volume ||
                        m_textureKind == ZYNTexturePixelImageType::VolumeMipMapped;
    const bool cube = m_textureKind == ZYNTexturePixelImageType::CubeMap ||
                      m_textureKind == ZYNTexturePixelImageType::CubeMapMipMapped;
    const bool mipMapped = m_textureKind == ZYNTexturePixelImageType::MipMapped ||
                           m_textureKind == ZYNTexturePixelImageType::CubeMapMipMapped ||
                           m_textureKind == ZYNTexturePixelImageType::VolumeMipMapped;

    if (!WriteUInt32(ZYNDDSSizes::Header)) return 0;

    m_dwFlags = block ? DDSD_BLOCK_FLAGS : DDSD_UNCOMPRESSED_FLAGS;
    if (volume) m_dwFlags |= DDSD_DEPTH;
    if (mipMapped) m_dwFlags |= DDSD_MIPMAPCOUNT;
    if (!WriteUInt32(m_dwFlags)) return 0;

    m_dwHeight = m_height;
    if (!WriteUInt32(m_dwHeight)) return 0;
    m_dwWidth = m_width;
    if (!WriteUInt32(m_dwWidth)) return 0;
    m_dwPitchOrLinearSize = block ? m_linearSize : m_pitch;
    if (!WriteUInt32(m_dwPitchOrLinearSize)) return 0;
    m_dwDepth = volume ? m_sliceCount : 0;
    if (!WriteUInt32(m_dwDepth)) return 0;
    m_dwMipMapCount = mipMapped ? m_levelCount : 0;
    if (!WriteUInt32(m_dwMipMapCount)) return 0;
    if (!WriteZeros(ZYNDDSSizes::Reserved1)) return 0;

    if (!WriteUInt32(ZYNDDSSizes::PixelFormat)) return 0;
    m_ddspfFlags = description->pixelFormatFlags;
    if (!WriteUInt32(m_ddspfFlags)) return 0;
    m_ddspfFourCC = description->fourCC;
    if (!WriteUInt32(m_ddspfFourCC)) return 0;
    m_ddspfRGBBitCount = description->bitCount;
    if (!WriteUInt32(m_ddspfRGBBitCount)) return 0;
    m_ddspfRBitMask = m_redMask;
    if (!WriteUInt32(m_ddspfRBitMask)) return 0;
    m_ddspfGBitMask = m_greenMask;
    if (!WriteUInt32(m_ddspfGBitMask)) return 0;
    m_ddspfBBitMask = m_blueMask;
    if (!WriteUInt32(m_ddspfBBitMask)) return 0;
    m_ddspfABitMask = m_alphaMask;
    if (!WriteUInt32(m_ddspfABitMask)) return 0;

    // Any file of more than one surface is complex: every cube map and volume
    // says so, mip-mapped or not, or readers that follow the format refuse it.
    m_dwCaps = mipMapped ? DDSCAPS_MIPMAPPED_TEXTURE : DDSCAPS_TEXTURE;
    if (cube || volume) m_dwCaps |= DDSCAPS_COMPLEX;
    if (!WriteUInt32(m_dwCaps)) return 0;
    m_dwCaps2 = 0;
    if (cube) {
        m_dwCaps2 = DDSCAPS2_CUBEMAP;
        for (unsigned face = 0; face < FaceCount; ++face)
            if (m_facePresent[face]) m_dwCaps2 |= DDSCubeFaceFlag(face);
    } else if (volume) {
        m_dwCaps2 = DDSCAPS2_VOLUME;
    }
    if (!WriteUInt32(m_dwCaps2)) return 0;
    return WriteZeros(ZYNDDSSizes::HeaderTail);
}

// ---- Stage 4: surfaces ----------------------------------------------------------

ZYNVizDDSGenerator::SurfaceValues ZYNVizDDSGenerator::FirstLevel() const {
    return {m_width, m_height, m_pitch, m_linearSize};
}

std::uint64_t ZYNVizDDSGenerator::ExpectedFileBytes() const {
    const bool encoded = DescribeFormat(m_pixelFormat) && DescribeFormat(m_pixelFormat)->blockBytes == 0;
    const auto surface = [encoded](const SurfaceValues& v) {
        return encoded ? std::uint64_t{v.pitch} * v.height : std::uint64_t{v.linearSize};
    };
    const auto chain = [&](std::uint32_t levels) {
        std::uint64_t bytes = 0;
        SurfaceValues values = FirstLevel();
        for (std::uint32_t level = 0; level < levels; ++level, values = NextLevel(values)) bytes += surface(values);
        return bytes;
    };
    std::uint64_t surfaces = 0;
    switch (m_textureKind) {
        case ZYNTexturePixelImageType::Simple: surfaces = surface(FirstLevel()); break;
        case ZYNTexturePixelImageType::MipMapped: surfaces = chain(m_levelCount); break;
        case ZYNTexturePixelImageType::CubeMap: surfaces = FaceCount * surface(FirstLevel()); break;
        case ZYNTexturePixelImageType::CubeMapMipMapped: surfaces = FaceCount * chain(m_levelCount); break;
        case ZYNTexturePixelImageType::Volume: surfaces = std::uint64_t{m_sliceCount} * surface(FirstLevel()); break;
        case ZYNTexturePixelImageType::VolumeMipMapped: {
            SurfaceValues values = FirstLevel();
            std::uint32_t depth = m_sliceCount;
            for (std::uint32_t level = 0; level < m_levelCount; ++level, values = NextLevel(values)) {
                surfaces += std::uint64_t{depth} * surface(values);
                depth = DDSNextLevelExtent(depth);
            }
            break;
        }
    }
    return ZYNDDSSizes::MagicAndHeader + surfaces;
}

ZYNVizDDSGenerator::SurfaceValues ZYNVizDDSGenerator::NextLevel(const SurfaceValues& values) const {
    SurfaceValues next;
    next.width = DDSNextLevelExtent(values.width);
    next.height = DDSNextLevelExtent(values.height);
    // The bit count the header gives (or will give) this format.
    const FormatDescription* description = DescribeFormat(m_pixelFormat);
    const std::uint32_t row = (next.width * (description ? description->bitCount : 0)) >> 3;
    next.pitch = row != 0 ? row : 1;
    const std::uint32_t blockBytes = description ? description->blockBytes : 0;
    next.linearSize = blockBytes != 0 ? BlockSurfaceSize(next.width, next.height, blockBytes) : 0;
    return next;
}

bool ZYNVizDDSGenerator::HasLevelSize(const ZYNPixelImage* image, const SurfaceValues& values) const {
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    return width >= 0 && height >= 0 && static_cast<std::uint32_t>(width) == values.width &&
           static_cast<std::uint32_t>(height) == values.height;
}

bool ZYNVizDDSGenerator::HasFormat(const ZYNPixelImage* image) const {
    return image->GetFormat() == m_pixelFormat;
}

int ZYNVizDDSGenerator::WriteSurfaces() {
    if (!m_texture) return 0;
    const ZYNPixelImageFormat format = m_texture->GetFormat();
    if (format == ZYNPixelImageFormat::BW || format == ZYNPixelImageFormat::Other) return 0;
    // The header describes the analysed format; surfaces of another would
    // contradict it.
    if (format != m_pixelFormat) return 0;

    switch (m_textureKind) {
        case ZYNTexturePixelImageType::Simple:
            return WriteSimpleSurfaces();
        case ZYNTexturePixelImageType::MipMapped:
            return WriteMipMapSurfaces();
        case ZYNTexturePixelImageType::CubeMap:
            return WriteCubeMapSurfaces();
        case ZYNTexturePixelImageType::CubeMapMipMapped:
            return WriteCubeMapMipMapSurfaces();
        case ZYNTexturePixelImageType::Volume:
            return WriteVolumeSurfaces();
        case ZYNTexturePixelImageType::VolumeMipMapped:
            return WriteVolumeMipMapSurfaces();
    }
    return 0;
}

int ZYNVizDDSGenerator::CheckSurfaces() {
    m_checkOnly = true;
    const int checked = WriteSurfaces();
    m_checkOnly = false;
    return checked;
}

int ZYNVizDDSGenerator::WriteSimpleSurfaces() {
    // The texture's own size and format made the header.
    return EmitSurface(m_texture, FirstLevel());
}

int ZYNVizDDSGenerator::WriteMipMapSurfaces() {
    auto* texture = static_cast<ZYNVizTextureWithMipMap*>(m_texture);
    if (texture->GetMipMapCount() != m_levelCount) return 0;
    SurfaceValues values = FirstLevel();
    for (std::uint32_t position = 1; position <= m_levelCount; ++position) {
        const ZYNVizMipMapPixelImage* level = texture->GetMipMap(position);
        if (!level || !HasLevelSize(level, values) || !HasFormat(level)) return 0;
        if (!EmitSurface(level, values)) return 0;
        values = NextLevel(values);
    }
    return 1;
}

int ZYNVizDDSGenerator::WriteCubeMapSurfaces() {
    auto* map = static_cast<ZYNVizCubicEnvMap*>(m_texture);
    const SurfaceValues values = FirstLevel();
    for (unsigned face = 0; face < FaceCount; ++face) {
        if (!m_facePresent[face]) return 0;
        const ZYNVizFacePixelImage* image = map->GetFace(static_cast<ZYNViz_CubeMap>(face));
        // A face whose format was changed after it was added would be coded
        // with the wrong layout, so its format is held to the map's too.
        if (!image || !HasLevelSize(image, values) || !HasFormat(image)) return 0;
        if (!EmitSurface(image, values)) return 0;
    }
    return 1;
}

int ZYNVizDDSGenerator::WriteCubeMapMipMapSurfaces() {
    auto* map = static_cast<ZYNVizCubicEnvMapWithMipMap*>(m_texture);
    const SurfaceValues first = FirstLevel();
    for (unsigned face = 0; face < FaceCount; ++face) {
        if (!m_facePresent[face]) return 0;
        ZYNVizFaceWithMipMap* image = map->GetFace(static_cast<ZYNViz_CubeMap>(face));
        if (!image || !HasLevelSize(image, first)) return 0;
        if (image->GetMipMapCount() != m_levelCount) return 0;
        SurfaceValues values = first;
        for (std::uint32_t position = 1; position <= m_levelCount; ++position) {
            const ZYNVizMipMapPixelImage* level = image->GetMipMap(position);
            if (!level || !HasLevelSize(level, values) || !HasFormat(level)) return 0;
            if (!EmitSurface(level, values)) return 0;
            values = NextLevel(values);
        }
    }
    return 1;
}

int ZYNVizDDSGenerator::WriteVolumeSurfaces() {
    auto* volume = static_cast<ZYNVizVolumeTexture*>(m_texture);
    if (volume->GetSliceCount() != m_sliceCount) return 0;
    const SurfaceValues values = FirstLevel();
    for (std::uint32_t position = 1; position <= m_sliceCount; ++position) {
        const ZYNVizSlicePixelImage* slice = volume->GetSlice(position);
        if (!slice || !HasLevelSize(slice, values) || !HasFormat(slice)) return 0;
        if (!EmitSurface(slice, values)) return 0;
    }
    return 1;
}

int ZYNVizDDSGenerator::WriteVolumeMipMapSurfaces() {
    auto* volume = static_cast<ZYNVizVolumeTextureWithMipMap*>(m_texture);
    if (volume->GetSliceCount() != m_sliceCount) return 0;
    const SurfaceValues first = FirstLevel();

    // Level m of the volume holds slices 1 to d_m, d_0 being the slice
    // count; slice k therefore carries a chain of the first m levels for
    // which k > d_m, or of all of them.
    const auto chainLength = [this](std::uint32_t slice) {
        std::uint32_t depth = m_sliceCount;
        for (std::uint32_t level = 1; level <= m_levelCount; ++level) {
            depth = DDSNextLevelExtent(depth);
            if (slice > depth) return level;
        }
        return m_levelCount;
    };

    SurfaceValues values = first;
    std::uint32_t depth = m_sliceCount;
    for (std::uint32_t level = 0; level < m_levelCount; ++level) {
        for (std::uint32_t position = 1; position <= depth; ++position) {
            ZYNVizSliceWithMipMap* slice = volume->GetSlice(position);
            if (!slice || !HasLevelSize(slice, first) || !HasFormat(slice)) return 0;
            if (level == 0 && slice->GetMipMapCount() != chainLength(position)) return 0;
            const ZYNVizMipMapPixelImage* image = slice->GetMipMap(level + 1);
            if (!image || !HasLevelSize(image, values) || !HasFormat(image)) return 0;
            if (!EmitSurface(image, values)) return 0;
        }
        depth = DDSNextLevelExtent(depth);
        values = NextLevel(values);
    }
    return 1;
}

int ZYNVizDDSGenerator::EmitSurface(const ZYNPixelImage* image, const SurfaceValues& values) {
    const unsigned char* pixels = image->GetPixelsToRead();
    if (!pixels) return 0;

    Encoder encoder = nullptr;
    switch (m_pixelFormat) {
        case ZYNPixelImageFormat::L: encoder = &EncodeL; break;
        case ZYNPixelImageFormat::LA: encoder = &EncodeLA; break;
        case ZYNPixelImageFormat::RGB: encoder = &EncodeRGB; break;
        case ZYNPixelImageFormat::RGBA: encoder = &EncodeRGBA; break;
        case ZYNPixelImageFormat::DXT1:
        case ZYNPixelImageFormat::DXT1A:
        case ZYNPixelImageFormat::DXT3:
        case ZYNPixelImageFormat::DXT5: break;
        default: return 0;
    }

    // Sizes in 64 bits: a surface must be a positive signed 32-bit count.
    const std::uint64_t size = encoder ? std::uint64_t{values.pitch} * values.height : values.linearSize;
    if (size < 1 || size > ZYNDDSLimits::MaxSurfaceBytes) return 0;
    // Never read past the image's own pixels, whatever its size claims.
    if (size > image->GetPixelBufferSize()) return 0;
    const auto count = static_cast<std::uint32_t>(size);
    if (m_checkOnly) return 1;

    if (encoder) return EmitEncoded(encoder, pixels, values, count);
    if (image->GetDXTnLineProgression() != ZYNLineProgression::Library) return WriteBytes(pixels, count);
    return EmitBlocksFlipped(pixels, values, count);
}

int ZYNVizDDSGenerator::EmitEncoded(Encoder encoder, const unsigned char* pixels, const SurfaceValues& values,
                                    std::uint32_t size) {
    const std::uint32_t w = values.width;
    const std::uint32_t h = values.height;
    const std::uint32_t p = values.pitch;
    if (!IsFileMode()) {
        // Straight into the buffer: no scratch block, no second copy.
        unsigned char* destination = m_buffer.Extend(size);
        if (!destination) return 0;
        return encoder(w, h, p, pixels, destination);
    }

    // A band of rows a time. The band that holds picture rows [top, top + k)
    // is the memory rows from h - top - k, which the encoder reverses.
    const std::size_t bandRows = FileBandBytes / p > 0 ? FileBandBytes / p : 1;
    const std::size_t rows = bandRows < h ? bandRows : h;
    HeapBlock band(static_cast<unsigned char*>(std::malloc(rows * p)));
    if (!band) return 0;
    for (std::size_t top = 0; top < h;) {
        const std::size_t k = h - top < rows ? h - top : rows;
        const unsigned char* source = pixels + (h - top - k) * p;
        if (!encoder(w, static_cast<std::uint32_t>(k), p, source, band.get())) return 0;
        if (!WriteBytes(band.get(), static_cast<std::uint32_t>(k * p))) return 0;
        top += k;
    }
    return 1;
}

int ZYNVizDDSGenerator::EmitBlocksFlipped(const unsigned char* pixels, const SurfaceValues& values,
                                          std::uint32_t size) {
    // The blocks are in the library's row order: flip a copy, never the
    // caller's image. In buffer mode the copy is the buffer's own room.
    HeapBlock scratch;
    unsigned char* copy = nullptr;
    if (IsFileMode()) {
        scratch.reset(static_cast<unsigned char*>(std::malloc(size)));
        copy = scratch.get();
    } else {
        copy = m_buffer.Extend(size);
    }
    if (!copy) return 0;
    std::memcpy(copy, pixels, size);

    ZYNVizDDSReleaseGuard<ZYNPixelImage> flipped(new ZYNPixelImage(static_cast<int>(values.width),
                                                                   static_cast<int>(values.height), m_pixelFormat,
                                                                   copy, ZYNDeallocatePixels::KeptByGiver));
    if (!flipped) return 0;
    if (flipped->InvertLineProgression() != 0) return 0;
    const unsigned char* result = flipped->GetPixelsToRead();
    if (!result || flipped->GetPixelBufferSize() < size) return 0;
    if (!IsFileMode()) {
        if (result != copy) std::memcpy(copy, result, size);
        return 1;
    }
    return WriteBytes(result, size);
}

// ---- Encoders -------------------------------------------------------------------

int ZYNVizDDSGenerator::EncodeL(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                                unsigned char* destination) {
    return EncodeRows<1>(w, h, p, source, destination,
                         [](const unsigned char* s, unsigned char* d, std::size_t n) { std::memcpy(d, s, n); });
}

int ZYNVizDDSGenerator::EncodeLA(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                                 unsigned char* destination) {
    return EncodeRows<2>(w, h, p, source, destination,
                         [](const unsigned char* s, unsigned char* d, std::size_t n) { std::memcpy(d, s, 2 * n); });
}

int ZYNVizDDSGenerator::EncodeRGB(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                                  unsigned char* destination) {
    return EncodeRows<3>(w, h, p, source, destination, [](const unsigned char* s, unsigned char* d, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    });
}

int ZYNVizDDSGenerator::EncodeRGBA(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                                   unsigned char* destination) {
    return EncodeRows<4>(w, h, p, source, destination, [](const unsigned char* s, unsigned char* d, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    });
}
