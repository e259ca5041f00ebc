// PNG files: a round trip through the engine, files written by other
// encoders (Python's zlib and ImageMagick) in every colour type and bit
// depth, the error line and message of a file that cannot be read, and the
// argument checks of saveImage.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

// Writes PNG files of every colour type and bit depth, unfiltered, into the
// folder given, and beside each one line of expected.txt:
//   name width height <the 8-bit RGBA bytes, in hex>
// The expected bytes follow the PNG rules for widening to 8-bit RGBA:
// low bit depths scaled to 0..255, 16-bit samples by their high byte, a
// tRNS colour key or palette alpha giving the alpha, else 255.
const char* kPythonEncoder = R"PY(
import os, struct, sys, zlib
out = sys.argv[1]
W, H = 5, 3
expected = open(os.path.join(out, 'expected.txt'), 'w')

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

def pack(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    bits, count, row = 0, 0, bytearray()
    for s in samples:
        bits = (bits << depth) | s
        count += depth
        if count == 8:
            row.append(bits)
            bits, count = 0, 0
    if count:
        row.append(bits << (8 - count))
    return bytes(row)

def write(name, depth, kind, rows, rgba, extra=b''):
    # rows: per row the list of samples; rgba: per pixel the expected 4 bytes
    header = struct.pack('>IIBBBBB', W, H, depth, kind, 0, 0, 0)
    raw = b''.join(b'\0' + pack(r, depth) for r in rows)
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
    open(os.path.join(out, name + '.png'), 'wb').write(data)
    expected.write('%s %d %d %s\n' % (name, W, H, bytes(v for p in rgba for v in p).hex()))

def pixels():
    return [(x, y) for y in range(H) for x in range(W)]

for depth in (1, 2, 4, 8, 16):
    top = (1 << depth) - 1
    value = lambda x, y: (x * 3 + y * 5) % (top + 1) if depth < 16 else (x * 9000 + y * 13000 + 77) % 65536
    rows = [[value(x, y) for x in range(W)] for y in range(H)]
    grey = lambda v: v * 255 // top if depth < 16 else v >> 8
    write('grey%d' % depth, depth, 0, rows, [(grey(value(x, y)),) * 3 + (255,) for x, y in pixels()])

# grey with a colour key: value 7 is transparent
rows = [[(x + y * 5) % 9 + 3 for x in range(W)] for y in range(H)]
write('grey8-key', 8, 0, rows, [(v, v, v, 0 if v == 7 else 255) for v in (r for row in rows for r in row)],
      chunk(b'tRNS', struct.pack('>H', 7)))

for depth in (8, 16):
    scale = 1 if depth == 8 else 257
    ga = lambda x, y: ((x * 40 + y * 7) % 256, (x * 60 + y * 90 + 1) % 256)
    rows = [[s * scale + (x if depth == 16 else 0) for x in range(W) for s in ga(x, y)] for y in range(H)]
    write('grey-alpha%d' % depth, depth, 4, rows, [(g, g, g, a) for g, a in (ga(x, y) for x, y in pixels())])

for depth in (8, 16):
    scale = 1 if depth == 8 else 257
    rgb = lambda x, y: ((x * 50) % 256, (y * 100 + 3) % 256, (x * y * 17 + 200) % 256)
    rows = [[c * scale for x in range(W) for c in rgb(x, y)] for y in range(H)]
    write('rgb%d' % depth, depth, 2, rows, [rgb(x, y) + (255,) for x, y in pixels()])
    rgba = lambda x, y: ((x * 50) % 256, (y * 100 + 3) % 256, (x * 29 + y) % 256, (x * 60 + y * 20) % 256)
    rows = [[c * scale for x in range(W) for c in rgba(x, y)] for y in range(H)]
    write('rgba%d' % depth, depth, 6, rows, [rgba(x, y) for x, y in pixels()])

# RGB with a colour key: (50, 103, 217) is pixel (1, 1)
rgb = lambda x, y: ((x * 50) % 256, (y * 100 + 3) % 256, (x * y * 17 + 200) % 256)
rows = [[c for x in range(W) for c in rgb(x, y)] for y in range(H)]
write('rgb8-key', 8, 2, rows, [rgb(x, y) + (0 if (x, y) == (1, 1) else 255,) for x, y in pixels()],
      chunk(b'tRNS', struct.pack('>HHH', 50, 103, 217)))

for depth in (1, 2, 4, 8):
    entries = min(1 << depth, 6)
    palette = [((i * 70) % 256, (i * 30 + 5) % 256, 255 - i * 20) for i in range(entries)]
    alphas = [255 - i * 50 for i in range(min(entries, 3))]  # the rest opaque
    index = lambda x, y: (x + y * 2) % entries
    rows = [[index(x, y) for x in range(W)] for y in range(H)]
    alpha = lambda i: alphas[i] if i < len(alphas) else 255
    write('palette%d' % depth, depth, 3, rows, [palette[index(x, y)] + (alpha(index(x, y)),) for x, y in pixels()],
          chunk(b'PLTE', bytes(c for p in palette for c in p)) + chunk(b'tRNS', bytes(alphas)))
expected.close()
)PY";

