// The model file: exact text written (as sets of lines and entries), the
// reader's rules on crafted files, and failures of opening, reading and
// writing.
#include <set>
#include <stdexcept>
#include <sys/stat.h>

#include "tests/ai/model_fixtures.hpp"

using namespace ai_test;

namespace {

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t found = text.find(at, from);
        parts.push_back(text.substr(from, found - from));
        if (found == std::string::npos) return parts;
        from = found + 1;
    }
}

// A model file as its set of lines, each line as context and set of entries.
std::map<std::string, std::set<std::string>> file_lines(const std::string& text) {
    std::map<std::string, std::set<std::string>> lines;
    for (const std::string& line : split(text, '\n')) {
        const size_t bar = line.find('|');
        EXPECT_NE(bar, std::string::npos) << line;
        const auto entries = split(line.substr(bar + 1), ',');
        EXPECT_TRUE(lines.emplace(line.substr(0, bar), std::set<std::string>(entries.begin(), entries.end())).second)
            << "line twice: " << line;
    }
    return lines;
}

TEST(AiModelFile, WrittenText) {
    TempDir dir;
    const kx_ai::AIModel model = model_of({
        {"ab", {{"c", 1}, {"a", 12}}},
        {"bc", {{"a", -3}}},
        {"x y", {{"zz", 9223372036854775807}, {"q", 0}}},
    });
    ASSERT_TRUE(kx_ai::ai_save_model_to_path(model, dir.file("m.txt")));
    const std::string text = dir.read("m.txt");
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.size(), std::string("ab|c:1,a:12\nbc|a:-3\nx y|zz:9223372036854775807,q:0").size());
    const std::map<std::string, std::set<std::string>> want = {
        {"ab", {"c:1", "a:12"}},
        {"bc", {"a:-3"}},
        {"x y", {"zz:9223372036854775807", "q:0"}},
    };
    EXPECT_EQ(file_lines(text), want);
}

TEST(AiModelFile, TrainedModelRoundTrips) {
    TempDir dir;
    const kx_ai::AIModel trained = kx_ai::ai_train_model("the cat sat on the mat; the end", 3);
    ASSERT_TRUE(kx_ai::ai_save_model_to_path(trained, dir.file("m.txt")));
    kx_ai::AIModel back;
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(back, dir.file("m.txt")));
    EXPECT_EQ(counts_of(back), counts_of(trained));
}

TEST(AiModelFile, EmptyModelAndEmptyFile) {
    TempDir dir;
    ASSERT_TRUE(kx_ai::ai_save_model_to_path(kx_ai::AIModel{}, dir.file("empty.txt")));
    EXPECT_EQ(dir.read("empty.txt"), "");
    kx_ai::AIModel model = model_of({{"old", {{"x", 1}}}});
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(model, dir.file("empty.txt")));
    EXPECT_TRUE(model.contexts.empty());
}

TEST(AiModelFile, ReaderRules) {
    TempDir dir;
    const std::string crafted =
        "no bar here\n"
        "|ab:1\n"                              // empty context
        "ends with bar|\n"                     // nothing after the bar
        "ab|:5,x:,y:-5,z:5a,ok:7,,w:+1\n"      // only ok survives
        "a|b|c:2,d:3\n"                        // context cut at the first bar: successor "b|c"
        "cr|e:1,f:2\r\n"                       // the last count ends in a carriage return
        "ab|ok:8,m:003\n"                      // same context again: merged, later count wins
        "t:u|v:w:4\n"                          // first colon splits: successor "v", count "w:4" skipped
        "\n"
        "sp| s : 1,s:2";                       // no line feed at the end
    dir.write("crafted.txt", crafted);
    kx_ai::AIModel model = model_of({{"stale", {{"x", 1}}}});
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(model, dir.file("crafted.txt")));
    const Counts want = {
        {"ab", {{"ok", 8}, {"m", 3}}},
        {"a", {{"b|c", 2}, {"d", 3}}},
        {"cr", {{"e", 1}}},
        {"sp", {{"s", 2}}},
    };
    EXPECT_EQ(counts_of(model), want) << describe(counts_of(model));
}

TEST(AiModelFile, CountBeyondSixtyFourBits) {
    TempDir dir;
    dir.write("big.txt", "ab|c:9223372036854775807\nbc|d:1,e:9223372036854775808,f:2\ncd|g:1");
    kx_ai::AIModel model;
    EXPECT_THROW(kx_ai::ai_load_model_from_path(model, dir.file("big.txt")), std::out_of_range);
    // What came before the failing count stays.
    const Counts want = {{"ab", {{"c", 9223372036854775807}}}, {"bc", {{"d", 1}}}};
    EXPECT_EQ(counts_of(model), want);
    // Leading zeros do not make a count too large.
    dir.write("zeros.txt", "ab|c:000000000000000000000000000042");
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(model, dir.file("zeros.txt")));
    EXPECT_EQ(counts_of(model), (Counts{{"ab", {{"c", 42}}}}));
}

TEST(AiModelFile, WhatCannotBeOpenedOrRead) {
    TempDir dir;
    mkdir(dir.file("folder").c_str(), 0755);
    kx_ai::AIModel model = model_of({{"kept", {{"x", 1}}}});
    const std::string unopenable[] = {
        dir.file("missing.txt"),
        dir.file("folder"),
        dir.file("missing/below.txt"),
        dir.write("real.txt", "ab|c:1") + std::string(1, '\0') + "junk",
    };
    for (const std::string& path : unopenable) {
        EXPECT_FALSE(kx_ai::ai_load_model_from_path(model, path)) << path;
        std::string text = "before";
        EXPECT_FALSE(kx_ai::ai_read_file(path, text)) << path;
        EXPECT_EQ(text, "before");
    }
    EXPECT_EQ(counts_of(model), (Counts{{"kept", {{"x", 1}}}}));
}

TEST(AiModelFile, FailedWritesAreFailures) {
    TempDir dir;
    mkdir(dir.file("folder").c_str(), 0755);
    const kx_ai::AIModel model = model_of({{"ab", {{"c", 1}}}});
    EXPECT_FALSE(kx_ai::ai_save_model_to_path(model, dir.file("folder")));
    EXPECT_FALSE(kx_ai::ai_save_model_to_path(model, dir.file("missing/m.txt")));
    // A NUL byte would otherwise write to the name before it.
    EXPECT_FALSE(kx_ai::ai_save_model_to_path(model, dir.file("m.txt") + std::string(1, '\0') + "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("m.txt")));
    // The device accepts the open and the buffered write; the error shows
    // only when the stream is flushed at the close.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(kx_ai::ai_save_model_to_path(model, "/dev/full"));
    }
}

TEST(AiModelFile, ReadFileHoldsEveryByte) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
    std::string text;
    ASSERT_TRUE(kx_ai::ai_read_file(dir.write("bytes.bin", bytes), text));
    EXPECT_EQ(text, bytes);
}

}  // namespace
