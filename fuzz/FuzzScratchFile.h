#ifndef FUZZ_SCRATCH_FILE_H
#define FUZZ_SCRATCH_FILE_H

// One scratch file per fuzzing process, rewritten with every input and
// removed at exit, for the targets whose entry point takes a path. The name
// carries the process id so that parallel runs never share a file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class FuzzScratchFile {
public:
    explicit FuzzScratchFile(const char* extension) {
        const char* dir = std::getenv("TMPDIR");
        m_path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zyn-fuzz-" +
                 std::to_string(static_cast<long>(getpid())) + extension;
    }
    ~FuzzScratchFile() { std::remove(m_path.c_str()); }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    // False when the file cannot be written whole.
    bool Write(const std::uint8_t* data, std::size_t size) const {
        std::FILE* file = std::fopen(m_path.c_str(), "wb");
        if (file == nullptr) return false;
        const bool whole = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && whole;
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

#endif
