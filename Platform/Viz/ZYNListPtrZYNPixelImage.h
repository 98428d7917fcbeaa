#ifndef ZYN_LIST_PTR_ZYN_PIXEL_IMAGE_H
#define ZYN_LIST_PTR_ZYN_PIXEL_IMAGE_H

#include "ZYNRawCollPV.h"
#include "ZYNVizExport.h"

class ZYNPixelImage;

// Pixel-image pointers over the raw collection, positions from 1. It keeps
// no references of its own.
class ZYN_VIZ_API ZYNListPtrZYNPixelImage : public ZYNRawCollPV {
public:
    explicit ZYNListPtrZYNPixelImage(int initialCapacity = 0) : ZYNRawCollPV(initialCapacity) {}
    ZYNListPtrZYNPixelImage(const ZYNListPtrZYNPixelImage& other) : ZYNRawCollPV(other) {}
    ~ZYNListPtrZYNPixelImage() override {}

    ZYNListPtrZYNPixelImage& operator=(const ZYNListPtrZYNPixelImage& other) {
        if (this != &other) ZYNRawCollPV::operator=(other);
        return *this;
    }
    int operator==(const ZYNListPtrZYNPixelImage& other) const { return !ZYNRawCollPV::operator!=(other); }
    int operator!=(const ZYNListPtrZYNPixelImage& other) const { return ZYNRawCollPV::operator!=(other); }

    ZYNPixelImage*& operator[](int position) {
        return reinterpret_cast<ZYNPixelImage*&>(ZYNRawCollPV::operator[](position));
    }
    ZYNPixelImage* operator[](int position) const {
        return static_cast<ZYNPixelImage*>(ZYNRawCollPV::operator[](position));
    }
    int Append(ZYNPixelImage* image) { return ZYNRawCollPV::Append(image); }
};

#endif
