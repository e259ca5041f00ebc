// The example application directory of the repository runs to its end and
// leaves its rendered frame, as the README's first command shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

std::string source_file(const std::string& rel) {
    std::ifstream in(source_path(rel), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExampleApp, RunsAndSavesItsFrame) {
    AppDir app;
    for (const char* rel : {"Libraries/anglish", "Libraries/gender", "Resources/scripts/visual-novel.lua"})
        app.write(rel, source_file(std::string("examples/app/") + rel));
    RunResult r = app.run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("CorvelDusk v0.9 BETA\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("frame saved to "), std::string::npos) << r.out;
    std::string png = app.read("Resources/volatile/example-frame.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
