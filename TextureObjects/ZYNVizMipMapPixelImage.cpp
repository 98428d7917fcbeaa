#include "ZYNVizMipMapPixelImage.h"

#include "ZYNVizCompositeChildren.h"
#include "ZYNVizIdentity.h"

ZYN_VIZ_IDENTITY(ZYNVizMipMapPixelImage, ZYNPixelImage)

ZYNVizMipMapPixelImage::ZYNVizMipMapPixelImage(const ZYNVizMipMapPixelImage& other) : ZYNPixelImage(other) {}

ZYNVizMipMapPixelImage::ZYNVizMipMapPixelImage(const ZYNPixelImage& other) : ZYNPixelImage(other) {}

ZYNVizMipMapPixelImage::ZYNVizMipMapPixelImage(int width, int height, ZYNPixelImageFormat format)
    : ZYNPixelImage(width, height, format) {}

ZYNVizMipMapPixelImage::ZYNVizMipMapPixelImage(int width, int height, ZYNPixelImageFormat format,
                                               unsigned char* pixels, ZYNDeallocatePixels mode)
    : ZYNPixelImage(width, height, format, pixels, mode) {}

ZYNVizMipMapPixelImage::~ZYNVizMipMapPixelImage() {}

ZYNVizMipMapPixelImage& ZYNVizMipMapPixelImage::operator=(const ZYNVizMipMapPixelImage& other) {
    if (this != &other) ZYNPixelImage::operator=(other);
    return *this;
}

ZYNPixelImage* ZYNVizMipMapPixelImage::Duplicate(ZYNPixelImageFormat format) {
    ZYNVizMipMapPixelImage* copy = ZYNVizComposite::CopyImage(*this);
    if (copy != nullptr && copy->ChangeFormat(format) != 0) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

ZYNPixelImage* ZYNVizMipMapPixelImage::Duplicate() { return ZYNVizComposite::CopyImage(*this); }

int ZYNVizMipMapPixelImage::Modify(int, int, ZYNPixelImageFormat, unsigned char*, ZYNDeallocatePixels) { return 1; }
