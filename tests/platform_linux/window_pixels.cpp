// window_pixels.cpp: the test frame, the expected window and the readers.
#include "tests/platform_linux/window_pixels.hpp"

namespace corvel_test {

// Must stay equal to pattern_image in kPatternLua, since one draws what the other predicts. Unless
// opaque, alpha depends on k: (0,0) gives 0, (1,0) gives 128, (0,1) gives 37 and (3,0) gives 255.
Rgba pattern(int x, int y, bool opaque) {
    int k = (x + 2 * y) % 7;
    uint8_t a = opaque ? 255 : k == 0 ? 0 : k == 1 ? 128 : k == 2 ? 37 : 255;
    return {static_cast<uint8_t>(x % 256), static_cast<uint8_t>(y % 256),
            static_cast<uint8_t>((x * 3 + y * 5) % 256), a};
}

// await_quietly calls heard, which kSyncLua defines, so a script that uses it needs that text as
// well.
const char* const kPatternLua = R"LUA(
function pattern_image(w, h, opaque)
  local rows = {}
  for y = 0, h - 1 do
    local row = {}
    for x = 0, w - 1 do
      local k = (x + 2 * y) % 7
      local a = k == 0 and 0 or k == 1 and 128 or k == 2 and 37 or 255
      if opaque then a = 255 end
      row[#row + 1] = string.char(x % 256, y % 256, (x * 3 + y * 5) % 256, a)
    end
    rows[#rows + 1] = table.concat(row)
  end
  return image_from(w, h, table.concat(rows))
end
-- Waits without pumping the window's events.
function await_quietly(name)
  for _ = 1, 3000 do
    if heard(name) then return end
    Corvel.sleep(10)
  end
  error('the test never said ' .. name)
end
-- Presents, then waits for the server: updateInput asks it for the keyboard
-- on the window's own connection, so every request before it is done.
function show()
  Metal.forceUpdate()
  Metal.updateInput()
end
)LUA";

namespace {

// The sum is formed in int and the division rounds down: s 200, a 128, c 50 give 31950 / 255 =
// 125. Alpha 255 returns s exactly and alpha 0 returns c.
uint8_t blend(uint8_t s, uint8_t a, uint8_t c) { return static_cast<uint8_t>((s * a + c * (255 - a)) / 255); }

}  // namespace

std::vector<Rgba> expected_window(int width, int height, int fw, int fh, int ox, int oy, int dw, int dh, Rgba c,
                                  bool opaque) {
    std::vector<Rgba> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The right and bottom edges are exclusive, so an empty drawn area never reaches the
            // divisions by dw and dh.
            if (x >= ox && x < ox + dw && y >= oy && y < oy + dh) {
                // Each window pixel takes the frame pixel found by rounding down: a frame 2 wide
                // drawn 5 wide uses columns 0, 0, 0, 1, 1.
                Rgba s = pattern((x - ox) * fw / dw, (y - oy) * fh / dh, opaque);
                out.push_back({blend(s.r, s.a, c.r), blend(s.g, s.a, c.g), blend(s.b, s.a, c.b), 255});
            } else {
                out.push_back({c.r, c.g, c.b, 255});
            }
        }
    return out;
}

unsigned long pixel24(Rgba c) { return (unsigned long)c.r << 16 | (unsigned long)c.g << 8 | c.b; }
// Packs 5, 6 and 5 bits. Adding 127 before dividing rounds to the nearest level, so red 128
// becomes 4095 / 255 = 16.
unsigned long pixel16(Rgba c) {
    return (unsigned long)((c.r * 31 + 127) / 255) << 11 | (unsigned long)((c.g * 63 + 127) / 255) << 5 |
           (unsigned long)((c.b * 31 + 127) / 255);
}

// Ten bits a channel, rounded in the same way: 255 becomes 1023 and 128 becomes 514.
unsigned long pixel30(Rgba c) {
    auto ten = [](int v) { return static_cast<unsigned long>((v * 1023 + 127) / 255); };
    return ten(c.r) << 20 | ten(c.g) << 10 | ten(c.b);
}

// Expects width and height as little-endian 64-bit numbers, then four bytes a pixel from byte 16.
// Data that is too short throws std::out_of_range through at(); bytes after the last pixel are
// ignored.
std::vector<Rgba> read_gmg(const std::string& bytes, int64_t* width, int64_t* height) {
    auto int64_at = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
        return static_cast<int64_t>(v);
    };
    *width = int64_at(0);
    *height = int64_at(8);
    std::vector<Rgba> out;
    for (int64_t i = 0; i < *width * *height; ++i) {
        size_t at = 16 + static_cast<size_t>(i) * 4;
        out.push_back({static_cast<uint8_t>(bytes.at(at)), static_cast<uint8_t>(bytes.at(at + 1)),
                       static_cast<uint8_t>(bytes.at(at + 2)), static_cast<uint8_t>(bytes.at(at + 3))});
    }
    return out;
}

// Compares the pixels both sides have and adds one if the lengths differ. first is written only at
// the first differing pixel, so it stays untouched when only the lengths disagree.
size_t rgba_mismatches(const std::vector<Rgba>& got, const std::vector<Rgba>& expected, std::string* first) {
    size_t bad = 0;
    for (size_t i = 0; i < expected.size() && i < got.size(); ++i) {
        const Rgba &a = got[i], &b = expected[i];
        if ((a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) && bad++ == 0)
            *first = "pixel " + std::to_string(i) + ": got " + std::to_string(a.r) + "," + std::to_string(a.g) +
                     "," + std::to_string(a.b) + "," + std::to_string(a.a) + " expected " + std::to_string(b.r) +
                     "," + std::to_string(b.g) + "," + std::to_string(b.b) + "," + std::to_string(b.a);
    }
    return bad + (got.size() != expected.size() ? 1 : 0);
}

// The helpers go first, so they are defined by the time body runs.
std::string game_lua(const std::string& body) { return std::string(kImageLua) + kPatternLua + body; }

RunOptions on_display(const std::string& display) {
    RunOptions options;
    options.env["DISPLAY"] = display;
    options.timeout_seconds = 60;
    return options;
}

}  // namespace corvel_test
