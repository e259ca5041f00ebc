// standin_fixture.hpp: Lua helpers for the tests that run game scripts on
// corveldusk-macos-standin. Prepend kStandinLua (which includes kImageLua)
// to a game script or pass it as the prelude of expect_game_cases (whose
// cases then() of game_cases.hpp writes); it defines:
//   home(name)                  a path in the run's HOME
//   null(h)                     whether h is the null light userdata
//   win()                       Standin.window()
//   solid(w, h, r, g, b, a)     a new image of one colour
//   capture()                   Metal.getWindow() -> image, w, h ("null" when none)
//   present(img)                renders img and pumps the events once
#pragma once

#include <string>

#include "tests/harness/image_lua.hpp"

namespace corvel_test {

inline const std::string kStandinLua = std::string(kImageLua) + R"LUA(
function home(name) return os.getenv('HOME') .. '/' .. name end
function null(h) return type(h) == 'userdata' and string.format('%p', h) == '(null)' end
function win() return Standin.window() end
function solid(w, h, r, g, b, a) return Gossam.createImage(w, h, r, g, b, a) end
function capture()
  local img = Metal.getWindow()
  if null(img) then return 'null' end
  local w, h = Gossam.imageSize(img)
  return img, w, h
end
function present(img)
  Metal.renderImage(img)
  Metal.forceUpdate()
end
)LUA";

}  // namespace corvel_test
