#ifndef ZYN_LIST_PTR_ZYN_VIZ_MIPMAP_PIXEL_IMAGE_H
#define ZYN_LIST_PTR_ZYN_VIZ_MIPMAP_PIXEL_IMAGE_H

#include "ZYNVisTextureObjectsExport.h"
#include "ZYNVizTypedPointerList.h"

class ZYNVizMipMapPixelImage;

class ZYN_TEXOBJ_API ZYNListPtrZYNVizMipMapPixelImage : public ZYNVizTypedPointerList<ZYNVizMipMapPixelImage> {
public:
    using ZYNVizTypedPointerList<ZYNVizMipMapPixelImage>::ZYNVizTypedPointerList;
};

#endif
