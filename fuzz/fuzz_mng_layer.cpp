// The MNG layer decoder's own path against the platform's PNG decoder on
// arbitrary bytes: whenever the fast path gives an image, the platform must
// give the same one (format, size, every byte); a stream the fast path
// declines is the platform's alone. Decoding in place (image data joined
// where it lies) must give the same image, and must leave a declined stream
// exactly as it was for the platform's decoder. Chunk CRCs are rewritten to
// match, as for fuzz_png (whose corpus this target shares), so that
// mutations reach the inflate and the filters.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzChunkCRC.h"
#include "ZYNMNGLayerDecoder.h"
#include "ZYNPixelImage.h"

namespace {

bool SameImage(ZYNPixelImage* a, ZYNPixelImage* b) {
    int aw = 0, ah = 0, bw = 0, bh = 0;
    a->GetSize(aw, ah);
    b->GetSize(bw, bh);
    return aw == bw && ah == bh && a->GetFormat() == b->GetFormat() &&
           a->GetPixelBufferSize() == b->GetPixelBufferSize() &&
           std::memcmp(a->GetPixelsToRead(), b->GetPixelsToRead(), a->GetPixelBufferSize()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    FuzzFixChunkCRCs(bytes);
    static ZYNMNGLayerDecoder decoder;
    ZYNPixelImage* direct = decoder.DecodeDirect(bytes.data(), bytes.size());
    std::vector<unsigned char> copy = bytes;
    ZYNPixelImage* inPlace = decoder.DecodeInPlace(copy.data(), copy.size());
    if (direct == nullptr) {
        if (copy != bytes) __builtin_trap();
        if (inPlace != nullptr) inPlace->Release();
        return 0;
    }
    ZYNPixelImage* reference = ReadMemoryPNGPixelImage(bytes.data(), bytes.size(), ZYNReadOnlyState::ReadWrite);
    if (reference == nullptr || inPlace == nullptr) __builtin_trap();
    if (!SameImage(direct, reference) || !SameImage(inPlace, reference)) __builtin_trap();
    direct->Release();
    inPlace->Release();
    reference->Release();
    return 0;
}
