// The real macOS program on a Mac, driven by game scripts: a window with its
// Metal view renders a frame and reads it back, a sound opens, plays and
// pauses, a PNG file is written and read, and text renders with a font of
// the system, also once resized from a file the system does not know. The program is this build's, or the one CORVEL_MACOS_PROGRAM
// names (tools/test-macos.sh runs these tests against both architectures).
// It needs a logged-in session: the window must reach the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/harness/image_lua.hpp"

using namespace corvel_test;

namespace {

const std::string kMacLua = std::string(kImageLua) + R"LUA(
function home(name) return os.getenv('HOME') .. '/' .. name end
function null(h) return type(h) == 'userdata' and string.format('%p', h) == '(null)' end
-- Whether the pixel is within tolerance of r, g, b, a in every channel.
function near(img, x, y, r, g, b, a, tolerance)
  local got = {pixel(img, x, y):match('(%d+),(%d+),(%d+),(%d+)')}
  for i, want in ipairs({r, g, b, a}) do
    if math.abs(tonumber(got[i]) - want) > tolerance then return pixel(img, x, y) end
  end
  return true
end
-- How many pixels of the image are not fully transparent.
function inked(img)
  local _, _, bytes = image_dump(img)
  local n = 0
  for i = 4, #bytes, 4 do
    if bytes:byte(i) > 0 then n = n + 1 end
  end
  return n
end
)LUA";

// A font file every macOS of the programs has, by system version, and the
// family name it holds.
struct SystemFontFile {
    std::string path, family;
};
SystemFontFile system_font() {
    for (const SystemFontFile& font : std::initializer_list<SystemFontFile>{
             {"/System/Library/Fonts/Supplemental/Arial.ttf", "Arial"},
             {"/Library/Fonts/Arial.ttf", "Arial"},
             {"/System/Library/Fonts/Monaco.ttf", "Monaco"},
             {"/System/Library/Fonts/Geneva.ttf", "Geneva"},
         })
        if (std::filesystem::exists(font.path)) return font;
    return {};
}

// The font file's bytes with every spelling of its family name (as bytes,
// and in UTF-16 big-endian, the two forms of its name table) changed to a
// name of the same length that no installed font has: a font the system
// does not know by name.
std::string renamed_font(const SystemFontFile& font) {
    std::ifstream in(font.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string unknown = font.family;
    unknown[0] = 'Q';
    auto utf16 = [](const std::string& text) {
        std::string wide;
        for (char c : text) wide += std::string(1, '\0') + c;
        return wide;
    };
    for (const auto& [from, to] : {std::pair{font.family, unknown}, std::pair{utf16(font.family), utf16(unknown)}})
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
    return bytes;
}

}  // namespace

TEST(MacProgram, AWindowRendersAFrameAndReadsItBack) {
    AppDir app(Program::Macos);
    // A 40 x 10 frame in a 200 x 100 window: bands above and below it in
    // the clear colour.
    const std::string open =
        "Metal.spawnWindow(200, 100, 'Corvel check') Metal.clearBuffer(0, 0, 255)"
        " Metal.renderImage(Gossam.createImage(40, 10, 255, 0, 0, 255))"
        " for i = 1, 20 do Metal.forceUpdate() Corvel.sleep(10) end";
    const std::string read =
        "local img = Metal.getWindow() if null(img) then return 'no capture' end"
        " local w, h = Gossam.imageSize(img)";
    expect_game_cases(app,
                      {
                          {then(open, "Metal.getTitle(), Metal.checkClose()"), "Corvel check, false"},
                          // The drawable's pixel size: the window's times the screen's scale.
                          {then(read, "w % 200 == 0 and w // 200 >= 1 and h * 2 == w"), "true"},
                          {then(read, "pixel(img, w // 2, h // 2), pixel(img, 0, 0), pixel(img, w - 1, h - 1)"),
                           "255,0,0,255, 0,0,255,255, 0,0,255,255"},
                          // A second read forces a redraw of its own.
                          {then(read, "pixel(img, w // 2, h // 2)"), "255,0,0,255"},
                          {then("Metal.killWindow()", "null(Metal.getWindow()), Metal.checkClose()"), "true, false"},
                      },
                      kMacLua);
}

