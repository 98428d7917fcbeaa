#ifndef ZYN_VIZ_DDS_GENERATOR_H
#define ZYN_VIZ_DDS_GENERATOR_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZYNBaseUnknown.h"
#include "ZYNVizDDSBufferSink.h"
#include "ZYNVizDDSFileSink.h"
#include "ZYNVizTypes.h"

class ZYNPixelImage;
class ZYNTexturePixelImage;
class ZYNUnicodeString;

// The short-lived worker that writes one texture as DDS data, either into a
// file it creates or into a memory buffer it hands to the caller. Every byte
// goes through WriteUInt32, WriteZeros and WriteBytes; whether a resolved
// path is held decides, in each of them, between the file and the buffer.
//
// A save runs four stages in order and stops at the first failure:
// WriteMagic, AnalyzeTexture, WriteHeader, WriteSurfaces. All operations
// answer 1 for success and 0 for failure.
class ZYNVizDDSGenerator : public ZYNBaseUnknown {
public:
    ZYNVizDDSGenerator();
    ZYNVizDDSGenerator(const ZYNVizDDSGenerator&) = delete;
    ZYNVizDDSGenerator& operator=(const ZYNVizDDSGenerator&) = delete;

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;
    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

    // ---- Entry operations ----------------------------------------------
    // Runs the stages into a new buffer and, on success, hands it over: it
    // comes from the C heap, the caller frees it with free(), and the
    // generator forgets it.
    // On failure the outputs are left as they were.
    int SaveIntoBuffer(ZYNTexturePixelImage* texture, unsigned char** buffer, int* size);
    // Expands and resolves path, requires it to end in ".dds" or ".DDS",
    // creates the file and runs the stages. The file is closed in every
    // case; a failed write leaves what was written so far.
    int SaveIntoFile(ZYNTexturePixelImage* texture, const ZYNUnicodeString& path);

    // ---- Pieces of the entry operations, for callers that run stages ----
    // one by one (the texture is only read; no reference is taken).
    void SetTexture(ZYNTexturePixelImage* texture) { m_texture = texture; }
    // Switches to file mode on an already resolved path and creates the file.
    int BeginFileOutput(const ZYNUnicodeString& resolvedPath);
    // Closes the file; 0 when buffered bytes could not be written.
    int EndFileOutput();
    // File mode: the expanded, resolved path written to; null in buffer mode.
    const ZYNUnicodeString* GetResolvedPath() const { return m_resolvedPath.get(); }
    // Buffer mode: the bytes written so far.
    const unsigned char* GetBufferData() const { return m_buffer.Data(); }
    std::size_t GetBufferSize() const { return m_buffer.Size(); }

    // ---- Primitives ------------------------------------------------------
    // Least significant byte first, whatever the machine's byte order.
    int WriteUInt32(std::uint32_t value);
    int WriteZeros(std::uint32_t count);
    int WriteBytes(const unsigned char* bytes, std::uint32_t count);

    // ---- Stages ------------------------------------------------------------
    int WriteMagic();
    // Classifies the texture and derives size, pitch or linear size, counts,
    // faces and masks; refuses what a DDS header cannot describe.
    int AnalyzeTexture();
    int WriteHeader();
    // Walks the surfaces in file order, checking each image against the
    // size and format the header announced.
    int WriteSurfaces();
    // The walk of WriteSurfaces with every check and no byte written: run
    // once the texture is analysed, before anything is created, so that a
    // refusal known up front leaves an existing file untouched.
    int CheckSurfaces();

    // ---- Encoders ----------------------------------------------------------
    // Re-code h memory rows of p bytes (bottom row of the picture first)
    // into DDS order (top row first) and channel order: L; L,A; B,G,R;
    // B,G,R,A. The destination receives p x h bytes.
    static int EncodeL(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                       unsigned char* destination);
    static int EncodeLA(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                        unsigned char* destination);
    static int EncodeRGB(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                         unsigned char* destination);
    static int EncodeRGBA(std::uint32_t w, std::uint32_t h, std::uint32_t p, const unsigned char* source,
                          unsigned char* destination);

protected:
    ~ZYNVizDDSGenerator() override;

private:
    static constexpr unsigned FaceCount = 6;

    // What one surface must look like: level L of the texture.
    struct SurfaceValues {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t pitch;
        std::uint32_t linearSize;
    };
    using Encoder = int (*)(std::uint32_t, std::uint32_t, std::uint32_t, const unsigned char*, unsigned char*);

    bool IsFileMode() const { return m_resolvedPath != nullptr; }
    int RunStages();

    SurfaceValues FirstLevel() const;
    // Bytes of the file the analysed texture gives: magic, header and every
    // surface in file order. Valid once the texture is analysed.
    std::uint64_t ExpectedFileBytes() const;
    SurfaceValues NextLevel(const SurfaceValues& values) const;
    bool HasLevelSize(const ZYNPixelImage* image, const SurfaceValues& values) const;
    bool HasFormat(const ZYNPixelImage* image) const;

    int WriteSimpleSurfaces();
    int WriteMipMapSurfaces();
    int WriteCubeMapSurfaces();
    int WriteCubeMapMipMapSurfaces();
    int WriteVolumeSurfaces();
    int WriteVolumeMipMapSurfaces();

    int EmitSurface(const ZYNPixelImage* image, const SurfaceValues& values);
    int EmitEncoded(Encoder encoder, const unsigned char* pixels, const SurfaceValues& values,
                    std::uint32_t size);
    int EmitBlocksFlipped(const unsigned char* pixels, const SurfaceValues& values, std::uint32_t size);

    // Output. The resolved path is present exactly in file mode.
    std::unique_ptr<ZYNUnicodeString> m_resolvedPath;
    ZYNVizDDSFileSink m_file;
    ZYNVizDDSBufferSink m_buffer;

    // Header fields, each set just before it is emitted.
    std::uint32_t m_dwFlags = 0;
    std::uint32_t m_dwHeight = 0;
    std::uint32_t m_dwWidth = 0;
    std::uint32_t m_dwPitchOrLinearSize = 0;
    std::uint32_t m_dwDepth = 0;
    std::uint32_t m_dwMipMapCount = 0;
    std::uint32_t m_ddspfFlags = 0;
    std::uint32_t m_ddspfFourCC = 0;
    std::uint32_t m_ddspfRGBBitCount = 0;
    std::uint32_t m_ddspfRBitMask = 0;
    std::uint32_t m_ddspfGBitMask = 0;
    std::uint32_t m_ddspfBBitMask = 0;
    std::uint32_t m_ddspfABitMask = 0;
    std::uint32_t m_dwCaps = 0;
    std::uint32_t m_dwCaps2 = 0;

    // The texture as analysed.
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_pitch = 0;
    std::uint32_t m_linearSize = 0;
    ZYNTexturePixelImageType m_textureKind = ZYNTexturePixelImageType::Simple;
    bool m_facePresent[FaceCount] = {};
    std::uint32_t m_levelCount = 0;
    std::uint32_t m_sliceCount = 0;
    std::uint32_t m_redMask = 0;
    std::uint32_t m_greenMask = 0;
    std::uint32_t m_blueMask = 0;
    std::uint32_t m_alphaMask = 0;
    ZYNPixelImageFormat m_pixelFormat = ZYNPixelImageFormat::Other;
    ZYNTexturePixelImage* m_texture = nullptr;  // not owned
    // Set while CheckSurfaces walks: surfaces are checked, not emitted.
    bool m_checkOnly = false;

    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
