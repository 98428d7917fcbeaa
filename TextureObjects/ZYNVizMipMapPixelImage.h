#ifndef ZYN_VIZ_MIP_MAP_PIXEL_IMAGE_H
#define ZYN_VIZ_MIP_MAP_PIXEL_IMAGE_H

#include <atomic>

#include "ZYNPixelImage.h"
#include "ZYNVisTextureObjectsExport.h"

// One level of a mip-map chain. Its pixels, size and format are the image's;
// streaming is the plain image's record.
class ZYN_TEXOBJ_API ZYNVizMipMapPixelImage : public ZYNPixelImage {
public:
    ZYNVizMipMapPixelImage(const ZYNVizMipMapPixelImage& other);
    explicit ZYNVizMipMapPixelImage(const ZYNPixelImage& other);
    ZYNVizMipMapPixelImage(int width, int height, ZYNPixelImageFormat format);
    ZYNVizMipMapPixelImage(int width, int height, ZYNPixelImageFormat format, unsigned char* pixels,
                           ZYNDeallocatePixels mode);
    ZYNVizMipMapPixelImage& operator=(const ZYNVizMipMapPixelImage& other);

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;

    // A converted copy, or null when the conversion fails.
    ZYNPixelImage* Duplicate(ZYNPixelImageFormat format) override;
    ZYNPixelImage* Duplicate() override;
    // A level's pixels are never replaced: does nothing and answers 1.
    int Modify(int width, int height, ZYNPixelImageFormat format, unsigned char* pixels,
               ZYNDeallocatePixels mode) override;

    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

protected:
    ~ZYNVizMipMapPixelImage() override;

private:
    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
