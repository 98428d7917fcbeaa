#include "Internal/ZYNBC6HCodec.h"

#include <cstring>

#include "Internal/ZYNBPTC.h"

namespace ZYNBlocks {

// Mode code, code bits, transformed, partition bits, endpoint bits, delta
// bits, then the endpoint fields in stream order after the mode bits.
const BC6HMode BC6HModes[BC6HModeCount] = {
    {0, 2, true, 5, 10, {5, 5, 5},
     {{{G2, 4, 4}, {B2, 4, 4}, {B3, 4, 4}, {R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 4}, {G3, 4, 4},
       {G2, 0, 3}, {G1, 0, 4}, {B3, 0, 0}, {G3, 0, 3}, {B1, 0, 4}, {B3, 1, 1}, {B2, 0, 3}, {R2, 0, 4},
       {B3, 2, 2}, {R3, 0, 4}, {B3, 3, 3}},
      19}},
    {1, 2, true, 5, 7, {6, 6, 6},
     {{{G2, 5, 5}, {G3, 4, 4}, {G3, 5, 5}, {R0, 0, 6}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 0, 6},
       {B2, 5, 5}, {B3, 2, 2}, {G2, 4, 4}, {B0, 0, 6}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 0, 5},
       {G2, 0, 3}, {G1, 0, 5}, {G3, 0, 3}, {B1, 0, 5}, {B2, 0, 3}, {R2, 0, 5}, {R3, 0, 5}},
      23}},
    {2, 5, true, 5, 11, {5, 4, 4},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 4}, {R0, 10, 10}, {G2, 0, 3}, {G1, 0, 3}, {G0, 10, 10},
       {B3, 0, 0}, {G3, 0, 3}, {B1, 0, 3}, {B0, 10, 10}, {B3, 1, 1}, {B2, 0, 3}, {R2, 0, 4}, {B3, 2, 2},
       {R3, 0, 4}, {B3, 3, 3}},
      18}},
    {6, 5, true, 5, 11, {4, 5, 4},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 3}, {R0, 10, 10}, {G3, 4, 4}, {G2, 0, 3}, {G1, 0, 4},
       {G0, 10, 10}, {G3, 0, 3}, {B1, 0, 3}, {B0, 10, 10}, {B3, 1, 1}, {B2, 0, 3}, {R2, 0, 3}, {B3, 0, 0},
       {B3, 2, 2}, {R3, 0, 3}, {G2, 4, 4}, {B3, 3, 3}},
      20}},
    {10, 5, true, 5, 11, {4, 4, 5},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 3}, {R0, 10, 10}, {B2, 4, 4}, {G2, 0, 3}, {G1, 0, 3},
       {G0, 10, 10}, {B3, 0, 0}, {G3, 0, 3}, {B1, 0, 4}, {B0, 10, 10}, {B2, 0, 3}, {R2, 0, 3}, {B3, 1, 1},
       {B3, 2, 2}, {R3, 0, 3}, {B3, 4, 4}, {B3, 3, 3}},
      20}},
    {14, 5, true, 5, 9, {5, 5, 5},
     {{{R0, 0, 8}, {B2, 4, 4}, {G0, 0, 8}, {G2, 4, 4}, {B0, 0, 8}, {B3, 4, 4}, {R1, 0, 4}, {G3, 4, 4},
       {G2, 0, 3}, {G1, 0, 4}, {B3, 0, 0}, {G3, 0, 3}, {B1, 0, 4}, {B3, 1, 1}, {B2, 0, 3}, {R2, 0, 4},
       {B3, 2, 2}, {R3, 0, 4}, {B3, 3, 3}},
      19}},
    {18, 5, true, 5, 8, {6, 5, 5},
     {{{R0, 0, 7}, {G3, 4, 4}, {B2, 4, 4}, {G0, 0, 7}, {B3, 2, 2}, {G2, 4, 4}, {B0, 0, 7}, {B3, 3, 3},
       {B3, 4, 4}, {R1, 0, 5}, {G2, 0, 3}, {G1, 0, 4}, {B3, 0, 0}, {G3, 0, 3}, {B1, 0, 4}, {B3, 1, 1},
       {B2, 0, 3}, {R2, 0, 5}, {R3, 0, 5}},
      19}},
    {22, 5, true, 5, 8, {5, 6, 5},
     {{{R0, 0, 7}, {B3, 0, 0}, {B2, 4, 4}, {G0, 0, 7}, {G2, 5, 5}, {G2, 4, 4}, {B0, 0, 7}, {G3, 5, 5},
       {B3, 4, 4}, {R1, 0, 4}, {G3, 4, 4}, {G2, 0, 3}, {G1, 0, 5}, {G3, 0, 3}, {B1, 0, 4}, {B3, 1, 1},
       {B2, 0, 3}, {R2, 0, 4}, {B3, 2, 2}, {R3, 0, 4}, {B3, 3, 3}},
      21}},
    {26, 5, true, 5, 8, {5, 5, 6},
     {{{R0, 0, 7}, {B3, 1, 1}, {B2, 4, 4}, {G0, 0, 7}, {B2, 5, 5}, {G2, 4, 4}, {B0, 0, 7}, {B3, 5, 5},
       {B3, 4, 4}, {R1, 0, 4}, {G3, 4, 4}, {G2, 0, 3}, {G1, 0, 4}, {B3, 0, 0}, {G3, 0, 3}, {B1, 0, 5},
       {B2, 0, 3}, {R2, 0, 4}, {B3, 2, 2}, {R3, 0, 4}, {B3, 3, 3}},
      21}},
    {30, 5, false, 5, 6, {6, 6, 6},
     {{{R0, 0, 5}, {G3, 4, 4}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 0, 5}, {G2, 5, 5}, {B2, 5, 5},
       {B3, 2, 2}, {G2, 4, 4}, {B0, 0, 5}, {G3, 5, 5}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 0, 5},
       {G2, 0, 3}, {G1, 0, 5}, {G3, 0, 3}, {B1, 0, 5}, {B2, 0, 3}, {R2, 0, 5}, {R3, 0, 5}},
      23}},
    {3, 5, false, 0, 10, {10, 10, 10},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 9}, {G1, 0, 9}, {B1, 0, 9}}, 6}},
    {7, 5, true, 0, 11, {9, 9, 9},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 8}, {R0, 10, 10}, {G1, 0, 8}, {G0, 10, 10}, {B1, 0, 8},
       {B0, 10, 10}},
      9}},
    {11, 5, true, 0, 12, {8, 8, 8},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 7}, {R0, 11, 10}, {G1, 0, 7}, {G0, 11, 10}, {B1, 0, 7},
       {B0, 11, 10}},
      9}},
    {15, 5, true, 0, 16, {4, 4, 4},
     {{{R0, 0, 9}, {G0, 0, 9}, {B0, 0, 9}, {R1, 0, 3}, {R0, 15, 10}, {G1, 0, 3}, {G0, 15, 10}, {B1, 0, 3},
       {B0, 15, 10}},
      9}},
};

