// background_game.hpp: a game run on a thread of the test, so that the test
// can act on its window or its sound while it runs. The game and the test
// speak through small files in the run's HOME: kSyncLua gives the game
// tell(name, text), heard(name) and await(name); the test has the same.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "tests/harness/app_dir.hpp"

namespace corvel_test {

// Prepend to a game script. await pumps the window while it waits.
inline constexpr const char* kSyncLua = R"LUA(
local sync_dir = os.getenv('HOME') .. '/'
function tell(name, text)
  local f = assert(io.open(sync_dir .. name .. '.part', 'wb'))
  f:write(text or '')
  f:close()
  assert(os.rename(sync_dir .. name .. '.part', sync_dir .. name))
end
function heard(name)
  local f = io.open(sync_dir .. name, 'rb')
  if not f then return nil end
  local text = f:read('a')
  f:close()
  return text
end
function await(name)
  for _ = 1, 3000 do
    local text = heard(name)
    if text then return text end
    Metal.forceUpdate()
    Corvel.sleep(10)
  end
  error('the test never said ' .. name)
end
-- Pumps events and polls input until fn() is true; false after 5 seconds.
function poll_until(fn)
  for _ = 1, 500 do
    Metal.forceUpdate()
    Metal.updateInput()
    if fn() then return true end
    Corvel.sleep(10)
  end
  return false
end
)LUA";

class BackgroundGame {
  public:
    BackgroundGame(const AppDir& app, const std::string& lua, RunOptions options);
    ~BackgroundGame();
    BackgroundGame(const BackgroundGame&) = delete;
    BackgroundGame& operator=(const BackgroundGame&) = delete;

    // Waits for the game to tell name; false when it ended first or after
    // timeout_ms.
    bool wait_for(const std::string& name, int timeout_ms = 30000);
    std::string heard(const std::string& name) const;
    void tell(const std::string& name, const std::string& text = "") const;
    // Waits for the game to end and gives its result.
    RunResult finish();

  private:
    const AppDir& app_;
    RunResult result_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace corvel_test
