#include "ZYNVizDDSInterpreter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ZYNFile.h"
#include "ZYNPixelMemory.h"
#include "ZYNVizCubicEnvMap.h"
#include "ZYNVizCubicEnvMapWithMipMap.h"
#include "ZYNVizDDSLayout.h"
#include "ZYNVizFacePixelImage.h"
#include "ZYNVizFaceWithMipMap.h"
#include "ZYNVizIdentity.h"
#include "ZYNVizMipMapPixelImage.h"
#include "ZYNVizSlicePixelImage.h"
#include "ZYNVizSliceWithMipMap.h"
#include "ZYNVizTextureWithMipMap.h"
#include "ZYNVizVolumeTexture.h"
#include "ZYNVizVolumeTextureWithMipMap.h"

ZYN_VIZ_IDENTITY(ZYNVizDDSInterpreter, ZYNBaseUnknown)

namespace {

// Largest surface, image or row the reader makes: a positive signed 32-bit count.
constexpr std::uint64_t kMaxBytes = ZYNDDSLimits::MaxSurfaceBytes;
// Totals are clamped here so that sums and products of 32-bit counts never wrap.
constexpr std::uint64_t kTotalCap = std::uint64_t{1} << 62;

std::uint64_t ClampedAdd(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kTotalCap); }

std::uint64_t ClampedMultiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kTotalCap / a) return kTotalCap;
    return std::min(a * b, kTotalCap);
}

// Owns one component reference and gives it up when it goes out of scope.
template <class T>
class HeldReference {
public:
    explicit HeldReference(T* object = nullptr) : m_object(object) {}
    ~HeldReference() {
        if (m_object) m_object->Release();
    }
    HeldReference(const HeldReference&) = delete;
    HeldReference& operator=(const HeldReference&) = delete;