namespace {

inline int SignExtend(unsigned value, int bits) {
    const unsigned sign = 1u << (bits - 1);
    value &= (1u << bits) - 1u;
    return static_cast<int>((value ^ sign)) - static_cast<int>(sign);
}

// An endpoint of bits bits widened to the 16-bit interpolation range.
inline int Unquantize(int value, int bits, bool isSigned) {
    if (!isSigned) {
        if (bits >= 15 || value == 0) return value;
        if (value == (1 << bits) - 1) return 0xFFFF;
        return ((value << 15) + 0x4000) >> (bits - 1);
    }
    if (bits >= 16) return value;
    const bool negative = value < 0;
    int magnitude = negative ? -value : value;
    if (magnitude == 0)
        magnitude = 0;
    else if (magnitude >= (1 << (bits - 1)) - 1)
        magnitude = 0x7FFF;
    else
        magnitude = ((magnitude << 15) + 0x4000) >> (bits - 1);
    return negative ? -magnitude : magnitude;
}

// An interpolated value to its half-float bit pattern.
inline std::uint16_t Finish(int value, bool isSigned) {
    if (!isSigned) return static_cast<std::uint16_t>((value * 31) >> 6);
    if (value < 0) return static_cast<std::uint16_t>(0x8000 | (((-value) * 31) >> 5));
    return static_cast<std::uint16_t>((value * 31) >> 5);
}

}  // namespace

