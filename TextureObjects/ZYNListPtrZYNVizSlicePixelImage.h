#ifndef ZYN_LIST_PTR_ZYN_VIZ_SLICE_PIXEL_IMAGE_H
#define ZYN_LIST_PTR_ZYN_VIZ_SLICE_PIXEL_IMAGE_H

#include "ZYNVisTextureObjectsExport.h"
#include "ZYNVizTypedPointerList.h"

class ZYNVizSlicePixelImage;

class ZYN_TEXOBJ_API ZYNListPtrZYNVizSlicePixelImage : public ZYNVizTypedPointerList<ZYNVizSlicePixelImage> {
public:
    using ZYNVizTypedPointerList<ZYNVizSlicePixelImage>::ZYNVizTypedPointerList;
};

#endif
