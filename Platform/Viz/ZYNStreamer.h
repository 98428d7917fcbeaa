#ifndef ZYN_STREAMER_H
#define ZYN_STREAMER_H

#include <cstddef>
#include <cstdint>

#include "ZYNVizExport.h"

// A persistent stream of 32-bit values and byte blocks, held in memory.
// Reads consume from the front in the order things were written. A read past
// the end fails (answers 0 and yields 0 or nothing) and marks the streamer as
// failed; it never reads past what was written.
class ZYN_VIZ_API ZYNStreamer {
public:
    ZYNStreamer();
    ZYNStreamer(const ZYNStreamer&) = delete;
    ZYNStreamer& operator=(const ZYNStreamer&) = delete;
    ~ZYNStreamer();

    // The second argument of WriteInt is reserved and always 0 here.
    void WriteInt(int value, int reserved);
    void WriteUInt(unsigned int value);
    void WriteBytes(const void* bytes, std::size_t size);

    // 1 on success, 0 when the stream holds too little (value set to 0).
    int ReadInt(int& value);
    int ReadUInt(unsigned int& value);
    int ReadBytes(void* bytes, std::size_t size);
    // Consumes size bytes without copying them; fails as a read does.
    int SkipBytes(std::size_t size);

    // Bytes not yet read.
    std::size_t GetRemaining() const;
    // Nonzero once a read or a write has failed, or a reader refused a record.
    int HasFailed() const;
    // Marks the stream as failed: a reader found a record it cannot use.
    void SetFailed();
    // Failed reads and writes and SetFailed calls so far. The failed flag
    // stays set; a reader of nested records judges one record by whether
    // this count grew while it was read.
    unsigned int GetFailureCount() const;

    // The whole stream as bytes, unread and read alike, and its reloading:
    // SetBytes replaces the content and starts reading from its beginning,
    // the failed flag cleared and the failure count back to 0.
    const unsigned char* GetBytes() const;
    std::size_t GetSize() const;
    int SetBytes(const void* bytes, std::size_t size);

private:
    int Grow(std::size_t extra);
    void Fail();

    unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_capacity;
    std::size_t m_readPosition;
    int m_failed;
    unsigned int m_failures;
};

#endif
