// Memory over a long run: thousands of full frames made, drawn and freed,
// and PNG files decoded and freed, leave the resident size where it was.
#include <gtest/gtest.h>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

TEST(ImageMemory, FullFrameCyclesDoNotGrowMemory) {
    AppDir app;
    RunResult r = app.run_game(R"(
local dir = os.getenv('HOME') .. '/'
local pipe = io.popen('getconf PAGESIZE')
local page = tonumber(pipe:read('l'))
pipe:close()
local function resident()
  local f = io.open('/proc/self/statm')
  local _, pages = f:read('n', 'n')
  f:close()
  return pages * page
end
local G = Gossam
local frame = G.createImage(960, 544, 0, 0, 0, 255)
G.saveImage(dir .. 'frame.png', frame)
local function cycle(i)
  local img = G.createImage(960, 544, i % 256, 7, 9, 128)
  G.blitImage(frame, img, i % 5, 0, true, 1, 0)
  G.killImage(img)
end
for i = 1, 50 do cycle(i) end
local before = resident()
for i = 1, 2000 do cycle(i) end
for i = 1, 100 do G.killImage((G.loadPNG(dir .. 'frame.png'))) end
local growth = resident() - before
-- 2000 leaked frames would be 4 GB; the bound leaves room for allocator caches.
io.stderr:write(string.format('resident growth %.1f MB\n', growth / 1048576))
print(growth < 512 * 1048576)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\n") << r.err;
}

}  // namespace