    void reset(T* object) {
        if (m_object) m_object->Release();
        m_object = object;
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T* release() {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

private:
    T* m_object;
};

const char* FormatName(ZYNVizDDSInterpreter::FilePixelFormat format) {
    using F = ZYNVizDDSInterpreter::FilePixelFormat;
    switch (format) {
        case F::L: return "L";
        case F::LA: return "LA";
        case F::RGB: return "RGB";
        case F::RGBA: return "RGBA";
        case F::DXT1: return "DXT1";
        case F::DXT1A: return "DXT1A";
        case F::DXT2: return "DXT2";
        case F::DXT3: return "DXT3";
        case F::DXT4: return "DXT4";
        case F::DXT5: return "DXT5";
    }
    return "?";
}

// A new image of class Image over pixels, which it takes over and frees;
// the buffer stays with its holder when the image cannot be made.
template <class Image, class Buffer, class... Arguments>
Image* NewImageOver(Buffer& pixels, Arguments... arguments) {
    Image* image = new Image(arguments..., pixels.get(), ZYNDeallocatePixels::TakeOver);
    if (image) pixels.release();
    return image;
}

}  // namespace

void ZYNVizDDSInterpreter::FreeDeleter::operator()(unsigned char* pixels) const { ZYNFreePixels(pixels); }

ZYNVizDDSInterpreter::ZYNVizDDSInterpreter() = default;

// The buffer belongs to the caller; the resolved path and any scratch
// block go with their owners.
ZYNVizDDSInterpreter::~ZYNVizDDSInterpreter() = default;

// ---- Diagnostics -------------------------------------------------------------

int ZYNVizDDSInterpreter::Fail(ZYNVizDDSReadError error, const char* format, ...) {
    // The first refusal is the cause; later ones only follow from it.
    if (m_error != ZYNVizDDSReadError::None) return 0;
    m_error = error;
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(m_reason, sizeof m_reason, format, arguments);
    va_end(arguments);
    return 0;
}

int ZYNVizDDSInterpreter::Refuse(ZYNVizDDSReadError error, const char* sentence) {
    return Fail(error, "%s", sentence);
}

const char* ZYNVizDDSInterpreter::SourceNoun() const { return m_source.IsFile() ? "file" : "buffer"; }

// ---- Entry operations --------------------------------------------------------

ZYNTexturePixelImage* ZYNVizDDSInterpreter::ReadFromBuffer(const unsigned char* buffer, std::uint32_t size) {
    if (!buffer || size < 1) {
        Refuse(ZYNVizDDSReadError::NoSource, "no DDS bytes were given");
        return nullptr;
    }
    UseBuffer(buffer, size);
    ZYNTexturePixelImage* texture = RunStages();
    m_source.Close();
    return texture;
}

void ZYNVizDDSInterpreter::UseBuffer(const unsigned char* buffer, std::uint32_t size) {
    m_resolvedPath.reset();
    m_source.SetBuffer(buffer, size);
}

ZYNTexturePixelImage* ZYNVizDDSInterpreter::ReadFromFile(const ZYNUnicodeString& path) {
    ZYNUnicodeString expanded(path);
    if (expanded.GetLengthInChar() <= 0) {
        Refuse(ZYNVizDDSReadError::EmptyPath, "the path is empty");
        return nullptr;
    }
    ZYNExpandString(expanded);
    ZYNUnicodeString* resolved = nullptr;
    ZYNGetRealPath(expanded, resolved, 0);
    m_resolvedPath.reset(resolved);
    if (!m_resolvedPath || m_resolvedPath->GetLengthInChar() == 0) {
        Fail(ZYNVizDDSReadError::UnresolvedPath, "the path \"%s\" does not resolve", expanded.CastToCharPtr());
        return nullptr;
    }
    if (ZYNFileAccess(*m_resolvedPath, 0, 0) < 0) {
        Fail(ZYNVizDDSReadError::FileMissing, "there is no file \"%s\"", m_resolvedPath->CastToCharPtr());
        return nullptr;
    }
    if (ZYNFileAccess(*m_resolvedPath, 4, 0) < 0) {
        Fail(ZYNVizDDSReadError::FileUnreadable, "the file \"%s\" cannot be read", m_resolvedPath->CastToCharPtr());
        return nullptr;
    }
    if (!m_source.OpenFile(*m_resolvedPath)) {
        Fail(ZYNVizDDSReadError::FileNotOpened, "the file \"%s\" cannot be opened", m_resolvedPath->CastToCharPtr());
        return nullptr;
    }
    ZYNTexturePixelImage* texture = RunStages();
    // Closed whatever the outcome, so that others can use the file at once.
    m_source.Close();
    return texture;
}

ZYNTexturePixelImage* ZYNVizDDSInterpreter::RunStages() {
    ZYNTexturePixelImage* texture = nullptr;
    if (!ReadMagic() || !ReadHeader() || !AnalyzeHeader() || !BuildTexture(texture)) return nullptr;
    return texture;
}

// ---- Byte source ---------------------------------------------------------------

int ZYNVizDDSInterpreter::ReadUInt32(std::uint32_t& value) { return m_source.ReadUInt32(value); }

int ZYNVizDDSInterpreter::SkipBytes(std::uint32_t count) { return m_source.SkipBytes(count); }

// ---- Magic and header ----------------------------------------------------------

int ZYNVizDDSInterpreter::ReadMagic() {
    unsigned char magic[4];
    if (!m_source.ReadMagic(magic))
        return Fail(ZYNVizDDSReadError::ShortMagic, "the %s is shorter than the 4 bytes of the DDS magic",
                    SourceNoun());
    // Only "DDS" counts; the fourth byte is not examined.
    const char text[5] = {static_cast<char>(magic[0]), static_cast<char>(magic[1]), static_cast<char>(magic[2]),
                          static_cast<char>(magic[3]), '\0'};
    if (ZYNUnicodeString(text).SearchSubString("DDS", 0, 1) != 0)
        return Fail(ZYNVizDDSReadError::BadMagic,
                    "the %s does not begin with \"DDS\" (its first bytes are %02X %02X %02X %02X)", SourceNoun(),
                    magic[0], magic[1], magic[2], magic[3]);
    return 1;
}

int ZYNVizDDSInterpreter::ReadHeader() {
    auto field = [this](std::uint32_t& value, const char* name) {
        if (ReadUInt32(value)) return 1;
        return Fail(ZYNVizDDSReadError::ShortHeader, "the %s ends inside the header, before %s", SourceNoun(), name);
    };
    std::uint32_t size = 0;
    if (!field(size, "dwSize")) return 0;
    if (size != ZYNDDSSizes::Header)
        return Fail(ZYNVizDDSReadError::HeaderSize, "the header size dwSize is %u instead of 124", size);
    if (!field(m_dwFlags, "dwFlags")) return 0;
    if ((m_dwFlags & DDSD_REQUIRED) != DDSD_REQUIRED)
        return Fail(ZYNVizDDSReadError::HeaderFlags,
                    "the header flags 0x%X lack one of DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH and DDSD_PIXELFORMAT",
                    m_dwFlags);
    if (!field(m_dwHeight, "dwHeight") || !field(m_dwWidth, "dwWidth") ||
        !field(m_dwPitchOrLinearSize, "dwPitchOrLinearSize") || !field(m_dwDepth, "dwDepth") ||
        !field(m_dwMipMapCount, "dwMipMapCount"))
        return 0;
    if (!SkipBytes(ZYNDDSSizes::Reserved1))
        return Fail(ZYNVizDDSReadError::ShortHeader, "the %s ends inside the header, in dwReserved1", SourceNoun());

    if (!field(size, "ddspf.dwSize")) return 0;
    if (size != ZYNDDSSizes::PixelFormat)
        return Fail(ZYNVizDDSReadError::PixelFormatSize, "the pixel-format size ddspf.dwSize is %u instead of 32",
                    size);
    if (!field(m_pfFlags, "ddspf.dwFlags")) return 0;
    if ((m_pfFlags & DDPF_FOURCC) && (m_pfFlags & DDPF_RGB))
        return Fail(ZYNVizDDSReadError::FourCCWithRGB,
                    "the pixel format 0x%X claims both DDPF_FOURCC and DDPF_RGB", m_pfFlags);
    if (!field(m_pfFourCC, "ddspf.dwFourCC") || !field(m_pfRGBBitCount, "ddspf.dwRGBBitCount")) return 0;
    if (!(m_pfFlags & (DDPF_FOURCC | DDPF_RGB)) && m_pfRGBBitCount == 0)
        return Fail(ZYNVizDDSReadError::NoBitCount,
                    "the pixel format 0x%X is neither a FourCC nor RGB and has a bit count of 0", m_pfFlags);
    if (!field(m_pfRBitMask, "ddspf.dwRBitMask") || !field(m_pfGBitMask, "ddspf.dwGBitMask") ||
        !field(m_pfBBitMask, "ddspf.dwBBitMask") || !field(m_pfABitMask, "ddspf.dwABitMask"))
        return 0;
    if (!field(m_dwCaps, "dwCaps")) return 0;
    if (!(m_dwCaps & DDSCAPS_TEXTURE))
        return Fail(ZYNVizDDSReadError::NoTextureCap, "the capabilities 0x%X lack DDSCAPS_TEXTURE", m_dwCaps);
    if (!field(m_dwCaps2, "dwCaps2")) return 0;
    if (!SkipBytes(ZYNDDSSizes::HeaderTail)) {
        if (!m_source.IsFile() && m_source.Remaining() == ZYNDDSSizes::HeaderTail)
            return Fail(ZYNVizDDSReadError::ShortHeader,
                        "the buffer ends with the header: it holds no byte past its 128 bytes");
        return Fail(ZYNVizDDSReadError::ShortHeader, "the %s ends inside the header, in dwCaps3 to dwReserved2",
                    SourceNoun());
    }
    return 1;
}

int ZYNVizDDSInterpreter::AnalyzeHeader() {
    m_width = m_height = m_pitch = m_linearSize = 0;
    m_levelCount = m_sliceCount = 0;
    m_luminanceMask = m_redMask = m_greenMask = m_blueMask = m_alphaMask = 0;
    std::fill(std::begin(m_facePresent), std::end(m_facePresent), false);
    m_pixelFormat = FilePixelFormat::RGB;
    m_textureKind = ZYNTexturePixelImageType::Simple;

    const bool alpha = (m_pfFlags & DDPF_ALPHAPIXELS) != 0;
    if (m_pfFlags & DDPF_LUMINANCE) {
        m_luminanceMask = m_pfRBitMask;
        m_pixelFormat = FilePixelFormat::L;
        if (alpha) {
            m_alphaMask = m_pfABitMask;
            m_pixelFormat = FilePixelFormat::LA;
        }
    } else if (m_pfFlags & DDPF_RGB) {
        m_redMask = m_pfRBitMask;
        m_greenMask = m_pfGBitMask;
        m_blueMask = m_pfBBitMask;
        if (alpha) {
            m_alphaMask = m_pfABitMask;
            m_pixelFormat = FilePixelFormat::RGBA;
        }
    } else if (m_pfFlags & DDPF_FOURCC) {
        // Any other code stays RGB with no masks; its conversion refuses it.
        switch (m_pfFourCC) {
            case DDS_FOURCC_DXT1: m_pixelFormat = alpha ? FilePixelFormat::DXT1A : FilePixelFormat::DXT1; break;
            case DDS_FOURCC_DXT2: m_pixelFormat = FilePixelFormat::DXT2; break;
            case DDS_FOURCC_DXT3: m_pixelFormat = FilePixelFormat::DXT3; break;
            case DDS_FOURCC_DXT4: m_pixelFormat = FilePixelFormat::DXT4; break;
            case DDS_FOURCC_DXT5: m_pixelFormat = FilePixelFormat::DXT5; break;
            default: break;
        }
    } else {
        return Fail(ZYNVizDDSReadError::UnknownPixelFormat,
                    "the pixel format 0x%X is none of luminance, RGB and FourCC", m_pfFlags);
    }

    m_width = m_dwWidth ? m_dwWidth : 1;
    m_height = m_dwHeight ? m_dwHeight : 1;
    // Images count their pixels in signed 32 bits.
    if (m_width > kMaxBytes || m_height > kMaxBytes)
        return Fail(ZYNVizDDSReadError::ImageTooLarge, "the header says %u x %u pixels, more than an image can hold",
                    m_width, m_height);

    if (m_dwFlags & DDSD_PITCH) m_pitch = m_dwPitchOrLinearSize;
    if (m_dwFlags & DDSD_LINEARSIZE) m_linearSize = m_dwPitchOrLinearSize;

    if (!IsBlockFormat() && m_pitch == 0) {
        m_pitch = m_linearSize != 0 ? m_linearSize / m_height : DDSRowBytes(m_width, m_pfRGBBitCount);
        if (m_pitch == 0)
            return Fail(ZYNVizDDSReadError::ZeroPitch, "the rows of the %s pixels have a pitch of 0 bytes",
                        FormatName(m_pixelFormat));
    }
    if (IsBlockFormat() && m_linearSize == 0) {
        m_linearSize = DDSBlockSurfaceBytes(m_width, m_height, BlockBytes());
        if (m_linearSize == 0)
            return Fail(ZYNVizDDSReadError::ZeroLinearSize, "the first surface of %s blocks has 0 bytes",
                        FormatName(m_pixelFormat));
    }

    const bool mipmap = (m_dwCaps & DDSCAPS_MIPMAP) != 0;
    bool cube = false;
    if (m_dwCaps & DDSCAPS_COMPLEX) {
        if (m_dwCaps2 & DDSCAPS2_CUBEMAP) {
            m_textureKind = ZYNTexturePixelImageType::CubeMap;
            if (mipmap) {
                m_levelCount = m_dwMipMapCount;
                if (m_levelCount >= 2) m_textureKind = ZYNTexturePixelImageType::CubeMapMipMapped;
            }
            cube = true;
        } else if (m_dwCaps2 & DDSCAPS2_VOLUME) {
            m_textureKind = ZYNTexturePixelImageType::Volume;
            if (mipmap) {
                m_levelCount = m_dwMipMapCount;
                if (m_levelCount >= 2) m_textureKind = ZYNTexturePixelImageType::VolumeMipMapped;
            }
            m_sliceCount = m_dwDepth;
        } else if (mipmap) {
            m_levelCount = m_dwMipMapCount;
            if (m_levelCount >= 2) m_textureKind = ZYNTexturePixelImageType::MipMapped;
        }
    } else if (m_dwCaps2 & DDSCAPS2_CUBEMAP) {
        m_textureKind = ZYNTexturePixelImageType::CubeMap;
        cube = true;
    } else if (m_dwCaps2 & DDSCAPS2_VOLUME) {
        m_textureKind = ZYNTexturePixelImageType::Volume;
        m_sliceCount = m_dwDepth;
    }
    if (cube)
        for (unsigned face = 0; face < DDS_CUBE_FACE_COUNT; ++face)
            m_facePresent[face] = (m_dwCaps2 & DDSCubeFaceFlag(face)) != 0;
    return 1;
}

// ---- Surface shapes ------------------------------------------------------------

bool ZYNVizDDSInterpreter::IsBlockFormat() const {
    switch (m_pixelFormat) {
        case FilePixelFormat::DXT1:
        case FilePixelFormat::DXT1A:
        case FilePixelFormat::DXT2:
        case FilePixelFormat::DXT3:
        case FilePixelFormat::DXT4:
        case FilePixelFormat::DXT5: return true;
        default: return false;
    }
}

std::uint32_t ZYNVizDDSInterpreter::BlockBytes() const {
    return m_pixelFormat == FilePixelFormat::DXT1 || m_pixelFormat == FilePixelFormat::DXT1A
               ? DDS_BLOCK_BYTES_DXT1
               : DDS_BLOCK_BYTES_DXT3_DXT5;
}

ZYNVizDDSInterpreter::LevelShape ZYNVizDDSInterpreter::FirstLevel() const {
    return LevelShape{m_width, m_height, m_pitch, m_linearSize};
}

// Every level after the first takes its pitch and size from its pixels,
// whatever the header said of the first.
ZYNVizDDSInterpreter::LevelShape ZYNVizDDSInterpreter::NextLevel(const LevelShape& level) const {
    LevelShape next;
    next.width = DDSNextLevelExtent(level.width);
    next.height = DDSNextLevelExtent(level.height);
    next.pitch = DDSLevelPitch(next.width, m_pfRGBBitCount);
    next.linearSize = DDSBlockSurfaceBytes(next.width, next.height, BlockBytes());
    return next;
}

std::uint64_t ZYNVizDDSInterpreter::SurfaceBytes(const LevelShape& level) const {
    return IsBlockFormat() ? level.linearSize : ClampedMultiply(level.pitch, level.height);
}

std::uint32_t ZYNVizDDSInterpreter::ChainLevels() const {
    switch (m_textureKind) {
        case ZYNTexturePixelImageType::MipMapped:
        case ZYNTexturePixelImageType::CubeMapMipMapped: return m_levelCount;
        // Without slices a mip-mapped volume stores no surface at all.
        case ZYNTexturePixelImageType::VolumeMipMapped: return m_sliceCount ? m_levelCount : 0;
        default: return 1;
    }
}

std::uint32_t ZYNVizDDSInterpreter::ChainCount() const {
    if (m_textureKind != ZYNTexturePixelImageType::CubeMap &&
        m_textureKind != ZYNTexturePixelImageType::CubeMapMipMapped)
        return 1;
    std::uint32_t faces = 0;
    for (bool present : m_facePresent) faces += present ? 1 : 0;
    return faces;
}

std::uint32_t ZYNVizDDSInterpreter::FirstLevelSlices() const {
    return m_textureKind == ZYNTexturePixelImageType::Volume ||
                   m_textureKind == ZYNTexturePixelImageType::VolumeMipMapped
               ? m_sliceCount
               : 1;
}

// Surfaces and bytes the header describes, in closed form once the chain
// has reached 1 x 1 pixels and one slice: a level count of 2^32 - 1 costs
// no more than 33 steps.
void ZYNVizDDSInterpreter::CountSurfaces(std::uint64_t& surfaces, std::uint64_t& bytes) const {
    surfaces = bytes = 0;
    const std::uint32_t levels = ChainLevels();
    LevelShape level = FirstLevel();
    std::uint64_t slices = FirstLevelSlices();
    for (std::uint32_t l = 0; l < levels; ++l) {
        if (l > 0 && level.width == 1 && level.height == 1 && slices == 1) {
            const std::uint64_t rest = levels - l;
            surfaces = ClampedAdd(surfaces, rest);
            bytes = ClampedAdd(bytes, ClampedMultiply(rest, SurfaceBytes(level)));
            break;
        }
        surfaces = ClampedAdd(surfaces, slices);
        bytes = ClampedAdd(bytes, ClampedMultiply(slices, SurfaceBytes(level)));
        level = NextLevel(level);
        slices = std::max<std::uint64_t>(slices >> 1, 1);
    }
    const std::uint64_t chains = ChainCount();
    surfaces = ClampedMultiply(surfaces, chains);
    bytes = ClampedMultiply(bytes, chains);
}

// What the converters can read and what the first surface must hold for
// its pixels: checked once, before the first surface.
int ZYNVizDDSInterpreter::CheckSurfaceFormat() {
    if (IsBlockFormat()) {
        const std::uint64_t needed = DDSBlockSurfaceBytes(m_width, m_height, BlockBytes());
        if (m_linearSize < needed)
            return Fail(ZYNVizDDSReadError::LinearSizeTooSmall,
                        "the header gives the first surface %llu bytes but %u x %u pixels of %s need %llu",
                        static_cast<unsigned long long>(m_linearSize), m_width, m_height,
                        FormatName(m_pixelFormat), static_cast<unsigned long long>(needed));
        return 1;
    }
    static const char* const kChannelNames[][4] = {
        {"luminance"}, {"luminance", "alpha"}, {"red", "green", "blue"}, {"red", "green", "blue", "alpha"}};
    std::uint32_t masks[4] = {};
    int channels = 0;
    switch (m_pixelFormat) {
        case FilePixelFormat::L:
            masks[0] = m_luminanceMask;
            channels = 1;
            break;
        case FilePixelFormat::LA:
            masks[0] = m_luminanceMask;
            masks[1] = m_alphaMask;
            channels = 2;
            break;
        case FilePixelFormat::RGB:
            masks[0] = m_redMask;
            masks[1] = m_greenMask;
            masks[2] = m_blueMask;
            channels = 3;
            break;
        default:
            masks[0] = m_redMask;
            masks[1] = m_greenMask;
            masks[2] = m_blueMask;
            masks[3] = m_alphaMask;
            channels = 4;
            break;
    }
    int empty = -1;
    switch (m_converter.Prepare(m_pfRGBBitCount, masks, channels, empty)) {
        case ZYNVizDDSPixelConverter::PrepareResult::UnsupportedBitCount:
            return Fail(ZYNVizDDSReadError::UnsupportedBitCount, "the pixels have %u bits, not 8, 16, 24 or 32",
                        m_pfRGBBitCount);
        case ZYNVizDDSPixelConverter::PrepareResult::EmptyChannel:
            return Fail(ZYNVizDDSReadError::EmptyChannel, "the %s mask 0x%X selects no bit of a %u-bit pixel",
                        kChannelNames[channels - 1][empty], masks[empty], m_pfRGBBitCount);
        case ZYNVizDDSPixelConverter::PrepareResult::Ready: break;
    }
    const std::uint64_t row = static_cast<std::uint64_t>(m_width) * m_converter.SourceBytesPerPixel();
    if (m_pitch < row)
        return Fail(ZYNVizDDSReadError::PitchTooSmall,
                    "the pitch of %llu bytes is shorter than a row of %u pixels of %u bits (%llu bytes)",
                    static_cast<unsigned long long>(m_pitch), m_width, m_pfRGBBitCount,
                    static_cast<unsigned long long>(row));
    return 1;
}

// Every later surface and image is smaller than the first, so the first
// bounds them all.
int ZYNVizDDSInterpreter::CheckSurfaceLimits() {
    const std::uint64_t surface = SurfaceBytes(FirstLevel());
    const std::uint64_t image = IsBlockFormat() ? DDSBlockSurfaceBytes(m_width, m_height, BlockBytes())
                                                : static_cast<std::uint64_t>(m_width) * m_height *
                                                      m_converter.OutputBytesPerPixel();
    if (surface > kMaxBytes || image > kMaxBytes)
        return Fail(ZYNVizDDSReadError::SurfaceTooLarge,
                    "the header says %u x %u pixels, %llu bytes a surface, more than a surface can hold", m_width,
                    m_height, static_cast<unsigned long long>(std::max(surface, image)));
    return 1;
}

ZYNPixelImageFormat ZYNVizDDSInterpreter::LibraryFormat() const {
    return static_cast<ZYNPixelImageFormat>(static_cast<int>(m_pixelFormat));
}

// ---- Surfaces ------------------------------------------------------------------

const unsigned char* ZYNVizDDSInterpreter::ReadSurface(std::uint32_t size) {
    if (size < 1 || size > kMaxBytes) {
        Fail(ZYNVizDDSReadError::SurfaceTooLarge, "a surface of %u bytes cannot be read", size);
        return nullptr;
    }
    if (m_source.Remaining() < size) {
        Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the %s ends inside a surface of %u bytes", SourceNoun(), size);
        return nullptr;
    }
    if (!m_source.IsFile()) return m_source.View(size);
    if (m_scratchSize < size) {
        // Not a surface of the texture: from the heap, not the texture's block.
        ZYNPixelBlockScope heap(0);
        m_scratch.reset(ZYNAllocatePixels(size));
        m_scratchSize = m_scratch ? size : 0;
        if (!m_scratch) {
            Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for a surface of %u bytes", size);
            return nullptr;
        }
    }
    if (!m_source.Read(m_scratch.get(), size)) {
        Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the file could not be read inside a surface of %u bytes", size);
        return nullptr;
    }
    return m_scratch.get();
}

ZYNVizDDSInterpreter::PixelBuffer ZYNVizDDSInterpreter::ReadPixels(const LevelShape& level) {
    const std::uint64_t bytes = SurfaceBytes(level);
    if (bytes < 1 || bytes > kMaxBytes) {
        Fail(ZYNVizDDSReadError::SurfaceTooLarge, "a surface of %llu bytes is larger than a surface can be",
             static_cast<unsigned long long>(bytes));
        return nullptr;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(bytes);
    if (IsBlockFormat()) {
        // The blocks are the image's pixels as they stand.
        if (m_source.Remaining() < size) {
            Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the %s ends inside a surface of %u bytes", SourceNoun(),
                 size);
            return nullptr;
        }
        PixelBuffer pixels(ZYNAllocatePixels(size));
        if (!pixels) {
            Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for a surface of %u bytes", size);
            return nullptr;
        }
        if (!m_source.Read(pixels.get(), size)) {
            Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the %s could not be read inside a surface of %u bytes",
                 SourceNoun(), size);
            return nullptr;
        }
        return pixels;
    }
    const std::size_t converted =
        static_cast<std::size_t>(level.width) * level.height * m_converter.OutputBytesPerPixel();
    if (ReadsInPlace(level)) {
        if (m_source.Remaining() < size) {
            Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the file ends inside a surface of %u bytes", size);
            return nullptr;
        }
        PixelBuffer pixels(ZYNAllocatePixels(converted));
        if (!pixels) {
            Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for an image of %zu bytes", converted);
            return nullptr;
        }
        if (!ReadInPlace(level, pixels.get())) return nullptr;
        return pixels;
    }
    const unsigned char* raw = ReadSurface(size);
    if (!raw) return nullptr;
    PixelBuffer pixels(ZYNAllocatePixels(converted));
    if (!pixels) {
        Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for an image of %zu bytes", converted);
        return nullptr;
    }
    if (!ConvertSurface(level, raw, pixels.get())) return nullptr;
    return pixels;
}

