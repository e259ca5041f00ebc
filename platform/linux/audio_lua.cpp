// audio_lua.cpp: the Audio functions on Linux. Failures are quiet: a null
// handle and false, false, 0 or nothing, and ALSA never writes to standard
// error.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <system_error>

#include "lua_common/regular_file.hpp"
#include "platform/linux/asahi_audio.hpp"
#include "platform/backend.hpp"

namespace {

std::once_flag alsaQuietOnce;

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports through a process-wide handler that prints by default; it is
// replaced before the first playback thread can call into ALSA.
void keepAlsaQuiet() {
    std::call_once(alsaQuietOnce, [] { snd_lib_error_set_handler(ignoreAlsaError); });
}

bool endsInWav(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

// Every record in the table is this backend's.
AsahiAudioPlayer* as_player(OpenSound* sound) { return static_cast<AsahiAudioPlayer*>(sound); }

AsahiAudioPlayer* findPlayer(const void* handle) {
    std::lock_guard<std::mutex> lock(playersMutex);
    auto found = players.find(handle);
    return found == players.end() ? nullptr : as_player(found->second.get());
}

// Decodes or converts the file; null when it cannot be had as a sound.
std::unique_ptr<AsahiAudioPlayer> openSound(const std::string& path) {
    if (path.empty() || !corvel::is_regular_file(path)) return nullptr;
    auto player = std::make_unique<AsahiAudioPlayer>();
    DecodedAudio decoded;
    if (endsInWav(path)) {
        if (!decodeWav(path, decoded)) return nullptr;
    } else {
        // From here the record owns the converted file: whatever fails
        // below deletes it with the record.
        player->tempPath = convertToWav(path);
        if (player->tempPath.empty() || !decodeWav(player->tempPath, decoded)) return nullptr;
    }
    if (decoded.samples.size() < 2 || decoded.sampleRate == 0) return nullptr;
    player->samples = std::move(decoded.samples);
    player->sampleRate = decoded.sampleRate;
    return player;
}

}  // namespace

int OpenAudio(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string path(text, length);
    AsahiAudioPlayer* handle = nullptr;
    try {
        std::unique_ptr<AsahiAudioPlayer> player = openSound(path);
        if (player) {
            std::lock_guard<std::mutex> lock(playersMutex);
            handle = player.get();
            players.emplace(handle, std::move(player));
        }
    } catch (const std::bad_alloc&) {
        handle = nullptr;  // too large to hold in memory: not a sound
    } catch (const std::length_error&) {
        handle = nullptr;
    }
    lua_pushlightuserdata(L, handle);
    lua_pushboolean(L, handle != nullptr);
    return 2;
}

int PlayAudio(lua_State* L) {
    uint64_t startMs = static_cast<uint64_t>(luaL_checkinteger(L, 3));
    bool loop = lua_toboolean(L, 2);
    AsahiAudioPlayer* player = findPlayer(lua_touserdata(L, 1));
    if (player == nullptr) {
        lua_pushboolean(L, false);
        return 1;
    }
    stopSound(*player);
    keepAlsaQuiet();
    player->stopRequested = false;
    player->playing = true;
    bool started = true;
    try {
        player->thread = std::thread(playbackMain, player, startMs, loop);
    } catch (const std::system_error&) {
        player->playing = false;
        started = false;
    }
    lua_pushboolean(L, started);
    return 1;
}

int PauseAudio(lua_State* L) {
    AsahiAudioPlayer* player = findPlayer(lua_touserdata(L, 1));
    if (player == nullptr) {
        lua_pushinteger(L, 0);
        return 1;
    }
    stopSound(*player);
    lua_pushinteger(L, static_cast<lua_Integer>(player->positionMs.load()));
    return 1;
}

int FreeAudio(lua_State* L) {
    const void* handle = lua_touserdata(L, 1);
    if (handle == nullptr) return 0;
    std::unique_ptr<OpenSound> player;
    {
        std::lock_guard<std::mutex> lock(playersMutex);
        auto found = players.find(handle);
        if (found == players.end()) return 0;
        player = std::move(found->second);
        players.erase(found);
    }
    player.reset();  // stops it and deletes its temporary file, outside the mutex
    return 0;
}

int ClearAudio(lua_State*) {
    std::vector<AsahiAudioPlayer*> open;
    {
        std::lock_guard<std::mutex> lock(playersMutex);
        open.reserve(players.size());
        for (auto& entry : players) open.push_back(as_player(entry.second.get()));
    }
    // All are told first, so that they stop together.
    for (AsahiAudioPlayer* player : open) requestStop(*player);
    for (AsahiAudioPlayer* player : open) stopSound(*player);
    return 0;
}
