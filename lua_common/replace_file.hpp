// replace_file.hpp: writing a whole file so that a failed write never
// destroys the file it replaces (".gmg" images, PNG files, text models).
//
// The content goes to a new file beside the target, in the same folder so
// that the rename stays on one file system, and that file is renamed over
// the target only when every byte was written and the file closed without
// error. On any failure the new file is removed and the old one stays as it
// was. A target that exists and is not a regular file (a device such as
// /dev/full, a pipe) has no content to keep and must not be replaced by a
// regular file: it is written in place, as a plain fopen would.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <functional>
#include <string>

namespace corvel {

// The longest name of one file (a path's last part) the systems take.
inline constexpr size_t kLongestFileName = 255;

// The temporary name beside path, ending in suffix: the target's name cut
// (at a character's start, since some file systems take only UTF-8 names)
// so that the temporary one stays within kLongestFileName however long the
// target's name is.
inline std::string temporary_name_beside(const std::string& path, const std::string& suffix) {
    size_t name_start = path.rfind('/');
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    size_t keep = path.size() - name_start;
    size_t room = suffix.size() < kLongestFileName ? kLongestFileName - suffix.size() : 0;
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(path[name_start + keep]) & 0xC0) == 0x80) --keep;
    }
    return path.substr(0, name_start + keep) + suffix;
}

// write puts the whole content into the stream and answers whether every
// write succeeded. Answers true when the target holds the new content.
inline bool replace_file(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        bool ok = write(f);
        ok = (std::fclose(f) == 0) && ok;  // buffered bytes meet a full device only here
        return ok;
    }
    // A name of this process alone: O_EXCL never opens a file (or follows a
    // link) that is already there, and mode 0666 lets the umask give the
    // permissions a plain fopen would. Threads of the text generator may
    // save at once, hence the shared serial number.
    static std::atomic<unsigned long> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = temporary_name_beside(path, ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(stamp) + "-" +
                                               std::to_string(serial.fetch_add(1)));
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = write(f);
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace corvel
