// Raw image files: exact bytes written, files read back, untrusted sizes,
// names that are refused and saves that never destroy the previous file.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Colours are cut towards zero and then reduced to their low byte. 256 becomes 00, -1 becomes ff,
// and 300.7 becomes 300 and then 2c, which is 44. The omitted alpha becomes 0.
TEST(ImageRawFile, CreateImageFillsTruncatedLowBytes) {
    RunResult r = run_images(R"(
local a = Gossam.createImage(2, 2, 256, -1, 300.7)
local w, h, bytes, rw, rh = image_dump(a)
print(w, h, hex(bytes), rw, rh)
print(pixel(Gossam.createImage(0, -5, 10, 20, 30, 40), 0, 0))
print(pixel(Gossam.createImage(1, 1, -255.9, 511, 1e300, 0/0), 0, 0))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // -255.9 is cut to -255, whose low byte is 1, and 511 gives 255. NaN gives 0.
    EXPECT_EQ(r.out,
              "2\t2\t00ff2c0000ff2c0000ff2c0000ff2c00\t0\t0\n"
              "10,20,30,40\n"
              "1,255,255,0\n");
}

// The layout is width and height as 8-byte little-endian integers, the pixels, then the same pair
// of sizes for the reflection map and its pixels. The map's sizes are written as zeros when there
// is no map.
TEST(ImageRawFile, SavedFileHasTheExactLayout) {
    RunResult r = run_images(R"(
local img = Gossam.createImage(3, 2, 1, 2, 3, 4)
local path = os.getenv('HOME') .. '/three.gmg'
print(Gossam.saveGossamImage(img, path))
local data = io.open(path, 'rb'):read('a')
print(#data, hex(data:sub(1, 16)), hex(data:sub(-16)))
local back, w, h = Gossam.loadGossamImage(path)
print(w, h, select(3, image_dump(back)) == string.rep('\1\2\3\4', 6))
-- with a 2-by-2 reflection map
local map = image_from(2, 2, string.rep('\9\8\7\6', 4))
Gossam.insertReflection(img, map)
Gossam.saveGossamImage(img, path)
data = io.open(path, 'rb'):read('a')
print(#data, hex(data:sub(41, 56)))
local w2, h2, bytes2, rw, rh, rbytes = image_dump(Gossam.loadGossamImage(path))
print(w2, h2, rw, rh, rbytes == string.rep('\9\8\7\6', 4))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // Without a map the file takes 16 + 3 * 2 * 4 + 16 = 56 bytes. The 2 by 2 map adds 16 more,
    // giving 72, and its sizes start right after byte 40.
    EXPECT_EQ(r.out,
              "true\n"
              "56\t03000000000000000200000000000000\t00000000000000000000000000000000\n"
              "3\t2\ttrue\n"
              "72\t02000000000000000200000000000000\n"
              "3\t2\t2\t2\ttrue\n");
}

// A name must end in .gmg in lower case, dot included. An embedded zero byte is refused as well,
// since a C string would end there and name the file a instead.
TEST(ImageRawFile, NamesAreCheckedBeforeTheFileSystem) {
    RunResult r = run_images(R"(
local img = Gossam.createImage(1, 1, 0, 0, 0, 0)
local home = os.getenv('HOME') .. '/'
for _, name in ipairs({'a.GMG', 'agmg', 'a.gmg.bak', 'gmg', '.gmg', 'a\0b.gmg', 'ok.gmg'}) do
  local saved = Gossam.saveGossamImage(img, home .. name)
  local loaded = Gossam.checkImage((Gossam.loadGossamImage(home .. name)))
  io.write(string.format('%q %s %s\n', name, tostring(saved), tostring(loaded)))
end
print(Gossam.saveGossamImage(nil, home .. 'x.gmg'), io.open(home .. 'x.gmg') == nil)
print(pcall(Gossam.saveGossamImage, nil, {}))
print(Gossam.saveGossamImage(img, home .. 'missing/dir/x.gmg'))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // A nil image makes the save return false and create no file, but a name of the wrong type
    // raises an error even when the image is nil. A folder that does not exist is an ordinary
    // failure: false, with no error raised.
    EXPECT_EQ(r.out,
              "\"a.GMG\" false false\n"
              "\"agmg\" false false\n"
              "\"a.gmg.bak\" false false\n"
              "\"gmg\" false false\n"
              "\".gmg\" true true\n"
              "\"a\\0b.gmg\" false false\n"
              "\"ok.gmg\" true true\n"
              "false\ttrue\n"
              "false\tbad argument #2 to '?' (string expected, got table)\n"
              "false\n");
}

// The whole file is 40 bytes: 16 of sizes, 8 of pixels and 16 for the absent map. The cuts at 12,
// 20, 24 and 30 thus end inside each part in turn or exactly between two parts. Claimed sizes have
// to be checked against the data present, as 30000 by 30000 would mean 3.6 GB.
TEST(ImageRawFile, DamagedFilesLoadNothing) {
    RunResult r = run_images(R"(
local home = os.getenv('HOME') .. '/'
local good = string.pack('<i8i8', 2, 1) .. string.rep('\200', 8) .. string.pack('<i8i8', 0, 0)
local cases = {
  {'whole', good},
  {'extra bytes ignored', good .. 'trailing'},
  {'cut in header', good:sub(1, 12)},
  {'cut in pixels', good:sub(1, 20)},
  {'no reflection header', good:sub(1, 24)},
  {'cut reflection header', good:sub(1, 30)},
  {'negative width', string.pack('<i8i8', -2, 1) .. string.rep('\0', 24)},
  {'negative map', string.pack('<i8i8', 1, 1) .. '\0\0\0\0' .. string.pack('<i8i8', -1, 1)},
  {'map larger than file', string.pack('<i8i8', 1, 1) .. '\0\0\0\0' .. string.pack('<i8i8', 30000, 30000)},
  {'huge claimed size', string.pack('<i8i8', 2000000000, 2000000000) .. 'tiny'},
  {'high bits ignored', string.pack('<i8i8', 0x700000002, 0x100000001) .. string.rep('\7', 8) .. string.pack('<i8i8', 0, 0)},
  {'zero by zero', string.rep('\0', 32)},
}
for _, c in ipairs(cases) do
  gmg_write(home .. 'case.gmg', 0, 0)
  local f = io.open(home .. 'case.gmg', 'wb') f:write(c[2]) f:close()
  local img, w, h = Gossam.loadGossamImage(home .. 'case.gmg')
  io.write(c[1], ': ', tostring(Gossam.checkImage(img)), ' ', tostring(w), ' ', tostring(h), '\n')
end
local dir = home .. 'dir.gmg'
os.execute('mkdir ' .. dir)
print(Gossam.checkImage((Gossam.loadGossamImage(dir))))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // A refused file yields a handle that fails checkImage, together with sizes 0 and 0. Sizes use
    // their low 32 bits, so 0x700000002 by 0x100000001 reads as 2 by 1 and matches the 8 pixel
    // bytes. Two zero headers make a valid empty image, which is not the same as a failed load.
    EXPECT_EQ(r.out,
              "whole: true 2 1\n"
              "extra bytes ignored: true 2 1\n"
              "cut in header: false 0 0\n"
              "cut in pixels: false 0 0\n"
              "no reflection header: false 0 0\n"
              "cut reflection header: false 0 0\n"
              "negative width: false 0 0\n"
              "negative map: false 0 0\n"
              "map larger than file: false 0 0\n"
              "huge claimed size: false 0 0\n"
              "high bits ignored: true 2 1\n"
              "zero by zero: true 0 0\n"
              "false\n");
}

// The folder loses its write permission, but keep.gmg itself stays writable. A save that opened
// the old file in place would therefore still succeed and overwrite it, so the expected false
// shows that the new data goes to another file first.
TEST(ImageRawFile, FailedSaveKeepsThePreviousFile) {
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + R"(
local home = os.getenv('HOME') .. '/'
local img = Gossam.createImage(2, 2, 5, 6, 7, 8)
print(Gossam.saveGossamImage(img, home .. 'keep.gmg'))
os.execute('chmod 555 ' .. home)   -- no new file can be made beside it
local other = Gossam.createImage(9, 9, 1, 1, 1, 1)
print(Gossam.saveGossamImage(other, home .. 'keep.gmg'))
os.execute('chmod 755 ' .. home)
local _, w, h = Gossam.loadGossamImage(home .. 'keep.gmg')
print(w, h)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // As root a read-only folder is still writable, so the second save may
    // succeed there; the file is then the new image, never a damaged one.
    bool root = geteuid() == 0;
    // The sizes tell which image the file holds: 2 by 2 is the first save and 9 by 9 the second.
    // The printed result of the second save must agree with them.
    EXPECT_EQ(r.out, root ? "true\ntrue\n9\t9\n" : "true\nfalse\n2\t2\n");
}

}  // namespace
