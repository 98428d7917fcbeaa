#ifndef ZYN_VIZ_EXPORT_H
#define ZYN_VIZ_EXPORT_H

#define ZYN_VIZ_API __attribute__((visibility("default")))

#endif