// A file's unpadded surface whose pixels keep their width is read straight
// into the image's memory and converted there: no second block of its size.
bool ZYNVizDDSInterpreter::ReadsInPlace(const LevelShape& level) const {
    return m_source.IsFile() && m_converter.CanConvertInPlace(level.width, level.pitch);
}

int ZYNVizDDSInterpreter::ReadInPlace(const LevelShape& level, unsigned char* pixels) {
    const std::uint32_t size = static_cast<std::uint32_t>(SurfaceBytes(level));
    if (!m_source.Read(pixels, size))
        return Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the file could not be read inside a surface of %u bytes",
                    size);
    if (!m_converter.ConvertInPlace(level.width, level.height, pixels))
        return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for a row of %u pixels", level.width);
    return 1;
}

int ZYNVizDDSInterpreter::ConvertSurface(const LevelShape& level, const unsigned char* raw,
                                         unsigned char* converted) {
    // Bounded by the first surface's size (CheckSurfaceLimits).
    const std::uint32_t pitch = static_cast<std::uint32_t>(level.pitch);
    switch (m_pixelFormat) {
        case FilePixelFormat::L: return ConvertL(level.width, level.height, pitch, raw, converted);
        case FilePixelFormat::LA: return ConvertLA(level.width, level.height, pitch, raw, converted);
        case FilePixelFormat::RGB: return ConvertRGB(level.width, level.height, pitch, raw, converted);
        case FilePixelFormat::RGBA: return ConvertRGBA(level.width, level.height, pitch, raw, converted);
        default: return Fail(ZYNVizDDSReadError::UnsupportedFourCC, "block surfaces are not converted");
    }
}

