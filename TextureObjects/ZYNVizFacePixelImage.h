#ifndef ZYN_VIZ_FACE_PIXEL_IMAGE_H
#define ZYN_VIZ_FACE_PIXEL_IMAGE_H

#include <atomic>

#include "ZYNPixelImage.h"
#include "ZYNStreamer.h"
#include "ZYNVisTextureObjectsExport.h"

// The side of the cube a face shows. The DDS face flag of orientation v is
// 0x400 << v. Stored as a 32-bit int; no range is enforced.
enum class ZYNViz_CubeMap : int {
    PositiveX = 0,
    NegativeX = 1,
    PositiveY = 2,
    NegativeY = 3,
    PositiveZ = 4,
    NegativeZ = 5,
};

// One oriented face of a cube map.
class ZYN_TEXOBJ_API ZYNVizFacePixelImage : public ZYNPixelImage {
public:
    ZYNVizFacePixelImage(const ZYNVizFacePixelImage& other);
    // Orientation PositiveX.
    explicit ZYNVizFacePixelImage(const ZYNPixelImage& other);
    ZYNVizFacePixelImage(int width, int height, ZYNViz_CubeMap orientation, ZYNPixelImageFormat format);
    ZYNVizFacePixelImage(int width, int height, ZYNViz_CubeMap orientation, ZYNPixelImageFormat format,
                         unsigned char* pixels, ZYNDeallocatePixels mode);
    ZYNVizFacePixelImage& operator=(const ZYNVizFacePixelImage& other);

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;

    void Stream(ZYNStreamer& streamer, int reserved, ZYNStreamFormat format) override;
    void Stream(ZYNStreamer& streamer, int reserved) override;
    void UnStream(ZYNStreamer& streamer) override;

    // A converted copy; when the conversion fails, a copy in this face's format.
    ZYNPixelImage* Duplicate(ZYNPixelImageFormat format) override;
    ZYNPixelImage* Duplicate() override;

    const ZYNViz_CubeMap& GetOrientation() const;
    // A cube map that already holds the face is not told.
    void SetOrientation(ZYNViz_CubeMap orientation);

    // Reads the version and, only when it is 0, the stream format.
    static void GetStreamFormat(ZYNStreamer& streamer, ZYNStreamFormat& format);

    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

protected:
    ~ZYNVizFacePixelImage() override;

    ZYNViz_CubeMap Orientation;

private:
    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
