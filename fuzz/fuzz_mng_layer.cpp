// The MNG layer decoder's own path against the platform's PNG decoder on
// arbitrary bytes: whenever the fast path gives an image, the platform must
// give the same one (format, size, every byte); a stream the fast path
// declines is the platform's alone. Chunk CRCs are rewritten to match, as
// for fuzz_png (whose corpus this target shares), so that mutations reach
// the inflate and the filters.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzChunkCRC.h"
#include "ZYNMNGLayerDecoder.h"
#include "ZYNPixelImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    FuzzFixChunkCRCs(bytes);
    static ZYNMNGLayerDecoder decoder;
    ZYNPixelImage* direct = decoder.DecodeDirect(bytes.data(), bytes.size());
    if (direct == nullptr) return 0;
    ZYNPixelImage* reference = ReadMemoryPNGPixelImage(bytes.data(), bytes.size(), ZYNReadOnlyState::ReadWrite);
    if (reference == nullptr) __builtin_trap();
    int dw = 0, dh = 0, rw = 0, rh = 0;
    direct->GetSize(dw, dh);
    reference->GetSize(rw, rh);
    if (dw != rw || dh != rh || direct->GetFormat() != reference->GetFormat() ||
        direct->GetPixelBufferSize() != reference->GetPixelBufferSize() ||
        std::memcmp(direct->GetPixelsToRead(), reference->GetPixelsToRead(), direct->GetPixelBufferSize()) != 0)
        __builtin_trap();
    direct->Release();
    reference->Release();
    return 0;
}