// The four converters share one plan, prepared for the file's format and
// masks before the first surface (CheckSurfaceFormat); they differ only in
// the channels that plan takes.
int ZYNVizDDSInterpreter::ConvertL(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                   const unsigned char* raw, unsigned char* converted) {
    return Convert(1, width, height, pitch, raw, converted);
}

int ZYNVizDDSInterpreter::ConvertLA(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                    const unsigned char* raw, unsigned char* converted) {
    return Convert(2, width, height, pitch, raw, converted);
}

int ZYNVizDDSInterpreter::ConvertRGB(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                     const unsigned char* raw, unsigned char* converted) {
    return Convert(3, width, height, pitch, raw, converted);
}

int ZYNVizDDSInterpreter::ConvertRGBA(std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                      const unsigned char* raw, unsigned char* converted) {
    return Convert(4, width, height, pitch, raw, converted);
}

int ZYNVizDDSInterpreter::Convert(int channels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                                  const unsigned char* raw, unsigned char* converted) {
    // The plan must be the one for this format, and every row must lie
    // inside the raw surface of pitch x height bytes.
    if (static_cast<int>(m_converter.OutputBytesPerPixel()) != channels)
        return Fail(ZYNVizDDSReadError::UnsupportedBitCount, "the pixels of the %s surface cannot be converted",
                    FormatName(m_pixelFormat));
    if (static_cast<std::uint64_t>(width) * m_converter.SourceBytesPerPixel() > pitch)
        return Fail(ZYNVizDDSReadError::PitchTooSmall, "the pitch of %u bytes is shorter than a row of %u pixels",
                    pitch, width);
    m_converter.Convert(width, height, pitch, raw, converted);
    return 1;
}

