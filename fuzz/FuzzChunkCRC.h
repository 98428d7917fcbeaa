#ifndef FUZZ_CHUNK_CRC_H
#define FUZZ_CHUNK_CRC_H

// Mutated PNG and MNG files almost never carry a right chunk CRC, and the
// readers stop at the first wrong one, so a fuzzer would only ever explore
// the CRC check. Before handing such bytes on, the targets rewrite the CRC
// of every chunk that lies whole in the input; lengths, types and data stay
// exactly as the fuzzer made them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

inline void FuzzFixChunkCRCs(std::vector<unsigned char>& bytes, std::size_t firstChunk = 8) {
    std::size_t at = firstChunk;
    while (bytes.size() >= 12 && at <= bytes.size() - 12) {
        const std::uint64_t length = (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
                                     (std::uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length > bytes.size() - 12 - at) break;
        const std::size_t crcAt = at + 8 + static_cast<std::size_t>(length);
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data() + at + 4, static_cast<uInt>(length + 4));
        bytes[crcAt] = static_cast<unsigned char>(crc >> 24);
        bytes[crcAt + 1] = static_cast<unsigned char>(crc >> 16);
        bytes[crcAt + 2] = static_cast<unsigned char>(crc >> 8);
        bytes[crcAt + 3] = static_cast<unsigned char>(crc);
        at = crcAt + 4;
    }
}

#endif
