#ifndef PLATFORM_TEST_PNG_H
#define PLATFORM_TEST_PNG_H

#include <cstdint>
#include <string>
#include <vector>

// Builds PNG streams of any colour type, bit depth and interlacing, so the
// decoder can be checked against pictures whose every sample is known.
namespace PlatformTestPNG {

using Bytes = std::vector<unsigned char>;

struct Picture {
    int width;
    int height;
    int colourType;  // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
    int bitDepth;
    bool interlaced;
    // Sample c of pixel (x, y), y from the top, within the bit depth.
    unsigned (*sample)(int x, int y, int c);
    Bytes palette;       // RGB triples (colour type 3)
    Bytes transparency;  // the tRNS chunk's data, empty for none
};

int SamplesPerPixel(int colourType);
Bytes Encode(const Picture& picture);
// A chunk with its length and CRC.
void AppendChunk(Bytes& out, const char* type, const Bytes& data);

}  // namespace PlatformTestPNG

#endif