// ---- Texture assembly ----------------------------------------------------------

int ZYNVizDDSInterpreter::BuildTexture(ZYNTexturePixelImage*& texture) {
    texture = nullptr;
    if (m_pixelFormat == FilePixelFormat::DXT2 || m_pixelFormat == FilePixelFormat::DXT4)
        return Fail(ZYNVizDDSReadError::UnsupportedFourCC, "the block format %s is not supported",
                    FormatName(m_pixelFormat));

    // Nothing is made for surfaces the source cannot hold.
    std::uint64_t surfaces = 0;
    std::uint64_t bytes = 0;
    if (ChainCount() > 0 && ChainLevels() > 0 && FirstLevelSlices() > 0) {
        if (!CheckSurfaceFormat()) return 0;
        CountSurfaces(surfaces, bytes);
        const std::uint64_t available = m_source.Remaining();
        if (bytes > available)
            return Fail(ZYNVizDDSReadError::SourceTooShort,
                        "the header says %u x %u pixels in %llu %s of %llu bytes in all, but the %s holds %llu "
                        "bytes of pixels",
                        m_width, m_height, static_cast<unsigned long long>(surfaces),
                        surfaces == 1 ? "surface" : "surfaces", static_cast<unsigned long long>(bytes),
                        SourceNoun(), static_cast<unsigned long long>(available));
        if (!CheckSurfaceLimits()) return 0;
    }
    // All the texture's surfaces from one huge-page block.
    ZYNPixelBlockScope block(static_cast<std::size_t>(bytes));
    return m_textureKind == ZYNTexturePixelImageType::Simple ? BuildSimple(texture) : BuildComposite(texture);
}

