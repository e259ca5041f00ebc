// wav_decode.cpp: PCM WAV files (8-bit unsigned or 16-bit signed, any
// channel count) decoded into interleaved stereo 16-bit samples.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "lua_common/regular_file.hpp"
#include "platform/linux/asahi_audio.hpp"

namespace {

struct FileCloser {
    // unique_ptr calls this only for a non-null pointer, so each early return of decodeWav closes
    // the file and a failed open closes nothing.
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: a byte of 128 or more shifted by 24 as a plain int would
// run into the sign bit.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// With an item size of 1, fread returns a byte count, so a read cut short by the end of the file
// counts as failure.
bool readExact(FILE* f, void* into, size_t size) { return std::fread(into, 1, size, f) == size; }

// Bytes left between the read position and the end of the file.
uint64_t bytesLeft(FILE* f, uint64_t fileSize) {
    long at = std::ftell(f);
    // An unknown position gives 0, which makes the caller refuse any data chunk that is not empty.
    if (at < 0 || static_cast<uint64_t>(at) > fileSize) return 0;
    return fileSize - static_cast<uint64_t>(at);
}

struct Format {
    uint16_t audioFormat = 0, channels = 0, bitsPerSample = 0;
    uint32_t sampleRate = 0;
};

int16_t sampleAt(const uint8_t* p, uint16_t bits) {
    // Moves the unsigned midpoint 128 to 0 and widens to 16 bits: 0 gives -32768, 128 gives 0, 255
    // gives 32512.
    if (bits == 8) return static_cast<int16_t>((static_cast<int32_t>(p[0]) - 128) * 256);
    return static_cast<int16_t>(le16(p));
}

}  // namespace

bool decodeWav(const std::string& path, DecodedAudio& out) {
    int64_t openedSize = 0;
    File file(corvel::open_regular_file(path, openedSize));
    if (!file) return false;
    FILE* f = file.get();
    const uint64_t fileSize = static_cast<uint64_t>(openedSize);

    uint8_t header[12];
    // The size in bytes 4 to 7 is not checked.
    if (!readExact(f, header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;

    Format format;
    bool haveFormat = false, haveData = false;
    std::vector<uint8_t> data;
    // The two chunks may come in either order; whatever follows the second is not parsed.
    while (!(haveFormat && haveData)) {
        uint8_t chunk[8];
        if (!readExact(f, chunk, 8)) break;  // the file ends
        uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return false;
            uint8_t fmt[16];
            if (!readExact(f, fmt, 16)) return false;
            format.audioFormat = le16(fmt);
            format.channels = le16(fmt + 2);
            format.sampleRate = le32(fmt + 4);
            format.bitsPerSample = le16(fmt + 14);
            // A longer format chunk has its extra bytes skipped, so the next read starts at a
            // chunk boundary.
            if (size > 16 && std::fseek(f, static_cast<long>(size - 16), SEEK_CUR) != 0) return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The declared size is only believed as far as the file goes.
            if (size > bytesLeft(f, fileSize)) return false;
            data.resize(size);
            if (size > 0 && !readExact(f, data.data(), size)) return false;
            haveData = true;
        } else if (std::fseek(f, static_cast<long>(size), SEEK_CUR) != 0) {
            break;
        }
        // RIFF pads a chunk of odd size with one byte that its size leaves out.
        if ((size & 1) != 0 && std::fseek(f, 1, SEEK_CUR) != 0) break;
    }

    if (!haveFormat || !haveData || data.empty() || format.channels == 0 || format.sampleRate == 0 ||
        format.audioFormat != 1 || (format.bitsPerSample != 8 && format.bitsPerSample != 16))
        return false;
    const size_t bytesPerSample = format.bitsPerSample / 8;
    const size_t frameSize = bytesPerSample * format.channels;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, 4 per frame, give 2
    // frames.
    const size_t frames = data.size() / frameSize;
    if (frames == 0) return false;

    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = data.data() + i * frameSize;
        int16_t left = sampleAt(frame, format.bitsPerSample);
        // Mono is copied to both sides; channels past the second are ignored.
        int16_t right = format.channels > 1 ? sampleAt(frame + bytesPerSample, format.bitsPerSample) : left;
        samples[i * 2] = left;
        samples[i * 2 + 1] = right;
    }
    // out is written only here, so a failed decode leaves it as it was.
    out.samples = std::move(samples);
    out.sampleRate = format.sampleRate;
    return true;
}
