// DDS bytes from a file: the same reader through the file primitives, whose
// end-of-file and short-read paths differ from the buffer's.

#include <cstddef>
#include <cstdint>

#include "FuzzScratchFile.h"
#include "ZYNVisTextureObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzScratchFile file(".dds");
    if (!file.Write(data, size)) return 0;
    if (ZYNTexturePixelImage* texture = CreateTextureFromDDSFile(ZYNUnicodeString(file.Path().c_str()), 0)) {
        texture->Release();
    }
    return 0;
}
