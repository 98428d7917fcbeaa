#ifndef ZYNTEX_OUTPUT_FILE_H
#define ZYNTEX_OUTPUT_FILE_H

#include <string>
#include <vector>

namespace zyntex {

// A file that appears under its final name only when it is complete: the
// content goes to a temporary file in the same folder, which Commit renames
// over the final name. Until then, and when the object goes away without a
// commit, the temporary file is removed, also when the process is stopped
// by SIGINT, SIGTERM or SIGHUP.
//
// Replacing behaves like cp: a symbolic link is written through (the link
// stays, the file it names is replaced), a replaced file keeps its mode, and
// a file the user may not write is refused even where the folder would let
// it be renamed over.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the temporary file beside finalPath; its name ends in the
    // final name's extension, or in suffix when given, so that writers that
    // look at the extension accept it.
    bool Open(const std::string& finalPath, std::string& error, const char* suffix = nullptr);
    const std::string& TemporaryPath() const { return m_temporaryPath; }
    const std::string& FinalPath() const { return m_finalPath; }
    bool Commit(std::string& error);

private:
    void Discard();
    // Sets m_targetPath, the file the rename replaces, and what it keeps.
    bool ResolveTarget(const std::string& finalPath, std::string& error);

    std::string m_finalPath;
    std::string m_targetPath;
    std::string m_temporaryPath;
    bool m_keepMode = false;
    unsigned int m_mode = 0;
    unsigned int m_owner = 0;
    unsigned int m_group = 0;
    int m_slot = -1;
};

// Catches the stop signals so temporary files can be removed; once per process.
void InstallTemporaryFileCleanup();
// Another path the stop signals remove: a file, or a folder removed after
// the files. Answers a handle for ForgetTemporary (-1 when none is free).
int RememberTemporary(const std::string& path, bool folder);
void ForgetTemporary(int handle);

// Makes the folder and its missing parents; an existing folder is fine.
bool MakeDirectories(const std::string& path, std::string& error);

// The lowercase extension without the dot ("dds"), or "" when there is none.
std::string LowerExtension(const std::string& path);
// The file name without folder and extension ("sky" for "in/sky.dds").
std::string FileStem(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a path: "." for a bare name, "/" at the root.
std::string FolderOf(const std::string& path);

bool IsDirectory(const std::string& path);

// Writes text to the file atomically (see OutputFile).
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace zyntex

#endif