TEST(MacProgram, ASoundOpensPlaysAndPauses) {
    AppDir app(Program::Macos);
    // One second of a quiet 440 Hz tone: 8000 Hz, mono, 8 bits.
    std::string data;
    for (int i = 0; i < 8000; ++i) data += static_cast<char>(i % 18 < 9 ? 136 : 120);
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    app.write("home/tone.wav", "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVE" + "fmt " + le(16, 4) +
                                   le(1, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2) + "data" +
                                   le(static_cast<uint32_t>(data.size()), 4) + data);
    app.write("home/noise.wav", "not a sound");
    expect_game_cases(app,
                      {
                          {then("tone, opened = Audio.open(home('tone.wav'))", "opened, null(tone)"), "true, false"},
                          {"Audio.play(tone, false, 0)", "true"},
                          {then("Corvel.sleep(300) Metal.forceUpdate() at = Audio.pause(tone)",
                                "at > 0 and at < 1000"),
                           "true"},
                          // A second pause answers where the first stopped it.
                          {"Audio.pause(tone) == at", "true"},
                          {then("local h, ok = Audio.open(home('noise.wav'))", "null(h), ok"), "true, false"},
                          {then("Audio.free(tone)", "Audio.pause(tone), Audio.play(tone, false, 0)"), "0, false"},
                      },
                      kMacLua);
}

TEST(MacProgram, APngFileIsWrittenAndReadBack) {
    AppDir app(Program::Macos);
    // Opaque red, green, blue and white; a translucent and a transparent pixel.
    const std::string make =
        "local img = image_from(3, 2, string.char(255,0,0,255, 0,255,0,255, 200,100,50,128,"
        " 10,20,30,0, 0,0,255,255, 255,255,255,255))";
    expect_game_cases(
        app,
        {
            {then(make + " Gossam.saveImage(home('out.png'), img) back, h, w = Gossam.loadPNG(home('out.png'))",
                  "h, w"),
             "2, 3"},
            {"pixel(back, 0, 0), pixel(back, 1, 0), pixel(back, 1, 1), pixel(back, 2, 1)",
             "255,0,0,255, 0,255,0,255, 0,0,255,255, 255,255,255,255"},
            // Written as straight alpha, read back premultiplied and divided
            // again: within rounding.
            {"near(back, 2, 0, 200, 100, 50, 128, 2)", "true"},
            {"pixel(back, 0, 1)", "0,0,0,0"},
            {then(make + " Gossam.saveImage(home('missing/dir/out.png'), img)", "(io.open(home('missing/dir/out.png')))"),
             "nil"},
            {"select(2, pcall(Gossam.loadPNG, home('none.png'))):match('Failed to load image: .*none%.png$') ~= nil",
             "true"},
        },
        kMacLua);
}

TEST(MacProgram, TextRendersWithAFontOfTheSystem) {
    std::string font = system_font().path;
    ASSERT_FALSE(font.empty()) << "no system font file found";
    AppDir app(Program::Macos);
    const std::string load = "font = Font.loadFont('" + font + "', 24)";
    expect_game_cases(app,
                      {
                          {then(load, "font ~= nil"), "true"},
                          {then("one = Font.renderText('Hi', font, 255, 255, 255, 255) w1, h1 = Gossam.imageSize(one)",
                                "w1 > 10 and w1 < 60, h1 >= 24 and h1 <= 40, inked(one) > 20"),
                           "true, true, true"},
                          // Two lines: twice the line's height, rounded up once.
                          {then("local h2 = select(2, Gossam.imageSize(Font.renderText('Hi\\nHi', font, 255, 255,"
                                " 255, 255)))",
                                "h2 >= 2 * h1 - 1 and h2 <= 2 * h1"),
                           "true"},
                          // The empty text: an image of 0 x 0 without pixels.
                          {then("local e = Font.renderText('', font, 255, 255, 255, 255)",
                                "Gossam.checkImage(e), (pcall(Gossam.imageSize, e))"),
                           "true, false"},
                          {"Font.loadFont(home('none.ttf'), 12)", "nil"},
                          {then("Font.killFont(font) Font.killFont(font)", "Font.renderText('Hi', font, 1, 1, 1, 1)"),
                           "nil"},
                      },
                      kMacLua);
}

TEST(MacProgram, AResizedFontIsTheSameFontAtTheNewSize) {
    SystemFontFile font = system_font();
    ASSERT_FALSE(font.path.empty()) << "no system font file found";
    AppDir app(Program::Macos);
    app.write("home/renamed.ttf", renamed_font(font));
    // Resized, a font loaded from a file the system does not know by name
    // draws exactly as the same file loaded at the new size: it is not
    // looked up again by its name, which would find another font.
    const std::string draw =
        "local a = {image_dump(Font.renderText('Hi 123', small, 255, 255, 255, 255))}"
        " local b = {image_dump(Font.renderText('Hi 123', big, 255, 255, 255, 255))}";
    expect_game_cases(app,
                      {
                          {then("small = Font.loadFont(home('renamed.ttf'), 12)"
                                " big = Font.loadFont(home('renamed.ttf'), 36)",
                                "small ~= nil, big ~= nil"),
                           "true, true"},
                          {then("Font.resizeFont(small, 36) " + draw, "a[1] == b[1], a[2] == b[2], a[3] == b[3]"),
                           "true, true, true"},
                      },
                      kMacLua);
}
