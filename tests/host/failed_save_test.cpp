// Saves that fail part way keep the file they would have replaced: text
// models (AI.saveModel), PNG pictures (Gossam.saveImage) and raw images
// (Gossam.saveGossamImage). A file-size limit on the program makes every
// write past 64 KiB fail, as a full disk would; saves that succeed replace
// the file whole and leave nothing else in the folder.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each save's file is several hundred KiB: a model of 20000 contexts and a
// 256-by-256 image of noise, which compresses badly.
const char* kSaves = R"(
local dir = os.getenv('HOME') .. '/saves/'
local model = {}
for i = 1, 20000 do model[string.format('c%05d', i)] = {x = i, y = 2 * i} end
local ok, e = pcall(AI.saveModel, model, dir .. 'model.txt')
print(ok, e and (e:gsub('^[^:]*:%d+: ', '')))
local img = Gossam.createImage(256, 256, 128, 128, 128, 255)
Gossam.dither(img, 120)
Gossam.saveImage(dir .. 'picture.png', img)
print(Gossam.saveGossamImage(img, dir .. 'picture.gmg'))
)";

TEST(FailedSave, KeepsThePreviousFile) {
    AppDir app;
    const std::set<std::string> names = {"model.txt", "picture.png", "picture.gmg"};
    for (const std::string& name : names) app.write("home/saves/" + name, "previous " + name);
    app.game(kSaves);

    // Writes are limited to 64 KiB a file, as a full disk would fail them.
    RunOptions full_disk;
    full_disk.limits = {{RLIMIT_FSIZE, 64 * 1024}};
    RunResult failed = app.run(full_disk);
    ASSERT_EQ(failed.status, 0) << failed.err;
    EXPECT_EQ(failed.out, "false\tCannot open file for writing: " + app.file("home/saves/model.txt") +
                              "\n"
                              "false\n");
    for (const std::string& name : names) EXPECT_EQ(app.read("home/saves/" + name), "previous " + name);
    EXPECT_EQ(files_in(app.file("home/saves")), names);

    RunResult saved = app.run();
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "true\tnil\ntrue\n");
    EXPECT_NE(app.read("home/saves/model.txt").find("c00001|"), std::string::npos);
    EXPECT_EQ(app.read("home/saves/picture.png").substr(1, 3), "PNG");
    EXPECT_EQ(app.read("home/saves/picture.gmg").size(), 16 + 256 * 256 * 4 + 16u);
    EXPECT_EQ(files_in(app.file("home/saves")), names);
}

}  // namespace
