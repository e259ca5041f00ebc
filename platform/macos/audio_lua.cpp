// audio_lua.cpp: the Audio functions on macOS. Each holds the mutex of the
// table of open sounds for the whole of its work, and looks every handle up
// in the table: a handle that is not an open sound (freed, an image, a stray
// address) gives false, 0 or nothing.
#include <memory>
#include <mutex>
#include <new>

#include "platform/backend.hpp"
#include "platform/macos/mac_sound.hpp"
#include "platform/macos/mac_strings.hpp"

namespace {

// Every record in the table is this backend's. Called with the mutex held.
MacSound* find_sound(const void* handle) {
    auto found = players.find(handle);
    return found == players.end() ? nullptr : static_cast<MacSound*>(found->second.get());
}

}  // namespace

int OpenAudio(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string_view path(text, length);
    std::lock_guard<std::mutex> lock(playersMutex);
    MacSound* handle = nullptr;
    // The system makes a file URL of the path's UTF-8 text: a path that is
    // not UTF-8 cannot be opened.
    if (corvel::whole_path(text, length) && valid_utf8(path)) {
        try {
            auto sound = std::make_unique<MacSound>();
            sound->player = mac_player_open(path, sound.get());
            if (sound->player != nullptr) {
                MacSound* record = sound.get();
                players.emplace(record, std::move(sound));
                handle = record;
            }
        } catch (const std::bad_alloc&) {
            handle = nullptr;  // the record gave its player up as it went
        }
    }
    lua_pushlightuserdata(L, handle);
    lua_pushboolean(L, handle != nullptr);
    return 2;
}

int PlayAudio(lua_State* L) {
    lua_Integer start_ms = luaL_checkinteger(L, 3);
    bool loop = lua_toboolean(L, 2);
    const void* handle = lua_touserdata(L, 1);
    std::lock_guard<std::mutex> lock(playersMutex);
    MacSound* sound = find_sound(handle);
    if (sound != nullptr) sound->playAtOffset(start_seconds(start_ms), loop);
    lua_pushboolean(L, sound != nullptr && sound->isPlaying);
    return 1;
}

int PauseAudio(lua_State* L) {
    const void* handle = lua_touserdata(L, 1);
    std::lock_guard<std::mutex> lock(playersMutex);
    uint64_t offset = 0;
    if (MacSound* sound = find_sound(handle)) {
        offset = sound->currentOffset();
        sound->stop();
    }
    // The unsigned position as Lua's integer: Audio.play reads it back as
    // unsigned, so pause and play round-trip every value.
    lua_pushinteger(L, static_cast<lua_Integer>(offset));
    return 1;
}

int FreeAudio(lua_State* L) {
    const void* handle = lua_touserdata(L, 1);
    if (handle == nullptr) return 0;
    std::lock_guard<std::mutex> lock(playersMutex);
    auto found = players.find(handle);
    if (found == players.end()) return 0;
    static_cast<MacSound*>(found->second.get())->stop();
    players.erase(found);  // gives the player up
    return 0;
}

int ClearAudio(lua_State*) {
    std::lock_guard<std::mutex> lock(playersMutex);
    for (auto& entry : players) static_cast<MacSound*>(entry.second.get())->stop();
    return 0;
}
