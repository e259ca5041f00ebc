// fuzz_wav.cpp: the WAV decoder of the Linux backend (decodeWav) on a file
// of the input's bytes. A decoded sound holds whole stereo frames at a rate
// above 0.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "platform/linux/asahi_audio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        corvel_fuzz::write_scratch("input.wav", std::string_view(reinterpret_cast<const char*>(data), size));
    DecodedAudio decoded;
    if (decodeWav(path, decoded) &&
        (decoded.samples.empty() || decoded.samples.size() % 2 != 0 || decoded.sampleRate == 0))
        std::abort();
    return 0;
}
