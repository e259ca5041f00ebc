// gossam_image.hpp: the GossamImage record and the image contract.
//
// Every maker of an image (here, image files, rendered text, window capture)
// calls gossam_make_image; every operation that replaces a buffer calls
// gossam_replace_pixels or gossam_replace_reflection; only gossam_kill_image
// releases a record. Together they keep the four rules of the contract:
//   1. records and their buffers come from one allocation scheme (new/delete
//      for records, malloc/free for byte buffers);
//   2. an image without a reflection map has 0, 0 and no buffer;
//   3. a new record's address leaves freedGossamImages;
//   4. a replaced buffer is released and the sizes change with it.
//
// Scripts hold images as light userdata with the record's address. Handles
// are unchecked addresses to Lua, so the engine keeps a registry of the live
// records: gossam_image_arg reads any address that is not a live image
// (freed, a font or sound handle, a stray pointer) as the null handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include <lua.hpp>

#include "lua_common/lua_guard.hpp"

struct GossamImage {
    int32_t width;
    int32_t height;
    uint8_t* pixels;       // width * height * 4 bytes, RGBA, rows top to bottom
    int32_t reflWidth;
    int32_t reflHeight;
    uint8_t* reflPixels;   // the reflection map, same layout; none when absent
};

// Addresses that killImage released (engine_state.cpp).
extern std::unordered_set<const GossamImage*> freedGossamImages;
// Addresses of the records made and not yet released (engine_state.cpp).
extern std::unordered_set<const GossamImage*> liveGossamImages;

// Byte buffers of the allocation scheme. gossam_alloc_bytes throws
// std::bad_alloc when the size cannot be had.
uint8_t* gossam_alloc_bytes(size_t size);
void gossam_free_bytes(uint8_t* bytes);

// width * height * 4 in 64 bits; throws std::bad_alloc when negative or when
// it does not fit in size_t.
size_t gossam_buffer_size(int64_t width, int64_t height);

// Makes a record of width x height (both >= 0) with an uninitialised pixel
// buffer (none when either size is 0), no reflection map, registered as live.
// Throws std::bad_alloc; nothing leaks then.
GossamImage* gossam_make_image(int32_t width, int32_t height);

// Takes over a buffer of the allocation scheme as the pixels of a new record.
GossamImage* gossam_adopt_image(int32_t width, int32_t height, uint8_t* pixels);

// Rule 4: releases the old buffer, installs the new one with its sizes.
void gossam_replace_pixels(GossamImage* image, int32_t width, int32_t height, uint8_t* pixels);
void gossam_replace_reflection(GossamImage* image, int32_t width, int32_t height, uint8_t* pixels);

// Releases a live record once; anything else (null, freed, foreign) is ignored.
void gossam_kill_image(GossamImage* image);

// Releases every live record: at process exit, the images a script never
// freed are released with the engine-wide state rather than left behind.
void gossam_release_all_images();

// The live record at this address, or null.
GossamImage* gossam_live_image(const void* address);

// Reads argument arg as an image handle: a live record, or null for anything
// else (not a userdata, freed, foreign).
GossamImage* gossam_image_arg(lua_State* L, int arg);

// Like gossam_image_arg, but raises "Invalid GossamImage userdata (<what>)"
// when the handle is null or the record has no pixel buffer.
GossamImage* gossam_checked_image(lua_State* L, int arg, const char* what);

// Pushes the handle of a record.
void gossam_push_image(lua_State* L, GossamImage* image);

// How the image functions raise a C++ failure: a failed allocation as "not
// enough memory for the image", any other failure with its own text, both
// after the caller's position as luaL_error gives it.
inline constexpr corvel::LuaErrorForm kGossamErrorForm{"not enough memory for the image", true, true, "", true};

// Runs fn and turns standard exceptions into a Lua error, so that a failed
// allocation never crashes the program. Lua's own errors pass through.
template <class Fn>
int gossam_guard(lua_State* L, Fn&& fn) {
    return corvel::lua_guard(L, kGossamErrorForm, std::forward<Fn>(fn));
}

// Lua's plain number conversion: a missing or non-numeric argument reads as 0.
inline double gossam_number(lua_State* L, int arg) { return lua_tonumberx(L, arg, nullptr); }
