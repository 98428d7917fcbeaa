// MNG (or lone PNG) bytes from a file, through the animated-texture entry
// point, which runs the whole animation reader and then copies every frame.
// The first input byte picks the entry point (bit 0), so that both stay
// covered, and whether the chunk CRCs are left as fuzzed (bit 1) or
// rewritten to match, so that the reader gets past them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzChunkCRC.h"
#include "FuzzScratchFile.h"
#include "ZYNVisTextureObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratchFile file(".mng");
    if (size < 1) return 0;
    const bool animatedTexture = (data[0] & 1) != 0;
    const bool keepCRCs = (data[0] & 2) != 0;
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (!keepCRCs) FuzzFixChunkCRCs(bytes);
    if (!file.Write(bytes.data(), bytes.size())) return 0;
    const ZYNUnicodeString path(file.Path().c_str());
    if (animatedTexture) {
        if (ZYNVizAnimatedTexture* texture = CreateAnimatedTextureFromMNGFile(path)) texture->Release();
    } else if (ZYNVizPixelImageAnimation* animation = CreateAnimationFromMNGFile(path)) {
        animation->Release();
    }
    return 0;
}