// The game: loads every file of expected.txt and compares its pixels.
const char* kCompareLua = R"LUA(
local dir = os.getenv('HOME') .. '/png/'
for line in io.lines(dir .. 'expected.txt') do
  local name, w, h, want = line:match('^(%S+) (%d+) (%d+) (%x+)$')
  local img, got_h, got_w = Gossam.loadPNG(dir .. name .. '.png')
  local _, _, bytes = image_dump(img)
  local same = got_w == tonumber(w) and got_h == tonumber(h) and hex(bytes) == want
  print(name, same and 'ok' or ('got ' .. got_w .. 'x' .. got_h .. ' ' .. hex(bytes)))
  Gossam.killImage(img)
end
)LUA";

// The Python script writes 17 images of 5 by 3 pixels with their expected bytes, and the game
// decodes each and compares. Width 5 matters: at depths 1, 2 and 4 a row takes 5, 10 and 20 bits,
// so its last byte is padded and the next row must start on a new byte. Two values worked out: in
// grey2, pixel (2, 0) has sample 6 % 4 = 2, which becomes 2 * 255 // 3 = 170; in grey16, pixel (1,
// 0) has sample 9077, whose high byte is 35.
TEST(PngFile, FilesOfAnotherEncoderDecodeToTheirPixels) {
    AppDir app;
    // The script creates files but no folder, so home/png has to be there before it runs; writing
    // the script into it comes first.
    app.write("home/png/encoder.py", kPythonEncoder);
    std::string dir = app.file("home/png");
    // The folder goes in as the script's only argument, in single quotes so that spaces do not
    // split it. A missing python3 or an exception in the script also gives a non-zero result, so
    // the game never runs on half a set of files.
    ASSERT_EQ(std::system(("python3 '" + dir + "/encoder.py' '" + dir + "'").c_str()), 0);
    // kCompareLua calls image_dump and hex without defining them, so kImageLua has to stand in
    // front of it.
    RunResult r = app.run_game(std::string(kImageLua) + kCompareLua);
    ASSERT_EQ(r.status, 0) << r.err;
    // The lines follow the order in which the encoder writes: its colour loop runs over the depth
    // outside, so rgb8 and rgba8 come before rgb16 and rgba16. A new image in the script needs its
    // line at the same place here. On a mismatch the line holds the size and the decoded bytes
    // instead of ok, so the failure shows the pixels themselves.
    EXPECT_EQ(r.out,
              "grey1\tok\ngrey2\tok\ngrey4\tok\ngrey8\tok\ngrey16\tok\ngrey8-key\tok\n"
              "grey-alpha8\tok\ngrey-alpha16\tok\n"
              "rgb8\tok\nrgba8\tok\nrgb16\tok\nrgba16\tok\nrgb8-key\tok\n"
              "palette1\tok\npalette2\tok\npalette4\tok\npalette8\tok\n");
}

