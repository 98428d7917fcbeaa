// DDS bytes from memory: the reader must refuse or build a texture without
// reading outside the buffer, and the texture must survive being flattened,
// duplicated, converted (block data decoded) and released.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZYNVisTextureObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy so that ASan sees any read past the end.
    std::vector<unsigned char> bytes(data, data + size);
    ZYNTexturePixelImage* texture =
        CreateTextureFromDDSBuffer(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()), 1);
    if (texture == nullptr) return 0;
    if (ZYNPixelImage* simple = CreateSimpleTextureFromComplexOne(texture)) simple->Release();
    if (ZYNPixelImage* copy = texture->Duplicate()) copy->Release();
    if (ZYNPixelImage* converted = texture->Duplicate(ZYNPixelImageFormat::RGBA)) converted->Release();
    texture->Release();
    return 0;
}
