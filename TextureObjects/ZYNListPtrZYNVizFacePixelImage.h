#ifndef ZYN_LIST_PTR_ZYN_VIZ_FACE_PIXEL_IMAGE_H
#define ZYN_LIST_PTR_ZYN_VIZ_FACE_PIXEL_IMAGE_H

#include "ZYNVisTextureObjectsExport.h"
#include "ZYNVizTypedPointerList.h"

class ZYNVizFacePixelImage;

class ZYN_TEXOBJ_API ZYNListPtrZYNVizFacePixelImage : public ZYNVizTypedPointerList<ZYNVizFacePixelImage> {
public:
    using ZYNVizTypedPointerList<ZYNVizFacePixelImage>::ZYNVizTypedPointerList;
};

#endif
