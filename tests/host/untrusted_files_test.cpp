// Files a player may have been given, read and written by a game: readers
// take only regular files (a FIFO, a device, a folder under a picture's,
// image's or model's name fail at once, as a missing file does), and saves
// keep their temporary name within the system's limit of a name's length.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// Each reader on one path, one line each: whether it failed as on a
// missing file (a null image, lodepng's error line and the load error, the
// model file's error, the training text's error), and what it said.
const char* kReadEach = R"(
local home = os.getenv('HOME') .. '/'
local null = Gossam.loadGossamImage(home .. 'missing.gmg')
local function short(text)
  local from, to = text:find(home, 1, true)
  return from and text:sub(1, from - 1) .. '~/' .. text:sub(to + 1) or text
end
for name in string.gmatch(..., '[^,]+') do
  local image = Gossam.loadGossamImage(home .. name .. '.gmg')
  local png_ok, png_error = pcall(Gossam.loadPNG, home .. name .. '.png')
  local model_ok, model_error = pcall(AI.loadModel, home .. name .. '.txt')
  local line = {name, tostring(image == null), tostring(png_ok), short(png_error), tostring(model_ok),
                short(model_error)}
  if train then  -- a training text may come through a pipe, so only where it is no pipe
    local train_ok, train_error = pcall(AI.generate, 'a', home .. name .. '.txt')
    line[#line + 1] = tostring(train_ok) .. '\t' .. short(train_error)
  end
  print(table.concat(line, '\t'))
end
)";

std::string expected_lines(std::initializer_list<const char*> names, bool train) {
    std::string out;
    for (const char* name : names) {
        const std::string model_error = std::string("\tfalse\tCannot open file: ~/") + name + ".txt";
        out += std::string("error 78: failed to open file for reading\n") + name + "\ttrue\tfalse\tFailed to load image: ~/" +
               name + ".png" + model_error + (train ? model_error : "") + "\n";
    }
    return out;
}

RunResult run_readers(const AppDir& app, const std::string& names, bool train, rlim_t address_space = RLIM_INFINITY) {
    RunOptions options;
    options.timeout_seconds = 30;  // a reader that waits on a FIFO never returns
    if (address_space != RLIM_INFINITY) options.limits = {{RLIMIT_AS, address_space}};
    return app.run_game(std::string("train = ") + (train ? "true" : "false") + "\n(function(...) " + kReadEach +
                            " end)('" + names + "')\n",
                        options);
}

TEST(UntrustedFiles, AFifoFailsAtOnceAsAMissingFile) {
    AppDir app;
    app.write("home/.keep", "");
    for (const char* ext : {".gmg", ".png", ".txt"}) {
        ASSERT_EQ(mkfifo(app.file(std::string("home/pipe") + ext).c_str(), 0644), 0);
        std::filesystem::create_directory(app.file(std::string("home/folder") + ext));
        std::filesystem::create_symlink(app.file(std::string("home/pipe") + ext),
                                        app.file(std::string("home/link-to-pipe") + ext));
    }
    RunResult r = run_readers(app, "pipe,folder,link-to-pipe", false);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_lines({"pipe", "folder", "link-to-pipe"}, false));
}

// Devices that never end or give random sizes: each is refused before a
// byte is read. Without that, the model reader would read /dev/zero until
// memory runs out, so outside the sanitizers (which reserve more address
// space than any limit would leave) the program runs under a limit.
TEST(UntrustedFiles, ADeviceFailsAtOnceAsAMissingFile) {
    AppDir app;
    app.write("home/.keep", "");
    for (const char* device : {"zero", "urandom", "null"})
        for (const char* ext : {".gmg", ".png", ".txt"})
            std::filesystem::create_symlink(std::string("/dev/") + device,
                                            app.file(std::string("home/") + device + ext));
#if defined(__SANITIZE_ADDRESS__)
    RunResult r = run_readers(app, "zero,urandom,null", true);
#else
    RunResult r = run_readers(app, "zero,urandom,null", true, rlim_t{4} << 30);
#endif
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_lines({"zero", "urandom", "null"}, true));
}

// A name the system takes (up to 255 bytes, in UTF-8 too) is saved by
// every saver, and no temporary file is left beside it.
TEST(UntrustedFiles, TheLongestNamesAreSaved) {
    AppDir app;
    app.write("home/saves/.keep", "");
    RunResult r = app.run_game(R"(
local dir = os.getenv('HOME') .. '/saves/'
local img = Gossam.createImage(2, 1, 10, 20, 30, 40)
local names = {
  gmg = string.rep('g', 251) .. '.gmg',
  accented = string.rep('\u{e9}', 125) .. '.gmg',
  png = string.rep('p', 251) .. '.png',
  txt = string.rep('m', 251) .. '.txt',
}
print(#names.gmg, #names.accented, #names.png, #names.txt)
print(Gossam.saveGossamImage(img, dir .. names.gmg), Gossam.saveGossamImage(img, dir .. names.accented))
Gossam.saveImage(dir .. names.png, img)
print(pcall(AI.saveModel, {ab = {c = 2}}, dir .. names.txt))
local _, w = Gossam.loadGossamImage(dir .. names.accented)
local _, h, pw = Gossam.loadPNG(dir .. names.png)
print(w, h, pw, AI.loadModel(dir .. names.txt) ~= nil)
)");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "255\t254\t255\t255\ntrue\ttrue\ntrue\n2\t1\t2\ttrue\n");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app.file("home/saves")))
        names.insert(entry.path().filename().string());
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
    EXPECT_EQ(names, (std::set<std::string>{".keep", std::string(251, 'g') + ".gmg", accented + ".gmg",
                                            std::string(251, 'p') + ".png", std::string(251, 'm') + ".txt"}));
}

}  // namespace
