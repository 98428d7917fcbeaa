#ifndef ZYN_FILE_H
#define ZYN_FILE_H

#include <cstddef>

#include "ZYNSystemExport.h"
#include "ZYNUnicodeString.h"

// File access through buffered streams. An open file is an unsigned handle.
// Every call answers a negative value on failure.

// mode "rb" or "wb"; "wb" creates or replaces the file.
ZYN_SYSTEM_API int ZYNFOpen(const ZYNUnicodeString& path, const char* mode, unsigned int& handle);
// done receives the number of bytes moved; callers require it to equal size.
ZYN_SYSTEM_API int ZYNFRead(unsigned int handle, void* buffer, std::size_t size, std::size_t& done);
ZYN_SYSTEM_API int ZYNFWrite(unsigned int handle, const void* buffer, std::size_t size, std::size_t& done);
// origin 0 from the start, 1 from the current position, 2 from the end.
ZYN_SYSTEM_API int ZYNFSeek(unsigned int handle, long long offset, int origin);
// 1 while unread bytes remain, 0 at the end of the file, negative for a bad handle.
ZYN_SYSTEM_API int ZYNFEof(unsigned int handle);
// Bytes left between the current position and the end of the file; negative on failure.
ZYN_SYSTEM_API long long ZYNFRemaining(unsigned int handle);
// Flushes and closes; negative when buffered data could not be written.
ZYN_SYSTEM_API int ZYNFClose(unsigned int handle);

// mode 0: exists; mode 4: can be read; mode 2: can be written.
// Negative when the answer is no; 0 otherwise.
ZYN_SYSTEM_API int ZYNFileAccess(const ZYNUnicodeString& path, int mode, int reserved);
// Narrow-text form: 0 for yes, -1 for no.
ZYN_SYSTEM_API int ZYNFileAccess(const char* path, int mode);

// 1 when path ends in one of the two spellings of an extension (lower, such
// as ".dds", or upper, ".DDS"); only the end counts, so "a.dds.dds" and
// "old.dds/a.dds" pass and "a.dds.bak" does not. Otherwise 0, and reason
// (when given) receives one sentence saying which rule the path breaks.
ZYN_SYSTEM_API int ZYNPathHasExtension(const ZYNUnicodeString& path, const char* lower, const char* upper,
                                       char* reason = nullptr, int reasonSize = 0);

// Replaces path, in place, by its expansion: $NAME, ${NAME} and a leading ~.
ZYN_SYSTEM_API void ZYNExpandString(ZYNUnicodeString& path);
// Stores in result a new absolute, normalised path (the caller deletes it),
// also for a file that does not exist yet in an existing folder; leaves
// result null when the path cannot be resolved.
ZYN_SYSTEM_API void ZYNGetRealPath(const ZYNUnicodeString& path, ZYNUnicodeString*& result, int reserved);

#endif
