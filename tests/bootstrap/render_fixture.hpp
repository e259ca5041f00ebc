// render_fixture.hpp: Lua helpers for the render-stack tests. Prepend
// kRenderLua (which includes kImageLua) to a game script; it defines:
//   home(name)                      a path in the run's HOME
//   png(path, w, h, r, g, b [, a])  writes a solid PNG (alpha 255 by default)
//   png_of(path, img)               writes an image as a PNG and frees it
//   fresh_frame([r, g, b, a])       a new framebuffer of that colour
//   box(r, g, b [, a])  -> "x,y WxH n"  bounding box and count of the
//                                   framebuffer pixels of exactly that colour,
//                                   or "none"
//   watch_calls()                   starts recording the calls below:
//     blits  {layer=, w=, h=, x=, y=, blend=, scale=, rotation=, image=}
//     loads  the paths given to Gossam.loadPNG
//     kills  the handles given to Gossam.killImage (false for nil)
//   blit_text(k) -> "layer:x,y,w"   one recorded blit, in short
// The recorders call the real functions, so the pixels are still drawn.
#pragma once

#include <string>

#include "tests/harness/image_lua.hpp"

namespace corvel_test {

inline const std::string kRenderLua = std::string(kImageLua) + R"LUA(
function home(name) return os.getenv('HOME') .. '/' .. name end
function png(path, w, h, r, g, b, a)
  local img = Gossam.createImage(w, h, r, g, b, a or 255)
  Gossam.saveImage(path, img)
  Gossam.killImage(img)
  return path
end
function png_of(path, img)
  Gossam.saveImage(path, img)
  Gossam.killImage(img)
  return path
end
function fresh_frame(r, g, b, a)
  Gossam.killImage(CORVEL_FRAMEBUFFER)
  CORVEL_FRAMEBUFFER = Gossam.createImage(960, 544, r or 0, g or 0, b or 0, a or 0)
end
function box(r, g, b, a)
  local w, h, bytes = image_dump(CORVEL_FRAMEBUFFER)
  local want = string.char(r, g, b, a or 255)
  local x0, y0, x1, y1, n = math.huge, math.huge, -1, -1, 0
  local from = 1
  while true do
    local at = string.find(bytes, want, from, true)
    if not at then break end
    if (at - 1) % 4 == 0 then
      local p = (at - 1) // 4
      local x, y = p % w, p // w
      x0, y0 = math.min(x0, x), math.min(y0, y)
      x1, y1 = math.max(x1, x), math.max(y1, y)
      n = n + 1
      from = at + 4
    else
      from = at + 1
    end
  end
  if n == 0 then return 'none' end
  return string.format('%d,%d %dx%d %d', x0, y0, x1 - x0 + 1, y1 - y0 + 1, n)
end
local real_blit, real_load, real_kill = Gossam.blitImage, Gossam.loadPNG, Gossam.killImage
function watch_calls()
  blits, loads, kills = {}, {}, {}
  Gossam.blitImage = function(target, image, x, y, blend, scale, rotation)
    local w, h = Gossam.imageSize(image)
    blits[#blits + 1] = {layer = layer, w = w, h = h, x = x, y = y, blend = blend, scale = scale,
                         rotation = rotation, image = image, framebuffer = target == CORVEL_FRAMEBUFFER}
    return real_blit(target, image, x, y, blend, scale, rotation)
  end
  Gossam.loadPNG = function(path)
    loads[#loads + 1] = path
    return real_load(path)
  end
  Gossam.killImage = function(image)
    kills[#kills + 1] = image or false
    return real_kill(image)
  end
end
function blit_text(k)
  local b = blits[k]
  if not b then return 'none' end
  return string.format('%s:%s,%s,%s', tostring(b.layer), tostring(b.x), tostring(b.y), tostring(b.w))
end
function all_blits()
  local parts = {}
  for k = 1, #blits do parts[k] = blit_text(k) end
  return table.concat(parts, ' ')
end
)LUA";

}  // namespace corvel_test
