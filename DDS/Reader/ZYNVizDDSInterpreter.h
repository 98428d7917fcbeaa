#ifndef ZYN_VIZ_DDS_INTERPRETER_H
#define ZYN_VIZ_DDS_INTERPRETER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "ZYNBaseUnknown.h"
#include "ZYNTexturePixelImage.h"
#include "ZYNUnicodeString.h"
#include "ZYNVizDDSByteSource.h"
#include "ZYNVizDDSPixelConverter.h"

// Why a DDS read stopped. Every check of the reader that can refuse a source
// sets exactly one of these, with a sentence that names the values involved.
enum class ZYNVizDDSReadError : int {
    None = 0,
    NoSource,             // null buffer, or a size below what a DDS file needs
    BadExtension,         // path not ending in ".dds" or ".DDS"
    EmptyPath,
    UnresolvedPath,
    FileMissing,
    FileUnreadable,
    FileNotOpened,
    ShortMagic,
    BadMagic,
    ShortHeader,          // the source ends inside the header
    HeaderSize,           // dwSize is not 124
    HeaderFlags,          // DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH or DDSD_PIXELFORMAT missing
    PixelFormatSize,      // ddspf.dwSize is not 32
    FourCCWithRGB,        // DDPF_FOURCC and DDPF_RGB both set
    NoBitCount,           // neither DDPF_FOURCC nor DDPF_RGB, and a bit count of 0
    NoTextureCap,         // DDSCAPS_TEXTURE missing
    UnknownPixelFormat,   // none of DDPF_LUMINANCE, DDPF_RGB, DDPF_FOURCC
    ZeroPitch,
    ZeroLinearSize,
    ImageTooLarge,        // width or height beyond a signed 32-bit count
    SurfaceTooLarge,      // a surface or image size beyond a signed 32-bit count
    UnsupportedFourCC,    // "DXT2" and "DXT4"
    UnsupportedBitCount,  // uncompressed bit count other than 8, 16, 24, 32
    EmptyChannel,         // a channel the format uses selects no bit of the pixel
    PitchTooSmall,        // rows shorter than their pixels
    LinearSizeTooSmall,   // first block surface smaller than its blocks
    SourceTooShort,       // the source cannot hold the surfaces the header describes
    SurfaceReadFailed,
    OutOfMemory,
};

// The worker that turns one DDS source, a file or a caller's buffer, into a
// texture: magic, header, header analysis, then every surface in file
// order. Used once and released. Loading is silent; a failed run keeps the
// first refusal (GetError, GetReason) for diagnostics.
class ZYNVizDDSInterpreter : public ZYNBaseUnknown {
public:
    // Pixel formats of the file: the library's formats plus the two codes
    // the reader recognises but does not build.
    enum class FilePixelFormat : int {
        L = 0,
        LA = 1,
        RGB = 2,
        RGBA = 3,
        DXT1 = 6,
        DXT1A = 7,
        DXT3 = 8,
        DXT5 = 9,
        DXT2 = 100,
        DXT4 = 101,
    };

    ZYNVizDDSInterpreter();

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;

    // The texture, with one reference for the caller, or null.
    ZYNTexturePixelImage* ReadFromFile(const ZYNUnicodeString& path);
    ZYNTexturePixelImage* ReadFromBuffer(const unsigned char* buffer, std::uint32_t size);

    // Points the interpreter at a caller's buffer without running anything:
    // the stages below then read it.
    void UseBuffer(const unsigned char* buffer, std::uint32_t size);

    // The reading stages, 1 on success and 0 on failure, in this order.
    int ReadMagic();
    int ReadHeader();
    int AnalyzeHeader();
    int BuildTexture(ZYNTexturePixelImage*& texture);

    // Byte-source primitives.
    int ReadUInt32(std::uint32_t& value);
    int SkipBytes(std::uint32_t count);

    // Records a refusal that happens outside the interpreter's own checks
    // (the entry points' argument tests); answers 0.
    int Refuse(ZYNVizDDSReadError error, const char* sentence);

    ZYNVizDDSReadError GetError() const { return m_error; }
    // The first refusal as one plain sentence; empty after a successful run.
    const char* GetReason() const { return m_reason; }

    // What the header analysis found.
    std::uint32_t GetWidth() const { return m_width; }
    std::uint32_t GetHeight() const { return m_height; }
    std::uint64_t GetPitch() const { return m_pitch; }
    std::uint64_t GetLinearSize() const { return m_linearSize; }
    FilePixelFormat GetPixelFormat() const { return m_pixelFormat; }
    ZYNTexturePixelImageType GetTextureKind() const { return m_textureKind; }
    bool IsFacePresent(unsigned face) const { return face < 6 && m_facePresent[face]; }
    std::uint32_t GetLevelCount() const { return m_levelCount; }
    std::uint32_t GetSliceCount() const { return m_sliceCount; }

    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

protected:
    ~ZYNVizDDSInterpreter() override;

private:
    struct FreeDeleter {
        void operator()(unsigned char* pixels) const;
    };
    using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