// Each case hands convert the same raw bytes that the decoded image is later compared with. For
// rgb8 the gsub sets every fourth byte to 255, since that format has no alpha to carry: pixel (1,
// 1) goes from 29, 37, 11, 34 to 29, 37, 11, 255. The palette case keeps to three opaque colours,
// few enough for a palette to hold them exactly. In the 16-bit case a byte v is widened to v *
// 257, whose high byte is v again, so nothing is lost on the way back.
TEST(PngFile, ImageMagickFilesDecodeToTheirPixels) {
    // ImageMagick filters rows and, asked to, interlaces them; from raw RGBA
    // bytes it writes 8-bit and 16-bit RGBA, 8-bit RGB and palette files.
    AppDir app;
    // The Lua text ends at the first closing parenthesis followed directly by a double quote, so
    // the script must not contain that pair. Lua handles the backslash escapes in it, because a
    // raw string passes them on untouched.
    RunResult r = app.run_game(std::string(kImageLua) + R"(
local dir = os.getenv('HOME') .. '/'
local t = {}
for y = 0, 6 do for x = 0, 8 do t[#t + 1] = string.char((x * 29) % 256, (y * 37) % 256, (x * y * 11) % 256, (x * 31 + y * 3) % 256) end end
local rgba = table.concat(t)
local opaque = rgba:gsub('(...).', '%1\255')
local few = {}
for y = 0, 6 do for x = 0, 8 do few[#few + 1] = ({'\255\0\0\255', '\0\128\0\255', '\10\20\30\255'})[(x + y) % 3 + 1] end end
few = table.concat(few)
local cases = {
  {'interlaced', rgba, '-interlace PNG', 'PNG32:'},
  {'rgba16', rgba, '', 'PNG64:'},
  {'rgb8', opaque, '', 'PNG24:'},
  {'palette', few, '', 'PNG8:'},
}
for _, c in ipairs(cases) do
  local raw = io.open(dir .. c[1] .. '.rgba', 'wb') raw:write(c[2]) raw:close()
  local ok = os.execute(string.format("convert -size 9x7 -depth 8 'rgba:%s%s.rgba' %s '%s%s%s.png'",
                                      dir, c[1], c[3], c[4], dir, c[1]))
  assert(ok, 'convert failed')
  local img, h, w = Gossam.loadPNG(dir .. c[1] .. '.png')
  local _, _, bytes = image_dump(img)
  print(c[1], w, h, bytes == c[2])
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // loadPNG returns the height before the width, while the script prints the width first. Since
    // 9 and 7 differ, a swap of the two would show.
    EXPECT_EQ(r.out,
              "interlaced\t9\t7\ttrue\n"
              "rgba16\t9\t7\ttrue\n"
              "rgb8\t9\t7\ttrue\n"
              "palette\t9\t7\ttrue\n");
}

// Alpha runs through 0, 64, 128 and 192, so some pixels have a colour under zero alpha: pixel 4 is
// 68, 108, 251, 0. Those colour bytes must come back as well, which rules out multiplying by alpha
// or clearing hidden pixels on the way. Reading the file with ImageMagick too catches a mistake
// that saveImage and loadPNG might share and so cancel out.
TEST(PngFile, RoundTripKeepsEveryByte) {
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + R"(
local dir = os.getenv('HOME') .. '/'
local t = {}
for i = 0, 14 do t[#t + 1] = string.char((i * 17) % 256, (i * 91) % 256, 255 - i, (i * 64) % 256) end
local bytes = table.concat(t)
local img = image_from(5, 3, bytes)
print(Gossam.saveImage(dir .. 'round.png', img))
local back, h, w = Gossam.loadPNG(dir .. 'round.png')
print(h, w, math.type(h), select(3, image_dump(back)) == bytes, Gossam.imageSize(back))
-- Another decoder reads the same pixels from the file.
os.execute(string.format("convert '%sround.png' -depth 8 'rgba:%sround.rgba'", dir, dir))
local f = io.open(dir .. 'round.rgba', 'rb')
print(f:read('a') == bytes)
f:close()
-- A full frame of one colour, written over an earlier file.
local frame = Gossam.createImage(960, 544, 10, 20, 30, 255)
Gossam.saveImage(dir .. 'round.png', frame)
local frame_back, fh, fw = Gossam.loadPNG(dir .. 'round.png')
print(fh, fw, pixel(frame_back, 959, 543))
Gossam.killImage(frame_back)
Gossam.killImage(back)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The empty first line is print given no values, as saveImage returns none. In the second,
    // loadPNG gives height then width, 3 and 5, and imageSize gives width then height, 5 and 3.
    // The last line reads the far corner (959, 543) of the second image, so the later save has
    // replaced the small file under the same name.
    EXPECT_EQ(r.out,
              "\n"
              "3\t5\tinteger\ttrue\t5\t3\n"
              "true\n"
              "544\t960\t10,20,30,255\n");
}

TEST(PngFile, UnreadableFilesGiveTheErrorLineAndMessage) {
    AppDir app;
    // The game builds its paths from HOME and the messages repeat them in full, so the expected
    // text needs the same folder.
    std::string home = app.file("home");
    RunResult r = app.run_game(R"(
local dir = os.getenv('HOME') .. '/'
local function try(path)
  local ok, message = pcall(Gossam.loadPNG, path)
  io.write(tostring(ok), ' ', (message:gsub('%z', '<NUL>')), '\n')
end
try(dir .. 'missing.png')
try(dir .. 'missing.png\0.txt')
-- The part before the NUL byte now exists; the whole name still does not.
local f = io.open(dir .. 'missing.png', 'wb') f:write('') f:close()
try(dir .. 'missing.png\0.txt')
local text = io.open(dir .. 'text.png', 'wb') text:write(string.rep('not a png ', 10)) text:close()
try(dir .. 'text.png')
try(dir)
try(42)
print(pcall(Gossam.loadPNG, {}))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The number 42 is accepted as the name "42", as Lua turns numbers into strings where a string
    // is wanted. The table is refused as an argument before any file is tried, so it has no error
    // line in front. Its tab comes from print, while the other lines have the space that try
    // writes.
    EXPECT_EQ(r.out,
              "error 78: failed to open file for reading\n"
              "false Failed to load image: " + home + "/missing.png\n"
              "error 78: failed to open file for reading\n"
              "false Failed to load image: " + home + "/missing.png<NUL>.txt\n"
              "error 78: failed to open file for reading\n"
              "false Failed to load image: " + home + "/missing.png<NUL>.txt\n"
              "error 28: incorrect PNG signature, it's no PNG or corrupted\n"
              "false Failed to load image: " + home + "/text.png\n"
              "error 78: failed to open file for reading\n"
              "false Failed to load image: " + home + "/\n"
              "error 78: failed to open file for reading\n"
              "false Failed to load image: 42\n"
              "false\tbad argument #1 to '?' (string expected, got table)\n");

    // Not caught by the game: the engine stops with the message.
    RunResult uncaught = app.run_game("Gossam.loadPNG('nowhere.png') print('not reached')");
    // The decoder's line goes to standard output, and the message goes to standard error behind
    // the engine's prefix.
    EXPECT_EQ(uncaught.status, 1);
    EXPECT_EQ(uncaught.out, "error 78: failed to open file for reading\n");
    EXPECT_EQ(uncaught.err, "Error running bytecode: Failed to load image: nowhere.png\n");
}

// Two kinds of failure are told apart. A wrong argument raises an error, so pcall gives false and
// a message; a file that cannot be written gives true and nothing more, so a game cannot tell from
// the call that no file was made. The image is checked before the name: with the two swapped, the
// complaint is about the image, though the first argument is no string either.
TEST(PngFile, SaveImageChecksTheImageAndFailsSilently) {
    AppDir app;
    RunResult r = app.run_game(std::string(kImageLua) + R"(
local dir = os.getenv('HOME') .. '/'
local img = Gossam.createImage(2, 2, 1, 2, 3, 4)
print(pcall(Gossam.saveImage, img, dir .. 'swapped.png'))
print(pcall(Gossam.saveImage, dir .. 'nil.png', nil))
local dead = Gossam.createImage(1, 1, 0, 0, 0, 0)
Gossam.killImage(dead)
print(pcall(Gossam.saveImage, dir .. 'dead.png', dead))
print(pcall(Gossam.saveImage, {}, img))
print(pcall(Gossam.saveImage, dir .. 'no/such/folder/x.png', img))
print(pcall(Gossam.saveImage, dir .. 'cut\0.png', img))
print(io.open(dir .. 'cut') == nil, io.open(dir .. 'swapped.png') == nil, io.open(dir .. 'nil.png') == nil)
-- A 0-by-0 image read from a raw file has a buffer but nothing to write.
local empty = Gossam.loadGossamImage((function() gmg_write(dir .. 'e.gmg', 0, 0) return dir .. 'e.gmg' end)())
print(pcall(Gossam.saveImage, dir .. 'empty.png', empty))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // The three true values in one line say that no file was left behind: not under the name cut
    // off at its NUL byte, and not by the calls with swapped arguments or a nil image. The last
    // line is the 0-by-0 image, which passes the image check and returns without an error.
    EXPECT_EQ(r.out,
              "false\tInvalid GossamImage userdata (image)\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "false\tInvalid GossamImage userdata (image)\n"
              "false\tbad argument #1 to '?' (string expected, got table)\n"
              "true\n"
              "true\n"
              "true\ttrue\ttrue\n"
              "true\n");
}

}  // namespace
