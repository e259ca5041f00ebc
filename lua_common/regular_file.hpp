// regular_file.hpp: opening a file for reading only when it is a regular
// file, as every reader of a file a player may have been given does
// (".gmg" images, PNG pictures, text models, WAV sounds).
//
// A FIFO blocks the open until some writer comes, and a device such as
// /dev/zero or /dev/urandom never ends: a reader that took either would
// hang or read until memory runs out. The name is checked before it is
// opened (opening some devices is itself an action), and the opened file
// again, since the name may have been changed in between; the open never
// waits (O_NONBLOCK) and never takes a terminal as the controlling one.
// Reads stop at the size the file had when it was opened, so a file that
// grows while it is read cannot make them endless either.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace corvel {

// True when path (links followed) names a regular file.
inline bool is_regular_file(const std::string& path) {
    struct stat st {};
    return path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file at path opened for binary reading, or null when it cannot be
// opened or is not a regular file; size is then its size in bytes.
inline std::FILE* open_regular_file(const std::string& path, int64_t& size) {
    if (!is_regular_file(path)) return nullptr;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    size = static_cast<int64_t>(st.st_size);
    return stream;
}

// The whole content of the regular file at path, at most the size it had
// when opened. False when it cannot be opened, is not a regular file, or a
// read fails. Throws std::bad_alloc when its size cannot be held.
inline bool read_regular_file(const std::string& path, std::string& content) {
    int64_t size = 0;
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> stream(open_regular_file(path, size));
    if (!stream) return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), stream.get());
    if (std::ferror(stream.get()) != 0) return false;
    bytes.resize(got);  // a file that shrank meanwhile gives what it still held
    content.swap(bytes);
    return true;
}

}  // namespace corvel
