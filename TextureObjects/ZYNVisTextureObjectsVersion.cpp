#include "ZYNVisTextureObjectsVersion.h"

// The build passes the project's version; nothing else states it.
#ifndef ZYN_VIS_TEXTURE_OBJECTS_VERSION
#error "ZYN_VIS_TEXTURE_OBJECTS_VERSION must come from the build"
#endif

const char* GetVisTextureObjectsVersion() { return ZYN_VIS_TEXTURE_OBJECTS_VERSION; }
