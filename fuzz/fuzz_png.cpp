// The platform's PNG decoder on arbitrary bytes; every layer of an MNG file
// reaches it cut out of the file as stored. Chunk CRCs are rewritten to
// match so that mutations reach the decoding itself.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzChunkCRC.h"
#include "ZYNPixelImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    FuzzFixChunkCRCs(bytes);
    ZYNPixelImage* image = ReadMemoryPNGPixelImage(bytes.data(), bytes.size(), ZYNReadOnlyState::ReadWrite);
    if (image == nullptr) return 0;
    // A decoded image must be whole: its buffer is as large as its format needs.
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    if (image->GetPixelsToRead() != nullptr &&
        image->GetPixelBufferSize() != ZYNPixelImage::ComputePixelBufferSize(width, height, image->GetFormat())) {
        __builtin_trap();
    }
    // Every uncompressed conversion of whatever came out.
    for (ZYNPixelImageFormat format : {ZYNPixelImageFormat::L, ZYNPixelImageFormat::LA, ZYNPixelImageFormat::RGB,
                                       ZYNPixelImageFormat::RGBA, ZYNPixelImageFormat::BW}) {
        if (ZYNPixelImage* converted = image->Duplicate(format)) converted->Release();
    }
    image->Release();
    return 0;
}
