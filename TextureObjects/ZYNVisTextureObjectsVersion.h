#ifndef ZYN_VIS_TEXTURE_OBJECTS_VERSION_H
#define ZYN_VIS_TEXTURE_OBJECTS_VERSION_H

#include "ZYNVisTextureObjectsExport.h"

extern "C" {

// The version of the library loaded at run time, "MAJOR.MINOR.PATCH"; a
// program built against other headers still learns what it really runs.
ZYN_TEXOBJ_API const char* GetVisTextureObjectsVersion();

}  // extern "C"

#endif
