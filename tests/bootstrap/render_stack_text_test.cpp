// The render stack's text kinds: a text rendered once, centred and cached
// as an image; texts that grow one character a call with a click. Most
// tests give the game a stand-in Font.renderText (10 pixels a character,
// 16 high, white) and Audio.play that record their calls, so the rules are
// seen exactly; the last test draws with the real core font under Xvfb.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/bootstrap/render_fixture.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

const std::string kStandIns = kRenderLua + R"(
rendered, clicks, font_args = {}, {}, {}
Font.renderText = function(text, font, r, g, b, a)
  rendered[#rendered + 1] = text
  font_args = {font, r, g, b, a}
  if text == 'fail' then return nil end
  return Gossam.createImage(10 * Corvel.utf8lenSafe(text), 16, 255, 255, 255, a)
end
Audio.play = function(handle, loop, start)
  clicks[#clicks + 1] = table.concat({tostring(handle == click), tostring(loop), tostring(start)}, ' ')
  return true
end
local names = {}
for _, name in ipairs({'CORVEL_IMAGE', 'CORVEL_TEXT', 'CORVEL_TEXT_SLIDE_LEFT', 'CORVEL_TEXT_SLIDE_RIGHT'}) do
  names[_G[name]] = name:gsub('CORVEL_', '')
end
function kind(item) return names[item.type] or tostring(item.type) end
watch_calls()
)";

TEST(RenderStackText, TextIsCentredInItsFieldOnceAndCachedAsAnImage) {
    AppDir app;
    RunResult r = app.run_game(kStandIns + R"(
fresh_frame()
local item = {type = CORVEL_TEXT, layer = 4, text = 'twelve chars', x = 100, y = 50, fw = 200,
              font = {'the font', 8}, colour = {10, 20, 30, 255}, scale = 1, rotation = 0}
renderQueue = {item}
Corvel.renderStack()
print(all_blits(), item.x, item.y, item.fw, kind(item), item.w, item.h, table.concat(rendered, '|'))
print(table.concat(font_args, ','), box(10, 20, 30))
local surface = item.surface
fresh_frame()
Corvel.renderStack()
print(all_blits(), item.x, item.y, #rendered, item.surface == surface, box(10, 20, 30))
-- Without a field the text stays where it is.
local plain = {type = CORVEL_TEXT, layer = 1, text = 'abc', x = 7, y = 30, font = {'f', -2},
               colour = {1, 2, 3, 255}, scale = 1, rotation = 0}
blits = {}
renderQueue = {plain}
Corvel.renderStack()
print(all_blits(), plain.x, plain.y, kind(plain))
-- A surface the game gives is not rendered again, only placed.
local given = {type = CORVEL_TEXT, layer = 1, surface = Gossam.createImage(50, 4, 0, 0, 0, 0), x = 0, y = 10,
               fw = 100, font = {'f', 0}, colour = {1, 2, 3, 255}, scale = 1, rotation = 0}
blits = {}
renderQueue = {given}
Corvel.renderStack()
print(all_blits(), #rendered, given.w, given.h)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "4:140.0,42,120\t140.0\t42\tnil\tIMAGE\t120\t16\ttwelve chars\n"
              "the font,10,20,30,255\t140,42 120x16 1920\n"
              "4:140.0,42,120 4:140.0,42,120\t140.0\t42\t1\ttrue\t140,42 120x16 1920\n"
              "1:7,32,30\t7\t32\tIMAGE\n"
              "1:25.0,10,50\t2\t50\t4\n");
}

TEST(RenderStackText, BadTextItemsRaiseAndTheQueueStaysAsFarAsDrawn) {
    AppDir app;
    expect_game_cases(
        app,
        {
            {"(function() renderQueue = {{type = CORVEL_TEXT, layer = 1, text = 'fail', x = 0, y = 0, font = {'f', 0},"
             " colour = {1, 2, 3, 4}}} return Corvel.renderStack() end)()",
             "error: Invalid GossamImage userdata (image)"},
            {"(function() local ok, m = pcall(function()"
             " renderQueue = {{type = CORVEL_TEXT, layer = 1, text = 'x', x = 0, y = 0, colour = {1, 2, 3, 4}}}"
             " Corvel.renderStack() end) return ok, m:find('attempt to index a nil value', 1, true) ~= nil end)()",
             "false, true"},
            // The first item was drawn and turned into an image before the
            // second one failed.
            {"(function() local first = {type = CORVEL_TEXT, layer = 1, text = 'ok', x = 0, y = 0, font = {'f', 0},"
             " colour = {1, 2, 3, 4}, scale = 1, rotation = 0}"
             " renderQueue = {first, {type = CORVEL_TEXT, layer = 2, text = 'x', x = 0, y = 0}}"
             " local ok = pcall(Corvel.renderStack) return ok, kind(first), #renderQueue end)()",
             "false, IMAGE, 2"},
        },
        kStandIns);
}

// slide(kind, text, text2, calls): a slide item at (300, 100) with a font
// offset of 4, drawn calls times; one line a call: what was rendered, the
// blit, the item's kind, the clicks so far and itext.
const char* kSlidePrelude = R"(
function slide(which, text, text2, calls)
  local item = {type = which, layer = 2, text = text, text2 = text2, x = 300, y = 100, font = {'f', 4},
                colour = {1, 2, 3, 255}, scale = 1, rotation = 0}
  renderQueue = {item}
  rendered, clicks, blits, kills = {}, {}, {}, {}
  local lines = {}
  for call = 1, calls do
    local before = #rendered
    Corvel.renderStack()
    lines[call] = (#rendered > before and rendered[#rendered] or '-') .. ' ' .. blit_text(#blits) .. ' '
      .. kind(item) .. ' ' .. #clicks .. ' ' .. tostring(itext)
  end
  return table.concat(lines, ' | ')
end
)";

TEST(RenderStackText, SlidesGrowOneCharacterACallWithAClick) {
    AppDir app;
    expect_game_cases(
        app,
        {
            {"slide(CORVEL_TEXT_SLIDE_RIGHT, '', 'h\u00e9llo', 7)",
             "h 2:300,96,10 TEXT_SLIDE_RIGHT 1 h | h\u00e9 2:300,96,20 TEXT_SLIDE_RIGHT 2 h\u00e9 | "
             "h\u00e9l 2:300,96,30 TEXT_SLIDE_RIGHT 3 h\u00e9l | h\u00e9ll 2:300,96,40 TEXT_SLIDE_RIGHT 4 h\u00e9ll | "
             "h\u00e9llo 2:300,96,50 TEXT 5 h\u00e9llo | h\u00e9llo 2:300,96,50 IMAGE 5 h\u00e9llo | "
             "- 2:300,96,50 IMAGE 5 h\u00e9llo"},
            // Every click is the click sound, once, from 1 millisecond; the
            // temporary image is freed each call.
            {"(function() slide(CORVEL_TEXT_SLIDE_RIGHT, '', 'abc', 3)"
             " return table.concat(clicks, ','), #kills, isurface end)()",
             "true false 1,true false 1,true false 1, 3, nil"},
            // A slide to the left keeps its right edge at x, also once it is
            // a text item.
            {"slide(CORVEL_TEXT_SLIDE_LEFT, '', 'abc', 5)",
             "a 2:290,96,10 TEXT_SLIDE_LEFT 1 a | ab 2:280,96,20 TEXT_SLIDE_LEFT 2 ab | "
             "abc 2:270,96,30 TEXT 3 abc | abc 2:270,96,30 IMAGE 3 abc | - 2:270,96,30 IMAGE 3 abc"},
            // The second text grows when it is the shorter.
            {"slide(CORVEL_TEXT_SLIDE_RIGHT, 'abc', 'a', 3)",
             "ab 2:300,96,20 TEXT_SLIDE_RIGHT 1 ab | abc 2:300,96,30 TEXT 2 abc | abc 2:300,96,30 IMAGE 2 abc"},
            // Equal texts: drawn once, no click, then a text item.
            {"slide(CORVEL_TEXT_SLIDE_LEFT, 'same', 'same', 2)",
             "same 2:260,96,40 TEXT 0 same | same 2:260,96,40 IMAGE 0 same"},
            // Equally long but different: nothing grows and the slide never ends.
            {"slide(CORVEL_TEXT_SLIDE_RIGHT, 'ab', 'cd', 2)",
             "ab 2:300,96,20 TEXT_SLIDE_RIGHT 0 ab | ab 2:300,96,20 TEXT_SLIDE_RIGHT 0 ab"},
            // Invalid UTF-8 grows byte by byte and never raises.
            {"slide(CORVEL_TEXT_SLIDE_RIGHT, '', '\\xFF\\xFE', 3) == '\\xFF 2:300,96,10 TEXT_SLIDE_RIGHT 1 \\xFF | "
             "\\xFF\\xFE 2:300,96,20 TEXT 2 \\xFF\\xFE | \\xFF\\xFE 2:300,96,20 IMAGE 2 \\xFF\\xFE'",
             "true"},
            // Sound off, or slide clicks skipped: silent; any true-like flag turns it on.
            {"(function() MIXER_SKIP_SLIDE = true slide(CORVEL_TEXT_SLIDE_RIGHT, '', 'abc', 3)"
             " MIXER_SKIP_SLIDE = false return #clicks end)()",
             "0"},
            {"(function() MIXER_ENABLED = false slide(CORVEL_TEXT_SLIDE_RIGHT, '', 'abc', 3)"
             " MIXER_ENABLED = true return #clicks end)()",
             "0"},
            {"(function() MIXER_ENABLED, MIXER_SKIP_SLIDE = 1, nil slide(CORVEL_TEXT_SLIDE_RIGHT, '', 'abc', 3)"
             " MIXER_ENABLED, MIXER_SKIP_SLIDE = true, false return #clicks end)()",
             "3"},
        },
        kStandIns + kSlidePrelude);
}

// A private Xvfb for the test that draws with the real core font; the
// display name is empty when Xvfb is missing or does not come up.
class Xvfb {
  public:
    Xvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            dup2(fds[1], 3);  // the display number arrives here once the server is ready
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

bool xvfb_installed() {
    return access("/usr/bin/Xvfb", X_OK) == 0 || access("/usr/local/bin/Xvfb", X_OK) == 0;
}

TEST(RenderStackText, RealFontTextAndSlideMatchTheTextDrawnDirectly) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed (see tools/install-deps.sh)";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    AppDir app;
    RunOptions options;
    options.env["DISPLAY"] = x.display();
    // What the render stack must draw, made directly with the same calls.
    RunResult r = app.run_game(kRenderLua + R"(
local font = assert(Font.loadFont('unused.ttf', 20))
local colour = {250, 100, 50, 255}
local function expected_frame(text, x, y, fw, to_left)
  local img = Font.renderText(text, font, colour[1], colour[2], colour[3], colour[4])
  Gossam.modifyImage(img, CORVEL_COLOUR_FILL, colour[1], colour[2], colour[3], colour[4])
  local w = Gossam.imageSize(img)
  if fw then x = x + fw / 2 - w / 2 end
  if to_left then x = x - w end
  local frame = Gossam.createImage(960, 544, 0, 0, 0, 0)
  Gossam.blitImage(frame, img, x, y, true, 1, 0)
  Gossam.killImage(img)
  local bytes = select(3, image_dump(frame))
  Gossam.killImage(frame)
  return bytes, w
end
local function frame_bytes() return select(3, image_dump(CORVEL_FRAMEBUFFER)) end

local item = {type = CORVEL_TEXT, layer = 4, text = 'Hello', x = 100, y = 60, fw = 200, font = {font, 5},
              colour = colour, scale = 1, rotation = 0}
fresh_frame()
renderQueue = {item}
Corvel.renderStack()
local want, w = expected_frame('Hello', 100, 55, 200)
print(w > 0, frame_bytes() == want, box(250, 100, 50) ~= 'none')

-- A slide to the left, drawn with the real click call too (the click
-- sound is missing, so its handle is null and nothing plays).
local slide = {type = CORVEL_TEXT_SLIDE_LEFT, layer = 2, text = '', text2 = 'ab', x = 400, y = 90,
               font = {font, 0}, colour = colour, scale = 1, rotation = 0}
renderQueue = {slide}
local same = {}
for call, prefix in ipairs({'a', 'ab'}) do
  fresh_frame()
  Corvel.renderStack()
  same[call] = frame_bytes() == expected_frame(prefix, 400, 90, nil, true)
end
print(same[1], same[2], slide.type == CORVEL_TEXT, isurface)
)",
                               options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "true\ttrue\ttrue\n"
              "true\ttrue\ttrue\tnil\n");
}

}  // namespace
