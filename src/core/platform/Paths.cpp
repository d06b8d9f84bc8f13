/*
 * Locates the per-user folders, and reads and replaces whole files. Each path request goes through
 * XdgDir, which also tries to create the folder. Writing goes to a temporary file that takes the
 * final name only after its data has been synced; failures before then remove it and throw, while
 * ReadFile reports failure by its result.
 */
#include "core/platform/Paths.h"

#include "core/platform/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace torvex {

namespace {

std::string XdgDir(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    std::string base;
    // Only an absolute path counts; an unset, empty or relative variable falls back to HOME, and
    // to /tmp without that.
    if (v && *v == '/') {
        base = v;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + fallback;
    }
    const std::string dir = base + "/torvex";
    std::error_code ec;
    // The error code form does not throw, so a folder that can't be made shows up later, when a
    // file in it is opened.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace

std::string ConfigDir() { return XdgDir("XDG_CONFIG_HOME", "/.config"); }
std::string DataDir() { return XdgDir("XDG_DATA_HOME", "/.local/share"); }
std::string DataFile(const std::string& name) { return DataDir() + "/" + name; }
std::string ConfigFile(const std::string& name) { return ConfigDir() + "/" + name; }

void WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned mode) {
    // Made beside the target because a rename can replace a file atomically only within one file
    // system. mkstemp fills in the X's in place.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw ETorvexError("Cannot write " + path + ": " + std::strerror(errno));
    ::fchmod(fd, static_cast<mode_t>(mode));
    size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the bytes, so the loop goes on from `done`; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, since close and unlink may overwrite errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            throw ETorvexError("Cannot write " + path + ": " + why);
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw ETorvexError("Cannot write " + path + ": " + why);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw ETorvexError("Cannot write " + path + ": " + why);
    }
}

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets a fail flag on `ss`, not on `in`, so it still counts as read. On failure
    // `bytes` is left untouched.
    if (in.bad())
        return false;
    bytes = ss.str();
    return true;
}

}  // namespace torvex
