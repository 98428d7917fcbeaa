#ifndef ZYN_LIST_PTR_ZYN_TEXTURE_PIXEL_IMAGE_H
#define ZYN_LIST_PTR_ZYN_TEXTURE_PIXEL_IMAGE_H

#include "ZYNTexturePixelImage.h"
#include "ZYNVisTextureObjectsExport.h"
#include "ZYNVizTypedPointerList.h"

class ZYN_TEXOBJ_API ZYNListPtrZYNTexturePixelImage : public ZYNVizTypedPointerList<ZYNTexturePixelImage> {
public:
    using ZYNVizTypedPointerList<ZYNTexturePixelImage>::ZYNVizTypedPointerList;
};

#endif
