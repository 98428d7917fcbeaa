#ifndef ZYN_SYSTEM_EXPORT_H
#define ZYN_SYSTEM_EXPORT_H

// Symbols are hidden by default; each shared library marks what it exports.
#define ZYN_SYSTEM_API __attribute__((visibility("default")))

#endif
