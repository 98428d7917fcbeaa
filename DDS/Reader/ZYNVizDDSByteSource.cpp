/*
 * Serves bytes to the DDS reader through one set of calls, from either an open file or a caller's
 * memory. m_fileOpen picks the branch in every read: a file keeps its position in the handle, a
 * buffer in m_position. OpenFile and SetBuffer both run Close first, so the two modes never
 * overlap. The buffer is not copied, so it must stay alive while it is read and while a pointer
 * from View is in use.
 */
#include "ZYNVizDDSByteSource.h"

#include <cstring>

#include "ZYNFile.h"

ZYNVizDDSByteSource::~ZYNVizDDSByteSource() { Close(); }

int ZYNVizDDSByteSource::OpenFile(const ZYNUnicodeString& path) {
    Close();
    unsigned int handle = 0;
    // On failure the source stays empty: Close has already dropped whatever was set before.
    if (ZYNFOpen(path, "rb", handle) < 0) return 0;
    m_handle = handle;
    m_fileOpen = true;
    return 1;
}

void ZYNVizDDSByteSource::SetBuffer(const unsigned char* buffer, std::uint32_t size) {
    Close();
    m_buffer = buffer;
    m_bufferSize = buffer ? size : 0;
    m_position = 0;
}

void ZYNVizDDSByteSource::Close() {
    if (m_fileOpen) {
        ZYNFClose(m_handle);
        m_fileOpen = false;
        m_handle = 0;
    }
    m_buffer = nullptr;
    m_bufferSize = 0;
    m_position = 0;
}

int ZYNVizDDSByteSource::ReadMagic(unsigned char magic[4]) {
    if (m_fileOpen) {
        std::size_t done = 0;
        // The count is checked too, since a read can end early without reporting an error.
        return ZYNFRead(m_handle, magic, 4, done) >= 0 && done == 4 ? 1 : 0;
    }
    if (!m_buffer || m_bufferSize < 4) return 0;
    // Taken from the start of the buffer whatever m_position says; reading then goes on at byte 4.
    std::memcpy(magic, m_buffer, 4);
    m_position = 4;
    return 1;
}

int ZYNVizDDSByteSource::ReadUInt32(std::uint32_t& value) {
    unsigned char bytes[4];
    if (m_fileOpen) {
        std::size_t done = 0;
        if (ZYNFEof(m_handle) < 1) return 0;
        if (ZYNFRead(m_handle, bytes, 4, done) < 0 || done != 4) return 0;
    } else {
        if (!m_buffer || Remaining() < 4) return 0;
        std::memcpy(bytes, m_buffer + m_position, 4);
        m_position += 4;
    }
    // Built with shifts, so the host's byte order does not matter: 04 00 00 01 gives 0x01000004.
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
            (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return 1;
}

int ZYNVizDDSByteSource::SkipBytes(std::uint32_t count) {
    if (m_fileOpen) {
        if (ZYNFEof(m_handle) < 1) return 0;
        // A seek may pass the end of a file; a header cut inside the skipped
        // fields is short, not complete.
        if (ZYNFRemaining(m_handle) < static_cast<long long>(count)) return 0;
        return ZYNFSeek(m_handle, static_cast<long long>(count), 1) >= 0 ? 1 : 0;
    }
    if (!m_buffer) return 0;
    // Added in 64 bits: position 8 plus 0xFFFFFFFC would wrap to 4 in 32 bits and pass the check.
    const std::uint64_t next = static_cast<std::uint64_t>(m_position) + count;
    if (next >= m_bufferSize) return 0;
    m_position = static_cast<std::uint32_t>(next);
    return 1;
}

std::uint32_t ZYNVizDDSByteSource::ReadUpTo(unsigned char* destination, std::uint32_t size) {
    if (size == 0) return 0;
    if (m_fileOpen) {
        std::size_t done = 0;
        if (ZYNFEof(m_handle) < 1) return 0;
        // A short read (the end of the file) still reports what it moved.
        ZYNFRead(m_handle, destination, size, done);
        return static_cast<std::uint32_t>(done);
    }
    if (!m_buffer) return 0;
    const std::uint64_t left = Remaining();
    // With 20 bytes left and 124 asked for, 20 are copied.
    const std::uint32_t count = left < size ? static_cast<std::uint32_t>(left) : size;
    std::memcpy(destination, m_buffer + m_position, count);
    m_position += count;
    return count;
}

int ZYNVizDDSByteSource::Read(unsigned char* destination, std::uint32_t size) {
    if (size == 0) return 1;
    if (m_fileOpen) {
        std::size_t done = 0;
        if (ZYNFEof(m_handle) < 1) return 0;
        return ZYNFRead(m_handle, destination, size, done) >= 0 && done == size ? 1 : 0;
    }
    // View checks the bounds and moves the position; on failure the position stays where it was.
    const unsigned char* bytes = View(size);
    if (!bytes) return 0;
    std::memcpy(destination, bytes, size);
    return 1;
}

const unsigned char* ZYNVizDDSByteSource::View(std::uint32_t size) {
    if (m_fileOpen || !m_buffer || Remaining() < size) return nullptr;
    const unsigned char* bytes = m_buffer + m_position;
    m_position += size;
    return bytes;
}

std::uint64_t ZYNVizDDSByteSource::Remaining() const {
    if (m_fileOpen) {
        const long long left = ZYNFRemaining(m_handle);
        return left > 0 ? static_cast<std::uint64_t>(left) : 0;
    }
    // Each advance is checked against the size first, so this unsigned subtraction cannot wrap.
    return m_buffer ? m_bufferSize - m_position : 0;
}
