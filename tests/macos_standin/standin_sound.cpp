// standin_sound.cpp: the stand-in's sound player. It opens WAV files (the
// length is all it needs: data size over byte rate) and plays on the
// stand-in's clock, which only the tests move: a sound without loop that
// reaches its end stops, goes back to 0 and reports it the next time the
// main thread is served; a looping one starts over.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/macos_standin/standin_world.hpp"

namespace {

uint32_t little32(const char* p) {
    return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) | static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

// The length of a WAV file in seconds; false when it is none.
bool wav_duration(const std::string& path, double& seconds) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    uint32_t byte_rate = 0;
    char chunk[8];
    while (in.read(chunk, 8)) {
        uint32_t size = little32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            char fmt[16];
            if (!in.read(fmt, 16)) return false;
            byte_rate = little32(fmt + 8);
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (byte_rate == 0) return false;
            seconds = static_cast<double>(size) / byte_rate;
            return true;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return false;
}

}  // namespace

double standin_player_time(const SystemPlayer& player) {
    if (!player.playing) return player.position;
    double t = player.position + (standin().clock - player.startedAt) / 1000.0;
    if (player.loop && player.duration > 0) return std::fmod(t, player.duration);
    return std::min(t, player.duration);
}

void standin_finish_sounds() {
    for (auto& player : standin().players) {
        if (!player->playing || player->loop) continue;
        if (player->position + (standin().clock - player->startedAt) / 1000.0 < player->duration) continue;
        player->playing = false;
        player->position = 0;
        macos_on_sound_finished(player->sound);
    }
}

SystemPlayer* mac_player_open(std::string_view path, const void* sound) {
    double duration = 0;
    if (!wav_duration(std::string(path), duration)) {
        std::fprintf(stderr, "Error creating player: The file \"%.*s\" couldn't be opened.\n",
                     static_cast<int>(path.size()), path.data());
        return nullptr;
    }
    auto player = std::make_unique<SystemPlayer>();
    player->sound = sound;
    player->duration = duration;
    SystemPlayer* made = player.get();
    standin().players.push_back(std::move(player));
    return made;
}

bool mac_player_play(SystemPlayer* player, double seconds, bool loop) {
    player->position = seconds;
    player->lastStart = seconds;
    player->loop = loop;
    player->startedAt = standin().clock;
    player->playing = true;
    ++player->plays;
    return true;
}

void mac_player_stop(SystemPlayer* player) {
    player->position = standin_player_time(*player);
    player->playing = false;
}

double mac_player_time(SystemPlayer* player) { return standin_player_time(*player); }

double mac_player_duration(SystemPlayer* player) { return player->duration; }

void mac_player_release(SystemPlayer* player) { standin_erase(standin().players, player); }
