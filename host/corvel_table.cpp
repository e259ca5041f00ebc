// corvel_table.cpp: the Corvel table's clocks, sleep, screen buttons, checksum
// and program directory. Everything here runs on the script thread.
#include "host/corvel_table.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "host/engine_state.hpp"
#include "lua_common/lua_numbers.hpp"

namespace corvel {

void sleep_ms(int32_t ms) {
    if (ms <= 0) return;
    timespec wanted{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec left{};
    // nanosleep reports the unslept time when a signal cuts it short.
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

// Start value and weighting are fixed so that save files keep their sums: the
// running value is rotated left by 7 bits and the byte, weighted by the odd
// factor 2i+1 of its position i, is added modulo 2^32.
uint32_t checksum(std::string_view bytes) {
    uint32_t sum = 0x2F6B1C3Du;
    uint32_t weight = 1;
    for (unsigned char byte : bytes) {
        sum = ((sum << 7) | (sum >> 25)) + static_cast<uint32_t>(byte) * weight;
        weight += 2;
    }
    return sum;
}

int32_t button_at(int32_t x, int32_t y) {
    for (const buttonVec& b : buttons) {
        if (std::min(b.x1, b.x2) < x && x < std::max(b.x1, b.x2) &&
            std::min(b.y1, b.y2) < y && y < std::max(b.y1, b.y2))
            return b.id;
    }
    return 0;
}

}  // namespace corvel

namespace {
lua_Integer whole_ms_since(WallClock::time_point origin, WallClock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - origin).count();
}
}  // namespace

int lua_sleep(lua_State* L) {
    corvel::sleep_ms(corvel::saturate_int32(luaL_checknumber(L, 1)));
    return 0;
}

int getGClock(lua_State* L) {
    lua_pushinteger(L, whole_ms_since(gtime, WallClock::now()));
    return 1;
}

int getClock(lua_State* L) {
    WallClock::time_point now = WallClock::now();
    lua_pushinteger(L, whole_ms_since(wtime, now));
    wtime = now;
    return 1;
}

int getPath(lua_State* L) {
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

int pushButton(lua_State* L) {
    buttonVec b{corvel::check_int32(L, 1), corvel::check_int32(L, 2), corvel::check_int32(L, 3),
                corvel::check_int32(L, 4), corvel::check_int32(L, 5)};
    buttons.push_back(b);
    return 0;
}

int clearButtons(lua_State* L) {
    buttons.clear();
    return 0;
}

int lua_checkbounds(lua_State* L) {
    int32_t x = corvel::check_int32(L, 1);
    int32_t y = corvel::check_int32(L, 2);
    lua_pushinteger(L, corvel::button_at(x, y));
    return 1;
}

int lua_calculateChecksum(lua_State* L) {
    int type = lua_type(L, 1);
    if (lua_gettop(L) != 1 || (type != LUA_TSTRING && type != LUA_TNUMBER))
        return luaL_error(L, "Expected a single string argument");
    size_t len = 0;
    const char* text = lua_tolstring(L, 1, &len);  // a number becomes its Lua text
    lua_pushinteger(L, static_cast<lua_Integer>(corvel::checksum({text, len})));
    return 1;
}
