#ifndef ZYN_VIZ_DDS_BYTE_SOURCE_H
#define ZYN_VIZ_DDS_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>

#include "ZYNUnicodeString.h"

// Where the DDS reader takes its bytes from: an open file (read through the
// platform's buffered streams) or a caller's buffer, which is only read.
// Every operation answers 1 on success and 0 on failure; nothing moves past
// the end of the source. The source owns its file handle and closes it.
class ZYNVizDDSByteSource {
public:
    ZYNVizDDSByteSource() = default;
    ~ZYNVizDDSByteSource();
    ZYNVizDDSByteSource(const ZYNVizDDSByteSource&) = delete;
    ZYNVizDDSByteSource& operator=(const ZYNVizDDSByteSource&) = delete;

    // Opens the file for reading; the source is then in file mode.
    int OpenFile(const ZYNUnicodeString& path);
    // Buffer mode over size bytes, read position 0.
    void SetBuffer(const unsigned char* buffer, std::uint32_t size);
    // Closes the file (file mode) or forgets the buffer (buffer mode).
    void Close();

    bool IsFile() const { return m_fileOpen; }

    // The four bytes of the magic. A file is read without asking for its
    // end first; a buffer must hold at least four bytes.
    int ReadMagic(unsigned char magic[4]);
    // One little-endian 32-bit field. A file must report unread data first.
    int ReadUInt32(std::uint32_t& value);
    // Passes over count bytes. In a buffer the new position must lie
    // strictly before the end: a skip that lands on the end fails.
    int SkipBytes(std::uint32_t count);
    // Copies up to size of the next bytes into destination, as many as the
    // source still holds; answers how many.
    std::uint32_t ReadUpTo(unsigned char* destination, std::uint32_t size);
    // Copies the next size bytes into destination (one read call or one copy).
    int Read(unsigned char* destination, std::uint32_t size);
    // The next size bytes in place, without a copy: buffer mode only (null
    // in file mode or when fewer bytes are left).
    const unsigned char* View(std::uint32_t size);
    // Bytes between the read position and the end of the source.
    std::uint64_t Remaining() const;

private:
    bool m_fileOpen = false;
    unsigned int m_handle = 0;
    const unsigned char* m_buffer = nullptr;
    std::uint32_t m_bufferSize = 0;
    std::uint32_t m_position = 0;
};

#endif