// A simple texture: the surface goes straight into the pixels of the new
// texture, converted or as blocks, without a buffer in between.
int ZYNVizDDSInterpreter::BuildSimple(ZYNTexturePixelImage*& texture) {
    const ZYNPixelImageFormat format = LibraryFormat();
    const LevelShape level = FirstLevel();
    HeldReference<ZYNTexturePixelImage> image(
        new ZYNTexturePixelImage(static_cast<int>(m_width), static_cast<int>(m_height), format));
    if (!image)
        return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for a %u x %u texture", m_width, m_height);
    unsigned char* pixels = image->GetPixelsToModify();
    const std::size_t capacity = image->GetPixelBufferSize();
    if (!pixels)
        return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for the pixels of a %u x %u texture", m_width,
                    m_height);
    const std::uint64_t bytes = SurfaceBytes(level);
    if (bytes < 1 || bytes > kMaxBytes)
        return Fail(ZYNVizDDSReadError::SurfaceTooLarge, "a surface of %llu bytes is larger than a surface can be",
                    static_cast<unsigned long long>(bytes));
    if (IsBlockFormat()) {
        // Blocks past the image's own (a larger linear size) are not needed.
        const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, capacity));
        if (m_source.Remaining() < bytes || !m_source.Read(pixels, size))
            return Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the %s ends inside a surface of %llu bytes",
                        SourceNoun(), static_cast<unsigned long long>(bytes));
        image->SetDXTnLineProgression(ZYNLineProgression::DDS);
    } else {
        const std::size_t needed =
            static_cast<std::size_t>(m_width) * m_height * m_converter.OutputBytesPerPixel();
        if (capacity < needed)
            return Fail(ZYNVizDDSReadError::OutOfMemory, "the texture holds %zu bytes, not %zu", capacity, needed);
        if (ReadsInPlace(level)) {
            if (m_source.Remaining() < bytes || !ReadInPlace(level, pixels))
                return Fail(ZYNVizDDSReadError::SurfaceReadFailed, "the file ends inside a surface of %llu bytes",
                            static_cast<unsigned long long>(bytes));
        } else {
            const unsigned char* raw = ReadSurface(static_cast<std::uint32_t>(bytes));
            if (!raw || !ConvertSurface(level, raw, pixels)) return 0;
        }
    }
    texture = image.release();
    return 1;
}

