#ifndef ZYN_VIZ_DDS_FILE_SINK_H
#define ZYN_VIZ_DDS_FILE_SINK_H

#include <cstddef>

class ZYNUnicodeString;

// The file destination of a DDS save: an owning handle on a file opened for
// writing through the system framework's buffered files. The handle is
// closed when the sink ends, so no failure path can leak it.
class ZYNVizDDSFileSink {
public:
    ZYNVizDDSFileSink() = default;
    ~ZYNVizDDSFileSink();
    ZYNVizDDSFileSink(const ZYNVizDDSFileSink&) = delete;
    ZYNVizDDSFileSink& operator=(const ZYNVizDDSFileSink&) = delete;

    // Creates or replaces the file; 1 on success.
    int Open(const ZYNUnicodeString& path);
    // 1 when every byte was taken; a short or failed write answers 0.
    int Write(const void* bytes, std::size_t count);
    // Flushes and closes; 0 when buffered bytes could not be written or no
    // file was open.
    int Close();

    bool IsOpen() const { return m_open; }

private:
    unsigned int m_handle = 0;
    bool m_open = false;
};

#endif
