#include "BuildOptions.h"

#include "Commands.h"

namespace zyntex {

bool ParseBuildOptions(const Arguments& arguments, BuildOptions& options) {
    if (const auto value = arguments.Value("quality")) {
        if (*value == "fast")
            options.encoding.encoding = ZYNBlockEncoding::Fast;
        else if (*value == "normal")
            options.encoding.encoding = ZYNBlockEncoding::Normal;
        else if (*value == "best")
            options.encoding.encoding = ZYNBlockEncoding::Best;
        else {
            UsageError("--quality wants fast, normal or best, not '" + *value + "'");
            return false;
        }
    }
    if (const auto value = arguments.Value("threads")) {
        long long count = 0;
        if (!ParseInteger(*value, 1, ZYNMaxThreadCount, count)) {
            UsageError("--threads wants a number from 1 to " + std::to_string(ZYNMaxThreadCount) + ", not '" +
                       *value + "'");
            return false;
        }
        options.threads = static_cast<int>(count);
    }
    return true;
}

void ApplyBuildOptions(const BuildOptions& options) {
    ZYNSetThreadCount(options.threads);
    ZYNPixelImage::SetBlockEncoding(options.encoding.encoding);
}

}  // namespace zyntex