const BC6HMode* FindBC6HMode(std::uint8_t firstByte) {
    const unsigned code = (firstByte & 3u) < 2u ? (firstByte & 3u) : (firstByte & 31u);
    for (const BC6HMode& mode : BC6HModes)
        if (mode.code == code) return &mode;
    return nullptr;
}

void DecodeBC6HBlock(const std::uint8_t* block, bool isSigned, std::uint16_t texels[48]) {
    const BC6HMode* mode = FindBC6HMode(block[0]);
    if (!mode) {
        std::memset(texels, 0, 48 * sizeof(std::uint16_t));
        return;
    }
    ZYNBPTC::BitReader bits(block);
    bits.Seek(mode->codeBits);
    unsigned fields[12] = {};
    for (int s = 0; s < mode->layout.count; ++s) {
        const BC6HSegment& segment = mode->layout.items[s];
        const int step = segment.to >= segment.from ? 1 : -1;
        for (int bit = segment.from;; bit += step) {
            fields[segment.field] |= bits.Read(1) << bit;
            if (bit == segment.to) break;
        }
    }
    const int partition = static_cast<int>(bits.Read(mode->partitionBits));
    const int subsets = mode->partitionBits ? 2 : 1;
    const int endpointCount = 2 * subsets;
    const int endpointBits = mode->endpointBits;

    int endpoints[4][3];
    for (int c = 0; c < 3; ++c) {
        const unsigned base = fields[c];
        endpoints[0][c] = isSigned ? SignExtend(base, endpointBits) : static_cast<int>(base);
        for (int e = 1; e < endpointCount; ++e) {
            const unsigned stored = fields[3 * e + c];
            int value;
            if (mode->transformed) {
                // A delta from endpoint 0, wrapped to the endpoint width.
                const unsigned sum = (base + static_cast<unsigned>(SignExtend(stored, mode->deltaBits[c]))) &
                                     ((1u << endpointBits) - 1u);
                value = isSigned ? SignExtend(sum, endpointBits) : static_cast<int>(sum);
            } else {
                value = isSigned ? SignExtend(stored, endpointBits) : static_cast<int>(stored);
            }
            endpoints[e][c] = value;
        }
    }
    for (int e = 0; e < endpointCount; ++e)
        for (int c = 0; c < 3; ++c) endpoints[e][c] = Unquantize(endpoints[e][c], endpointBits, isSigned);

    const int indexBits = subsets == 2 ? 3 : 4;
    const std::uint8_t* weights = ZYNBPTC::Weights(indexBits);
    for (int i = 0; i < 16; ++i) {
        const int subset = ZYNBPTC::Subset(subsets, partition, i);
        const int index = static_cast<int>(bits.Read(indexBits - (ZYNBPTC::IsAnchor(subsets, partition, i) ? 1 : 0)));
        const int* e0 = endpoints[2 * subset];
        const int* e1 = endpoints[2 * subset + 1];
        for (int c = 0; c < 3; ++c)
            texels[3 * i + c] = Finish(ZYNBPTC::Interpolate(e0[c], e1[c], weights[index]), isSigned);
    }
}

void DecodeBC6H(const std::uint8_t* blocks, int width, int height, bool isSigned, ZYNPixelRowOrder order,
                std::uint16_t* pixels) {
    ZYNBlockSurface::Decode<BC6HBlockBytes, 6>(blocks, width, height, order, reinterpret_cast<std::uint8_t*>(pixels),
                                               [isSigned](const std::uint8_t* block, std::uint8_t* texels) {
                                                   std::uint16_t halves[48];
                                                   DecodeBC6HBlock(block, isSigned, halves);
                                                   std::memcpy(texels, halves, sizeof halves);
                                               });
}

}  // namespace ZYNBlocks
