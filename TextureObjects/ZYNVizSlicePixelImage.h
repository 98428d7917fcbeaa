#ifndef ZYN_VIZ_SLICE_PIXEL_IMAGE_H
#define ZYN_VIZ_SLICE_PIXEL_IMAGE_H

#include <atomic>

#include "ZYNPixelImage.h"
#include "ZYNVisTextureObjectsExport.h"

// One slice of a volume texture; streaming is the plain image's record.
class ZYN_TEXOBJ_API ZYNVizSlicePixelImage : public ZYNPixelImage {
public:
    ZYNVizSlicePixelImage(const ZYNVizSlicePixelImage& other);
    explicit ZYNVizSlicePixelImage(const ZYNPixelImage& other);
    ZYNVizSlicePixelImage(int width, int height, ZYNPixelImageFormat format);
    ZYNVizSlicePixelImage(int width, int height, ZYNPixelImageFormat format, unsigned char* pixels,
                          ZYNDeallocatePixels mode);
    ZYNVizSlicePixelImage& operator=(const ZYNVizSlicePixelImage& other);

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;

    // A converted copy; when the conversion fails, a copy in this slice's format.
    ZYNPixelImage* Duplicate(ZYNPixelImageFormat format) override;
    ZYNPixelImage* Duplicate() override;

    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

protected:
    ~ZYNVizSlicePixelImage() override;

private:
    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
