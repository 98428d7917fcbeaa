#ifndef ZYN_VIS_TEXTURE_OBJECTS_EXPORT_H
#define ZYN_VIS_TEXTURE_OBJECTS_EXPORT_H

#define ZYN_TEXOBJ_API __attribute__((visibility("default")))

#endif
