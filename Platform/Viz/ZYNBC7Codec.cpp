#include "Internal/ZYNBC7Codec.h"

#include <bit>
#include <cstring>

#include "Internal/ZYNBPTC.h"

namespace ZYNBlocks {

const BC7Mode BC7Modes[8] = {
    // subsets, partition, rotation, index selection, colour, alpha, endpoint p, shared p, index, index 2
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0},
    {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
    {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0},
    {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

namespace {

// An n-bit value (4 <= n <= 8) widened to 8 bits by repeating its top bits.
inline int Expand(unsigned value, int bits) {
    value <<= 8 - bits;
    return static_cast<int>(value | (value >> bits));
}

}  // namespace

void DecodeBC7Block(const std::uint8_t* block, std::uint8_t texels[64]) {
    if (block[0] == 0) {
        std::memset(texels, 0, 64);
        return;
    }
    const int modeNumber = std::countr_zero(static_cast<unsigned>(block[0]));
    const BC7Mode& mode = BC7Modes[modeNumber];
    ZYNBPTC::BitReader bits(block);
    bits.Seek(modeNumber + 1);
    const int partition = static_cast<int>(bits.Read(mode.partitionBits));
    const int rotation = static_cast<int>(bits.Read(mode.rotationBits));
    const int indexSelection = static_cast<int>(bits.Read(mode.indexSelectionBits));

    // Endpoints by channel, then subset, then endpoint: [endpoint][channel].
    const int endpoints = 2 * mode.subsets;
    unsigned raw[6][4] = {};
    for (int channel = 0; channel < 3; ++channel)
        for (int e = 0; e < endpoints; ++e) raw[e][channel] = bits.Read(mode.colourBits);
    for (int e = 0; e < endpoints; ++e) raw[e][3] = bits.Read(mode.alphaBits);

    int colourBits = mode.colourBits;
    int alphaBits = mode.alphaBits;
    if (mode.endpointPBits || mode.sharedPBits) {
        unsigned pbits[6];
        if (mode.endpointPBits)
            for (int e = 0; e < endpoints; ++e) pbits[e] = bits.Read(1);
        else
            for (int s = 0; s < mode.subsets; ++s) pbits[2 * s] = pbits[2 * s + 1] = bits.Read(1);
        for (int e = 0; e < endpoints; ++e)
            for (int channel = 0; channel < 4; ++channel) raw[e][channel] = (raw[e][channel] << 1) | pbits[e];
        ++colourBits;
        if (alphaBits) ++alphaBits;
    }
    int colour[6][4];
    for (int e = 0; e < endpoints; ++e) {
        for (int channel = 0; channel < 3; ++channel) colour[e][channel] = Expand(raw[e][channel], colourBits);
        colour[e][3] = alphaBits ? Expand(raw[e][3], alphaBits) : 255;
    }

    // Primary indices, then the secondary ones of modes 4 and 5.
    std::uint8_t primary[16], secondary[16] = {};
    for (int i = 0; i < 16; ++i)
        primary[i] = static_cast<std::uint8_t>(
            bits.Read(mode.indexBits - (ZYNBPTC::IsAnchor(mode.subsets, partition, i) ? 1 : 0)));
    for (int i = 0; mode.secondaryIndexBits && i < 16; ++i)
        secondary[i] = static_cast<std::uint8_t>(bits.Read(mode.secondaryIndexBits - (i == 0 ? 1 : 0)));

    // Colour and alpha weights: index selection 1 swaps which set drives which.
    const std::uint8_t* colourIndex = primary;
    const std::uint8_t* alphaIndex = mode.secondaryIndexBits ? secondary : primary;
    int colourIndexBits = mode.indexBits;
    int alphaIndexBits = mode.secondaryIndexBits ? mode.secondaryIndexBits : mode.indexBits;
    if (indexSelection) {
        const std::uint8_t* kept = colourIndex;
        colourIndex = alphaIndex;
        alphaIndex = kept;
        int keptBits = colourIndexBits;
        colourIndexBits = alphaIndexBits;
        alphaIndexBits = keptBits;
    }
    const std::uint8_t* colourWeights = ZYNBPTC::Weights(colourIndexBits);
    const std::uint8_t* alphaWeights = ZYNBPTC::Weights(alphaIndexBits);

    for (int i = 0; i < 16; ++i) {
        const int subset = ZYNBPTC::Subset(mode.subsets, partition, i);
        const int* e0 = colour[2 * subset];
        const int* e1 = colour[2 * subset + 1];
        int texel[4];
        const int cw = colourWeights[colourIndex[i]];
        for (int channel = 0; channel < 3; ++channel)
            texel[channel] = ZYNBPTC::Interpolate(e0[channel], e1[channel], cw);
        texel[3] = ZYNBPTC::Interpolate(e0[3], e1[3], alphaWeights[alphaIndex[i]]);
        // Rotation 1, 2, 3 swaps alpha with red, green, blue.
        if (rotation) {
            int kept = texel[3];
            texel[3] = texel[rotation - 1];
            texel[rotation - 1] = kept;
        }
        for (int channel = 0; channel < 4; ++channel)
            texels[4 * i + channel] = static_cast<std::uint8_t>(texel[channel]);
    }
}

void DecodeBC7(const std::uint8_t* blocks, int width, int height, ZYNPixelRowOrder order, std::uint8_t* pixels) {
    ZYNBlockSurface::Decode<BC7BlockBytes, 4>(blocks, width, height, order, pixels,
                                              [](const std::uint8_t* block, std::uint8_t* texels) {
                                                  DecodeBC7Block(block, texels);
                                              });
}

}  // namespace ZYNBlocks