    // Size of one level of a chain, and the bytes of its surface.
    struct LevelShape {
        std::uint32_t width;
        std::uint32_t height;
        std::uint64_t pitch;       // uncompressed formats
        std::uint64_t linearSize;  // block formats
    };

    ZYNTexturePixelImage* RunStages();
    int Fail(ZYNVizDDSReadError error, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const char* SourceNoun() const;

    bool IsBlockFormat() const;
    std::uint32_t BlockBytes() const;
    ZYNPixelImageFormat LibraryFormat() const;
    LevelShape FirstLevel() const;
    LevelShape NextLevel(const LevelShape& level) const;
    std::uint64_t SurfaceBytes(const LevelShape& level) const;
    // The walk of the surfaces: chains (cube faces present, else one), the
    // levels of each chain, and the slices of its first level.
    std::uint32_t ChainCount() const;
    std::uint32_t ChainLevels() const;
    std::uint32_t FirstLevelSlices() const;
    void CountSurfaces(std::uint64_t& surfaces, std::uint64_t& bytes) const;
    int CheckSurfaceFormat();
    int CheckSurfaceLimits();

    // One surface read and turned into the pixels of an image: converted for
    // uncompressed formats, the raw blocks otherwise.
    PixelBuffer ReadPixels(const LevelShape& level);
    // The surface's bytes in place (buffer) or in the scratch block (file).
    const unsigned char* ReadSurface(std::uint32_t size);
    bool ReadsInPlace(const LevelShape& level) const;
    int ReadInPlace(const LevelShape& level, unsigned char* pixels);
    int ConvertSurface(const LevelShape& level, const unsigned char* raw, unsigned char* converted);
    int ConvertL(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, const unsigned char* raw,
                 unsigned char* converted);
    int ConvertLA(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, const unsigned char* raw,
                  unsigned char* converted);
    int ConvertRGB(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, const unsigned char* raw,
                   unsigned char* converted);
    int ConvertRGBA(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, const unsigned char* raw,
                    unsigned char* converted);
    int Convert(int channels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                const unsigned char* raw, unsigned char* converted);

    int BuildSimple(ZYNTexturePixelImage*& texture);
    int BuildComposite(ZYNTexturePixelImage*& texture);

    // Resolved path: present exactly in file mode.
    std::unique_ptr<ZYNUnicodeString> m_resolvedPath;
    ZYNVizDDSByteSource m_source;

    // Header fields as read.
    std::uint32_t m_dwFlags = 0;
    std::uint32_t m_dwHeight = 0;
    std::uint32_t m_dwWidth = 0;
    std::uint32_t m_dwPitchOrLinearSize = 0;
    std::uint32_t m_dwDepth = 0;
    std::uint32_t m_dwMipMapCount = 0;
    std::uint32_t m_pfFlags = 0;
    std::uint32_t m_pfFourCC = 0;
    std::uint32_t m_pfRGBBitCount = 0;
    std::uint32_t m_pfRBitMask = 0;
    std::uint32_t m_pfGBitMask = 0;
    std::uint32_t m_pfBBitMask = 0;
    std::uint32_t m_pfABitMask = 0;
    std::uint32_t m_dwCaps = 0;
    std::uint32_t m_dwCaps2 = 0;

    // Derived by AnalyzeHeader.
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    // Kept exact, wider than the header's field, so that a product that
    // would wrap is refused instead of read short.
    std::uint64_t m_pitch = 0;
    std::uint64_t m_linearSize = 0;
    FilePixelFormat m_pixelFormat = FilePixelFormat::RGB;
    ZYNTexturePixelImageType m_textureKind = ZYNTexturePixelImageType::Simple;
    bool m_facePresent[6] = {};
    std::uint32_t m_levelCount = 0;
    std::uint32_t m_sliceCount = 0;
    std::uint32_t m_luminanceMask = 0;
    std::uint32_t m_redMask = 0;
    std::uint32_t m_greenMask = 0;
    std::uint32_t m_blueMask = 0;
    std::uint32_t m_alphaMask = 0;

    // Conversion plan of the file's pixel format, made once per texture.
    ZYNVizDDSPixelConverter m_converter;
    // File mode: the block a padded uncompressed surface is read into
    // before conversion; sized by the first (largest) surface.
    PixelBuffer m_scratch;
    std::uint32_t m_scratchSize = 0;

    ZYNVizDDSReadError m_error = ZYNVizDDSReadError::None;
    char m_reason[256] = {};

    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
