// corvel_table.hpp: the native functions of the Corvel table: clocks, sleep,
// screen buttons, the checksum and the program directory.
#pragma once

#include <cstdint>
#include <string_view>

#include <lua.hpp>

int lua_sleep(lua_State* L);
int getGClock(lua_State* L);
int getClock(lua_State* L);
int getPath(lua_State* L);
int pushButton(lua_State* L);
int clearButtons(lua_State* L);
int lua_checkbounds(lua_State* L);
int lua_calculateChecksum(lua_State* L);

namespace corvel {
// Sleeps for ms milliseconds, going on after a signal for the time that remains.
void sleep_ms(int32_t ms);
// The 32-bit rotate-and-add checksum over every byte of the text.
uint32_t checksum(std::string_view bytes);
// The id of the first pushed button strictly containing (x, y), or 0.
int32_t button_at(int32_t x, int32_t y);
}  // namespace corvel
