// wav_fixture.hpp: WAV files made byte by byte, including the malformed
// ones a decoder must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvel_test {

inline std::string le16(uint16_t v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
inline std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v & 0xffff)) + le16(static_cast<uint16_t>(v >> 16)); }

// A chunk with its declared size, padded to an even length.
inline std::string chunk(const std::string& id, const std::string& payload) {
    std::string c = id + le32(static_cast<uint32_t>(payload.size())) + payload;
    if (payload.size() % 2 != 0) c += '\0';
    return c;
}

inline std::string fmt_payload(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

inline std::string riff(const std::string& chunks) {
    return "RIFF" + le32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

inline std::string pcm16(const std::vector<int16_t>& samples) {
    std::string out;
    for (int16_t s : samples) out += le16(static_cast<uint16_t>(s));
    return out;
}

inline std::string wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    return riff(chunk("fmt ", fmt_payload(1, channels, rate, 16)) + chunk("data", pcm16(samples)));
}

// Stereo samples whose frame i carries i: left the low 16 bits, right the
// high ones (see frame_id), so every frame of a capture says where it came from.
inline std::vector<int16_t> frame_id_samples(uint32_t frames, uint32_t first = 0) {
    std::vector<int16_t> s;
    for (uint32_t i = first; i < first + frames; ++i) {
        s.push_back(static_cast<int16_t>(static_cast<uint16_t>(i & 0xffff)));
        s.push_back(static_cast<int16_t>(static_cast<uint16_t>(i >> 16)));
    }
    return s;
}

}  // namespace corvel_test
