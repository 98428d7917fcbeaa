#include "OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace zyntex {

namespace {

// Temporary files alive right now, visible to the signal handler. A slot is
// claimed with a compare-exchange, filled, then published as Live; the
// handler only reads Live slots, with nothing but unlink, which is
// async-signal-safe.
constexpr int kTemporarySlots = 256;
constexpr std::size_t kPathCapacity = 4096;
enum SlotState : int { Free = 0, Claimed = 1, Live = 2 };
struct TemporarySlot {
    std::atomic<int> state{Free};
    bool folder = false;
    char path[kPathCapacity];
};
TemporarySlot g_slots[kTemporarySlots];

int ClaimSlot(const std::string& path, bool folder) {
    if (path.size() >= kPathCapacity) return -1;
    for (int i = 0; i < kTemporarySlots; ++i) {
        int expected = Free;
        if (g_slots[i].state.compare_exchange_strong(expected, Claimed)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].folder = folder;
            g_slots[i].state.store(Live);
            return i;
        }
    }
    return -1;
}

void FreeSlot(int slot) {
    if (slot >= 0) g_slots[slot].state.store(Free);
}

extern "C" void RemoveTemporariesAndExit(int signalNumber) {
    // Files first, so that the folders holding them are empty.
    for (TemporarySlot& slot : g_slots)
        if (slot.state.load() == Live && !slot.folder) unlink(slot.path);
    for (TemporarySlot& slot : g_slots)
        if (slot.state.load() == Live && slot.folder) rmdir(slot.path);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The owner and group, or else the group alone; where neither is the
// user's to give, the file stays the user's.
void KeepOwner(const std::string& path, uid_t owner, gid_t group) {
    if (chown(path.c_str(), owner, group) == 0) return;
    if (chown(path.c_str(), static_cast<uid_t>(-1), group) == 0) return;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void InstallTemporaryFileCleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, RemoveTemporariesAndExit);
    });
}

int RememberTemporary(const std::string& path, bool folder) { return ClaimSlot(path, folder); }

void ForgetTemporary(int handle) { FreeSlot(handle); }

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (!m_temporaryPath.empty()) {
        unlink(m_temporaryPath.c_str());
        FreeSlot(m_slot);
    }
    m_slot = -1;
    m_temporaryPath.clear();
}

bool OutputFile::ResolveTarget(const std::string& finalPath, std::string& error) {
    m_targetPath = finalPath;
    m_keepMode = false;
    struct stat info;
    if (lstat(finalPath.c_str(), &info) != 0) return true;  // a new file
    if (S_ISLNK(info.st_mode)) {
        // Written through, as cp does: the link stays, its file gets the content.
        char* resolved = realpath(finalPath.c_str(), nullptr);
        if (!resolved) {
            error = "cannot write " + finalPath + ": it is a symbolic link to a missing file (" +
                    std::strerror(errno) + "), and zyntex writes through links only to existing files";
            return false;
        }
        m_targetPath = resolved;
        std::free(resolved);
        if (stat(m_targetPath.c_str(), &info) != 0) {
            error = "cannot write " + finalPath + ": " + std::strerror(errno);
            return false;
        }
    }
    if (S_ISDIR(info.st_mode)) {
        error = finalPath + ": is a folder";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot write " + finalPath + ": it is not a regular file, and zyntex replaces only regular files";
        return false;
    }
    // Renaming needs only the folder's permission; the file's own must allow
    // writing too, or the user could not have overwritten it.
    if (access(m_targetPath.c_str(), W_OK) != 0) {
        error = "cannot write " + finalPath + ": " + std::strerror(errno) +
                " (zyntex replaces only files you may write)";
        return false;
    }
    m_keepMode = true;
    m_mode = info.st_mode & 07777;
    m_owner = info.st_uid;
    m_group = info.st_gid;
    return true;
}

bool OutputFile::Open(const std::string& finalPath, std::string& error, const char* forcedSuffix) {
    Discard();
    m_finalPath = finalPath;
    const std::string name = BaseName(finalPath);
    if (name.empty()) {
        error = finalPath + ": the output names a folder, not a file";
        return false;
    }
    if (!ResolveTarget(finalPath, error)) return false;
    const std::string folder = FolderOf(m_targetPath);
    const std::string extension = LowerExtension(name);
    const std::string suffix = forcedSuffix  ? std::string(forcedSuffix)
                               : extension.empty() ? std::string()
                                                   : name.substr(name.size() - extension.size() - 1);
    std::string temporaryName = ".";
    temporaryName += FileStem(name);
    temporaryName += ".zyntex-XXXXXX";
    temporaryName += suffix;
    std::string pattern = JoinPath(folder, temporaryName);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int descriptor = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (descriptor < 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(descriptor);
    m_temporaryPath = buffer.data();
    m_slot = ClaimSlot(m_temporaryPath, false);
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (m_temporaryPath.empty()) {
        error = m_finalPath + ": nothing was written";
        return false;
    }
    struct stat info;
    if (stat(m_temporaryPath.c_str(), &info) != 0 || info.st_size == 0) {
        error = m_finalPath + ": the output came out empty";
        Discard();
        return false;
    }
    if (m_keepMode) {
        // A replaced file keeps its mode, and its owner and group where the
        // user may give them (cp keeps them by writing in place).
        if (m_owner != info.st_uid || m_group != info.st_gid) KeepOwner(m_temporaryPath, m_owner, m_group);
        chmod(m_temporaryPath.c_str(), m_mode);
    } else {
        // New files get the usual permissions, not mkstemp's private 0600.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(m_temporaryPath.c_str(), 0666 & ~mask);
    }
    if (rename(m_temporaryPath.c_str(), m_targetPath.c_str()) != 0) {
        error = "cannot write " + m_finalPath + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    FreeSlot(m_slot);
    m_slot = -1;
    m_temporaryPath.clear();
    return true;
}

bool MakeDirectories(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "the output folder is empty";
        return false;
    }
    std::string partial;
    std::size_t position = 0;
    while (position <= path.size()) {
        const std::size_t slash = path.find('/', position);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        position = end + 1;
        if (partial.empty() || partial == "." || partial == "..") continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + partial + ": " + std::strerror(errno);
            return false;
        }
        if (!IsDirectory(partial)) {
            error = partial + ": exists and is not a folder";
            return false;
        }
    }
    return true;
}

std::string LowerExtension(const std::string& path) {
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string FileStem(const std::string& path) {
    const std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    OutputFile output;
    if (!output.Open(path, error)) return false;
    std::FILE* file = std::fopen(output.TemporaryPath().c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return output.Commit(error);
}

}  // namespace zyntex
