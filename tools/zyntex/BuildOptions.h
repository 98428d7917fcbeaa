#ifndef ZYNTEX_BUILD_OPTIONS_H
#define ZYNTEX_BUILD_OPTIONS_H

#include "Arguments.h"
#include "ZYNThreads.h"
#include "ZYNVisTextureObjects.h"

namespace zyntex {

// How textures are built: the encoder's quality and the threads whole-texture
// work may use (every core unless --threads says otherwise).
struct BuildOptions {
    ZYNBlockEncodeOptions encoding;
    int threads = 0;  // 0: one a hardware thread
};

inline constexpr OptionSpec kQualityOption = {"quality", "", true, "LEVEL",
                                              "block encoding: fast, normal (default) or best"};
inline constexpr OptionSpec kThreadsOption = {"threads", "", true, "N",
                                              "threads for encoding and filtering (default: every core)"};

// Reads the options above; false after printing a usage error.
bool ParseBuildOptions(const Arguments& arguments, BuildOptions& options);

// Makes the options the process-wide settings, so that every conversion
// the command makes, through any texture class, follows them.
void ApplyBuildOptions(const BuildOptions& options);

}  // namespace zyntex

#endif
