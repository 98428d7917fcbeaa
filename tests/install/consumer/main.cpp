// A program outside the project, built against the installed package: saves
// a two-level texture to DDS bytes, reads it back and checks what returns.
#include <cstdio>
#include <cstdlib>

#include "ZYNVisTextureObjects.h"

int main() {
    ZYNVizTextureWithMipMap* texture = new ZYNVizTextureWithMipMap(4, 2, ZYNPixelImageFormat::RGBA);
    for (int k = 0; k < 2; ++k) {
        ZYNVizMipMapPixelImage* level = new ZYNVizMipMapPixelImage(4 >> k, 2 >> k, ZYNPixelImageFormat::RGBA);
        texture->AddMipMap(level);
        level->Release();
    }
    unsigned char* bytes = nullptr;
    int size = 0;
    if (SaveTextureIntoDDSBuffer(texture, &bytes, &size) != S_OK) return 1;
    ZYNTexturePixelImage* back = CreateTextureFromDDSBuffer(bytes, size, 1);
    free(bytes);
    int ok = back && back->IsAKindOf(ZYNVizTextureWithMipMap::ClassName()) &&
             static_cast<ZYNVizTextureWithMipMap*>(back)->GetMipMapCount() == 2;
    if (back) back->Release();
    texture->Release();
    std::printf("%s\n", ok ? "consumer: ok" : "consumer: FAILED");
    return ok ? 0 : 1;
}
