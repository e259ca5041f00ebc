// audio_convert.cpp: sound files other than WAV, converted to a temporary
// WAV file by the first external converter that succeeds.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/asahi_audio.hpp"

namespace {

bool ranCleanly(const std::string& command) {
    int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool nonEmptyFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// A file name as a converter's argument: quoted for the shell, and never
// starting with "-", where a converter would take it for an option.
std::string fileArgument(const std::string& path) {
    return shellQuote(!path.empty() && path[0] == '-' ? "./" + path : path);
}

}  // namespace

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += "'";
    return quoted;
}

std::string convertToWav(const std::string& path) {
    // The converters write into the file mkstemp made: the name stays ours
    // for as long as the sound needs it, and nobody can slip a file of their
    // own in under it.
    std::string temp = "/tmp/corveldusk_asahi_audio_XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return "";
    close(fd);

    // Each must write what decodeWav reads: a plain PCM header (format 1)
    // over 8 or 16-bit samples. ffmpeg and avconv write 16 bits by default,
    // but an extensible header beyond two channels or above 48000 Hz, so
    // their filter keeps mono and stereo at the usual rates as they are and
    // brings anything else there; mpg123 writes 16 bits, at most two
    // channels and 48000 Hz; sox keeps the source's depth (24 bits, floating
    // point, mu-law) and writes an extensible header beyond two channels, so
    // it is asked for 16-bit stereo.
    const std::string src = fileArgument(path), tmp = fileArgument(temp);
    const std::string plainWav =
        " -af 'aformat=channel_layouts=mono|stereo:sample_rates=8000|11025|12000|16000|22050|24000|32000|44100|48000'"
        " -f wav ";
    const std::string commands[] = {
        "ffmpeg -v error -nostdin -y -i " + src + plainWav + tmp + " >/dev/null 2>&1",
        "avconv -v error -nostdin -y -i " + src + plainWav + tmp + " >/dev/null 2>&1",
        "mpg123 -q -w " + tmp + " " + src + " >/dev/null 2>&1",
        "sox " + src + " -t wav -b 16 -c 2 " + tmp + " >/dev/null 2>&1",
    };
    for (const std::string& command : commands) {
        // Whatever a failed converter left behind must not pass for the
        // output of the next one.
        if (truncate(temp.c_str(), 0) != 0) break;
        if (ranCleanly(command) && nonEmptyFile(temp)) return temp;
    }
    std::remove(temp.c_str());
    return "";
}
