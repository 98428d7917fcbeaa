#include "ZYNVizDDSFileSink.h"

#include "ZYNFile.h"

ZYNVizDDSFileSink::~ZYNVizDDSFileSink() {
    if (m_open) ZYNFClose(m_handle);
}

int ZYNVizDDSFileSink::Open(const ZYNUnicodeString& path) {
    if (m_open) return 0;
    unsigned int handle = 0;
    if (ZYNFOpen(path, "wb", handle) < 0) return 0;
    m_handle = handle;
    m_open = true;
    return 1;
}

int ZYNVizDDSFileSink::Write(const void* bytes, std::size_t count) {
    if (!m_open) return 0;
    std::size_t done = 0;
    if (ZYNFWrite(m_handle, bytes, count, done) < 0) return 0;
    return done == count ? 1 : 0;
}

int ZYNVizDDSFileSink::Close() {
    if (!m_open) return 0;
    m_open = false;
    return ZYNFClose(m_handle) < 0 ? 0 : 1;
}
