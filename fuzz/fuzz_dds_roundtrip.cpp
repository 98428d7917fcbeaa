// Whatever the DDS reader accepts, the writer either saves, and the reader
// then reads back an equal texture, or refuses with E_FAIL and hands out
// nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextureDescription.h"
#include "ZYNVisTextureObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    ZYNTexturePixelImage* texture =
        CreateTextureFromDDSBuffer(bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()), 1);
    if (texture == nullptr) return 0;

    unsigned char* saved = nullptr;
    int savedSize = 0;
    const HRESULT status = SaveTextureIntoDDSBuffer(texture, &saved, &savedSize);
    if (status != S_OK) {
        if (status != E_FAIL || saved != nullptr || savedSize != 0) __builtin_trap();
        texture->Release();
        return 0;
    }
    if (saved == nullptr || savedSize <= 4) __builtin_trap();

    ZYNTexturePixelImage* back = CreateTextureFromDDSBuffer(saved, savedSize, 1);
    std::free(saved);
    if (back == nullptr) __builtin_trap();
    const std::string original = texdesc::DescribeTexture(texture);
    const std::string reread = texdesc::DescribeTexture(back);
    back->Release();
    texture->Release();
    if (original != reread) __builtin_trap();
    return 0;
}