// Every composite kind, its surfaces walked in file order: each chain (a
// cube face, or the one chain of the other kinds), each of its levels, and
// each slice of a level.
int ZYNVizDDSInterpreter::BuildComposite(ZYNTexturePixelImage*& texture) {
    const ZYNPixelImageFormat format = LibraryFormat();
    const int w = static_cast<int>(m_width);
    const int h = static_cast<int>(m_height);

    HeldReference<ZYNTexturePixelImage> built;
    ZYNVizTextureWithMipMap* mipmapped = nullptr;
    ZYNVizCubicEnvMap* cube = nullptr;
    ZYNVizCubicEnvMapWithMipMap* cubeMipMapped = nullptr;
    ZYNVizVolumeTexture* volume = nullptr;
    ZYNVizVolumeTextureWithMipMap* volumeMipMapped = nullptr;
    switch (m_textureKind) {
        case ZYNTexturePixelImageType::MipMapped:
            built.reset(mipmapped = new ZYNVizTextureWithMipMap(w, h, format));
            break;
        case ZYNTexturePixelImageType::CubeMap:
            built.reset(cube = new ZYNVizCubicEnvMap(w, h, format));
            break;
        case ZYNTexturePixelImageType::CubeMapMipMapped:
            built.reset(cubeMipMapped = new ZYNVizCubicEnvMapWithMipMap(w, h, format));
            break;
        case ZYNTexturePixelImageType::Volume:
            built.reset(volume = new ZYNVizVolumeTexture(w, h, format));
            break;
        default:
            built.reset(volumeMipMapped = new ZYNVizVolumeTextureWithMipMap(w, h, format));
            break;
    }
    if (!built) return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for a %u x %u texture", m_width, m_height);

    // The slices of a mip-mapped volume exist, empty, before the first
    // surface; the source is known by now to hold all their levels.
    if (volumeMipMapped) {
        for (std::uint32_t i = 0; i < m_sliceCount; ++i) {
            HeldReference<ZYNVizSliceWithMipMap> slice(new ZYNVizSliceWithMipMap(w, h, format));
            if (!slice) return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for slice %u", i + 1);
            volumeMipMapped->AddSlice(slice.get());
        }
    }

    const bool blocks = IsBlockFormat();
    const bool cubeKind = cube || cubeMipMapped;
    const std::uint32_t levels = ChainLevels();
    for (unsigned chain = 0; chain < (cubeKind ? DDS_CUBE_FACE_COUNT : 1); ++chain) {
        if (cubeKind && !m_facePresent[chain]) continue;
        const ZYNViz_CubeMap orientation = static_cast<ZYNViz_CubeMap>(chain);
        HeldReference<ZYNVizFaceWithMipMap> face;
        if (cubeMipMapped) {
            // Attached before its levels, which it then receives one by one.
            face.reset(new ZYNVizFaceWithMipMap(w, h, orientation, format));
            if (!face) return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for cube face %u", chain);
            cubeMipMapped->AddFace(face.get());
        }
        LevelShape level = FirstLevel();
        std::uint32_t slices = FirstLevelSlices();
        for (std::uint32_t l = 0; l < levels; ++l) {
            for (std::uint32_t s = 0; s < slices; ++s) {
                PixelBuffer pixels = ReadPixels(level);
                if (!pixels) return 0;
                if (cube) {
                    HeldReference<ZYNVizFacePixelImage> image(
                        NewImageOver<ZYNVizFacePixelImage>(pixels, w, h, orientation, format));
                    if (!image) return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for cube face %u", chain);
                    if (blocks) image->SetDXTnLineProgression(ZYNLineProgression::DDS);
                    cube->AddFace(image.get());
                } else if (volume) {
                    HeldReference<ZYNVizSlicePixelImage> image(
                        NewImageOver<ZYNVizSlicePixelImage>(pixels, w, h, format));
                    if (!image) return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for slice %u", s + 1);
                    if (blocks) image->SetDXTnLineProgression(ZYNLineProgression::DDS);
                    volume->AddSlice(image.get());
                } else {
                    HeldReference<ZYNVizMipMapPixelImage> image(NewImageOver<ZYNVizMipMapPixelImage>(
                        pixels, static_cast<int>(level.width), static_cast<int>(level.height), format));
                    if (!image) return Fail(ZYNVizDDSReadError::OutOfMemory, "no memory for level %u", l);
                    if (blocks) image->SetDXTnLineProgression(ZYNLineProgression::DDS);
                    if (mipmapped) {
                        mipmapped->AddMipMap(image.get());
                    } else if (face) {
                        face->AddMipMap(image.get());
                    } else if (ZYNVizSliceWithMipMap* slice = volumeMipMapped->GetSlice(s + 1)) {
                        slice->AddMipMap(image.get());
                    }
                }
            }
            level = NextLevel(level);
            slices = std::max<std::uint32_t>(slices >> 1, 1);
        }
    }
    texture = built.release();
    return 1;
}
