#ifndef ZYN_BENCH_LIBMNG_H
#define ZYN_BENCH_LIBMNG_H

// The MNG reference: libmng reads and plays a file through to its end as
// fast as it can, and every frame it shows is copied out, as our loader
// keeps every frame. Built only where libmng-dev is installed.

#include <string>

namespace ZYNBench {

// Whether this benchmark was built with libmng.
bool LibMNGAvailable();
// Loads every frame of the file into RGBA8 buffers; answers the number of
// frames shown, or -1 on failure (or without libmng).
int LoadWithLibMNG(const std::string& path);

}  // namespace ZYNBench

#endif
