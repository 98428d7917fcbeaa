#ifndef MNG_TEST_DATA_H
#define MNG_TEST_DATA_H

// A small writer of MNG bytes for tests and seed corpora: chunks are appended
// in order, each with its length and a correct CRC-32 unless asked for a
// wrong one; embedded images are PNG streams made by the platform's PNG
// writer. Nothing is checked: a test builds broken files on purpose.

#include <cstdint>
#include <string>
#include <vector>

#include "ZYNPixelImage.h"

namespace mngtest {

using Bytes = std::vector<unsigned char>;

// CRC-32 of PNG chunks (over type and data).
std::uint32_t CRC32(const unsigned char* bytes, std::size_t size, std::uint32_t crc = 0xFFFFFFFFu);
void PutBE32(Bytes& out, std::uint32_t value);
void PutBE16(Bytes& out, std::uint16_t value);

// An image whose pixel at (x, y), y = 0 the top row, has the channel bytes
// pixel(x, y, channel) in the format's order (L; L,A; R,G,B; R,G,B,A).
using PixelFunction = unsigned char (*)(int x, int y, int channel);
ZYNPixelImage* MakeImage(int width, int height, ZYNPixelImageFormat format, PixelFunction pixel);
// One colour everywhere (bytes in channel order).
ZYNPixelImage* MakeSolidImage(int width, int height, ZYNPixelImageFormat format, const Bytes& channels);
// The channel bytes of the pixel at (x, y), y = 0 the top row.
Bytes PixelAt(const ZYNPixelImage* image, int x, int y);

// The PNG file bytes of the image, written by the platform's PNG writer;
// empty when it cannot be written.
Bytes PNGBytes(ZYNPixelImage* image);

class MNGTestData {
public:
    // Starts with the MNG signature.
    MNGTestData();

    // Any chunk; crcDelta is added to the correct CRC (non-zero: a wrong one).
    MNGTestData& Chunk(const char* type, const Bytes& data, std::uint32_t crcDelta = 0);
    // A chunk whose length field says declaredLength whatever the data.
    MNGTestData& ChunkWithLength(const char* type, std::uint32_t declaredLength, const Bytes& data);

    MNGTestData& MHDR(std::uint32_t width, std::uint32_t height, std::uint32_t ticksPerSecond = 100);
    MNGTestData& MEND();
    // Mode byte only.
    MNGTestData& FRAM(std::uint8_t mode);
    // Mode, name (may be empty: the separator zero follows at once) and,
    // when delayTicks is not negative, the change-delay flag with the delay.
    MNGTestData& FRAM(std::uint8_t mode, const std::string& name, long long delayTicks);
    // Six colour bytes; the mandatory byte when mandatory >= 0; the image
    // identifier and tiling (10 bytes in all) when full.
    MNGTestData& BACK(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int mandatory = -1,
                      bool full = false);
    // Action 3 with its 10 data bytes, or a 1-byte TERM for other actions.
    MNGTestData& TERM(std::uint8_t action, std::uint32_t delay = 0, std::uint32_t iterationMax = 0);
    // The chunks of a PNG stream (its signature dropped), as stored.
    MNGTestData& Image(const Bytes& png);
    MNGTestData& Image(ZYNPixelImage* image);
    MNGTestData& Raw(const Bytes& bytes);

    const Bytes& ToBytes() const { return bytes; }
    // Writes the bytes, or their first truncateTo bytes when given.
    bool WriteFile(const std::string& path, std::size_t truncateTo = SIZE_MAX) const;

    Bytes bytes;
};

bool WriteBytes(const std::string& path, const Bytes& bytes);

// A path for a scratch file of this test program, unique for the name.
std::string ScratchPath(const std::string& name);

}  // namespace mngtest

#endif
