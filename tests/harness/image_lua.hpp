// image_lua.hpp: Lua helpers for tests that check image pixels exactly.
// Prepend kImageLua to a game script; it defines:
//   gmg_write(path, w, h, bytes [, rw, rh, rbytes])  writes a raw image file
//   image_from(w, h, bytes [, rw, rh, rbytes])       an image made from bytes
//   image_dump(img)  -> w, h, bytes, rw, rh, rbytes  the record as saved
//   pixel(img, x, y) -> "r,g,b,a"
//   hex(bytes)       -> "0a1bff..." (two digits a byte)
// Images travel through the engine's own raw files (".gmg"), so a test sees
// exactly the bytes the engine holds.
#pragma once

#include <string>

#include "tests/harness/app_dir.hpp"

namespace corvel_test {

inline constexpr const char* kImageLua = R"LUA(
local gmg_dir = os.getenv('HOME') .. '/'
local gmg_serial = 0
local function gmg_temp()
  gmg_serial = gmg_serial + 1
  return gmg_dir .. 'test-image-' .. gmg_serial .. '.gmg'
end
function gmg_write(path, w, h, bytes, rw, rh, rbytes)
  local f = assert(io.open(path, 'wb'))
  f:write(string.pack('<i8i8', w, h), bytes or '', string.pack('<i8i8', rw or 0, rh or 0), rbytes or '')
  f:close()
end
function image_from(w, h, bytes, rw, rh, rbytes)
  local path = gmg_temp()
  gmg_write(path, w, h, bytes, rw, rh, rbytes)
  local img = Gossam.loadGossamImage(path)
  os.remove(path)
  assert(Gossam.checkImage(img), 'fixture image did not load')
  return img
end
function image_dump(img)
  local path = gmg_temp()
  assert(Gossam.saveGossamImage(img, path), 'image did not save')
  local f = assert(io.open(path, 'rb'))
  local data = f:read('a')
  f:close()
  os.remove(path)
  local w, h, at = string.unpack('<i8i8', data)
  local bytes = data:sub(at, at + w * h * 4 - 1)
  local rw, rh, rat = string.unpack('<i8i8', data, at + w * h * 4)
  return w, h, bytes, rw, rh, data:sub(rat, rat + rw * rh * 4 - 1)
end
function pixel(img, x, y)
  local w, h, bytes = image_dump(img)
  local i = (y * w + x) * 4
  return string.format('%d,%d,%d,%d', bytes:byte(i + 1, i + 4))
end
function hex(bytes)
  return (bytes:gsub('.', function(c) return string.format('%02x', c:byte()) end))
end
)LUA";

// Runs a game script with the helpers above in a new application directory.
inline RunResult run_images(const std::string& lua) { return run_in_fresh_app(std::string(kImageLua) + lua); }

}  // namespace corvel_test
