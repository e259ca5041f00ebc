// docs/making-a-game.md, followed as a reader would: every code block of
// the guide, in order, in one scratch folder; and the examples of
// docs/api.md, the blocks marked with a directive, likewise in an
// application directory of their own.
//
//   sh    the reader's commands, run with bash -e in the scratch folder,
//         where build/release/host/corveldusk-linux is the program built
//         with the README's commands;
//   lua   a file of the game, its path relative to the application
//         directory mygame/ on its first line ("-- Libraries/anglish");
//         the game script Resources/scripts/visual-novel.lua is then run as
//         the guide runs it, mygame/bin/corveldusk-linux;
//   text  what the last command printed: "stdout" or "stderr" (directive),
//         or the files of mygame/ ("tree").
// Directives before a block (see markdown_blocks.hpp) say what a run needs
// and what it must show: window (an X server; keys="Up:800 q" held in turn
// once the window titled title="..." is up), sound (something was played),
// status=N (exit status, 0 by default), file=path (the run left that file);
// in docs/api.md, "run" marks a block to follow that needs none of these.
// Output blocks compare whole, or with "contains" line by line in order;
// the probe commands' complaints on standard error, which depend on the
// machine, are left out of both sides of a stderr comparison, except in a
// block marked "probes".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/docs/markdown_blocks.hpp"
#include "tests/docs/shell_run.hpp"
#include "tests/harness/app_dir.hpp"
#include "tests/platform_linux/pcm_capture.hpp"
#include "tests/platform_linux/x_fixture.hpp"

using namespace corvel_test;
namespace fs = std::filesystem;

namespace {

const char* kGuide = "docs/making-a-game.md";
const char* kReference = "docs/api.md";
const char* kGameScript = "Resources/scripts/visual-novel.lua";
const char* kRunGame = "mygame/bin/corveldusk-linux";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What the machine-profile probes print on a machine that lacks the
// command or its answer ("sh: 1: sw_vers: not found").
bool is_probe_complaint(const std::string& line) {
    for (const char* command : {"sysctl", "sw_vers", "system_profiler", "lscpu"})
        if (line.find(command) != std::string::npos) return true;
    return false;
}

std::string without_probe_complaints(const std::string& text) {
    std::string out;
    for (const std::string& line : lines_of(text))
        if (!is_probe_complaint(line)) out += line + "\n";
    return out;
}

bool has(const std::map<std::string, std::string>& directives, const char* name) {
    return directives.count(name) != 0;
}

// mygame/ and everything in it, one path a line, sorted; folders end in "/".
std::string tree(const std::string& root) {
    std::vector<std::string> paths;
    fs::path base(root);
    for (const auto& entry : fs::recursive_directory_iterator(base / "mygame")) {
        std::string rel = fs::relative(entry.path(), base).string();
        paths.push_back(entry.is_directory() && !entry.is_symlink() ? rel + "/" : rel);
    }
    paths.push_back("mygame/");
    std::sort(paths.begin(), paths.end());
    std::string out;
    for (const std::string& p : paths) out += p + "\n";
    return out;
}

// Follows a document's blocks in a scratch folder. Without an X server or a
// sound capture (nullptr), a block that asks for one fails.
class Guide {
  public:
    Guide(const AppDir& scratch, const XServer* x, PcmCapture* sound)
        : scratch_(scratch), x_(x), sound_(sound) {
        // The reader's folder holds no application directory of its own, so
        // that a command run beside mygame/ finds nothing of one there.
        for (const char* folder : {"bin", "Libraries", "Resources"}) scratch_.remove(folder);
        // The program as the README's commands build it.
        fs::create_directories(scratch_.file("build/release/host"));
        fs::create_symlink(program_path(Program::Earlier), scratch_.file("build/release/host/corveldusk-linux"));
    }

    void follow(const CodeBlock& block) {
        if (block.language == "sh") {
            run(block.text, block.directives);
        } else if (block.language == "lua") {
            write_file(block);
        } else if (block.language == "text") {
            compare(block);
        } else {
            ADD_FAILURE() << "a block of language \"" << block.language << "\": the guide holds sh, lua and text blocks only";
        }
    }

  private:
    void write_file(const CodeBlock& block) {
        std::string first = block.text.substr(0, block.text.find('\n'));
        ASSERT_EQ(first.rfind("-- ", 0), 0u) << "a Lua block must name its file on its first line";
        std::string rel = first.substr(3);
        ASSERT_TRUE(fs::is_directory(scratch_.file("mygame"))) << "a file before the application directory exists";
        scratch_.write("mygame/" + rel, block.text);
        if (rel == kGameScript) run(kRunGame, block.directives);
    }

    void run(const std::string& script, const std::map<std::string, std::string>& directives) {
        std::map<std::string, std::string> env = terminal_environment(scratch_.file("home"));
        if (has(directives, "window")) {
            ASSERT_NE(x_, nullptr) << "a block that needs a window, in a document followed without an X server";
            env["DISPLAY"] = x_->display();
        }
        if (has(directives, "sound")) {
            ASSERT_NE(sound_, nullptr) << "a block that plays sound, in a document followed without a sound capture";
        }
        size_t sound_before = sound_ ? sound_->size() : 0;
        ShellRun run(scratch_.root(), script, env);
        if (has(directives, "keys")) press_keys(run, directives);
        last_ = run.finish();
        ran_ = true;
        ASSERT_FALSE(last_.timed_out) << last_.err;
        int status = has(directives, "status") ? std::stoi(directives.at("status")) : 0;
        EXPECT_EQ(last_.status, status) << "stdout:\n" << last_.out << "stderr:\n" << last_.err;
        if (has(directives, "sound")) {
            // ALSA writes a played sound out within the run or just after it.
            EXPECT_TRUE(sound_->wait_for_bytes(sound_before + 1, 5000)) << "nothing was played";
        }
        if (has(directives, "file")) {
            EXPECT_TRUE(scratch_.exists("mygame/" + directives.at("file"))) << directives.at("file") << " was not made";
        }
    }

    // Holds each key of the list in turn ("Up:800" for 800 milliseconds,
    // 400 when no time is given) once the game's window is up.
    void press_keys(ShellRun& run, const std::map<std::string, std::string>& directives) {
        ASSERT_TRUE(has(directives, "title")) << "keys need the title of the window";
        XPeer peer(x_->display());
        Window window = None;
        for (int i = 0; i < 1200 && window == None && run.running(); ++i) window = peer.find(directives.at("title"), 50);
        ASSERT_NE(window, None) << "no window titled " << directives.at("title");
        std::istringstream keys(directives.at("keys"));
        for (std::string key; keys >> key;) {
            size_t colon = key.find(':');
            int hold_ms = colon == std::string::npos ? 400 : std::stoi(key.substr(colon + 1));
            std::string name = key.substr(0, colon);
            ASSERT_TRUE(xdotool(x_->display(), "keydown " + name)) << "xdotool keydown " << name;
            std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
            ASSERT_TRUE(xdotool(x_->display(), "keyup " + name));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void compare(const CodeBlock& block) {
        const auto& d = block.directives;
        if (has(d, "tree")) {
            EXPECT_EQ(tree(scratch_.root()), block.text);
            return;
        }
        ASSERT_TRUE(ran_) << "an output block before any run";
        ASSERT_TRUE(has(d, "stdout") || has(d, "stderr")) << "an output block says whether it is stdout or stderr";
        if (has(d, "probes")) {
            // Which complaint a probe prints depends on the machine's
            // commands: compare that each shown line and each printed line
            // is one, and that the missing sw_vers shows in both.
            for (const std::string& line : lines_of(block.text)) {
                EXPECT_TRUE(is_probe_complaint(line)) << line;
            }
            for (const std::string& line : lines_of(last_.err)) {
                EXPECT_TRUE(is_probe_complaint(line)) << line;
            }
            EXPECT_NE(block.text.find("sw_vers"), std::string::npos);
            EXPECT_NE(last_.err.find("sw_vers"), std::string::npos) << last_.err;
            return;
        }
        std::string actual = has(d, "stdout") ? last_.out : without_probe_complaints(last_.err);
        std::string shown = has(d, "stdout") ? block.text : without_probe_complaints(block.text);
        if (!has(d, "contains")) {
            EXPECT_EQ(actual, shown);
            return;
        }
        std::vector<std::string> printed = lines_of(actual);
        auto at = printed.begin();
        for (const std::string& line : lines_of(shown)) {
            at = std::find(at, printed.end(), line);
            EXPECT_NE(at, printed.end()) << "\"" << line << "\" is not printed (in this order):\n" << actual;
            if (at == printed.end()) return;
            ++at;
        }
    }

    const AppDir& scratch_;
    const XServer* x_;
    PcmCapture* sound_;
    RunResult last_;
    bool ran_ = false;
};

TEST(Guide, EveryBlockRunsAsTheGuideSays) {
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed: the guide's games are played with it";
    CORVEL_START_X(x, "1280x800x24");
    std::vector<CodeBlock> blocks = markdown_blocks(read_whole(source_path(kGuide)));
    ASSERT_GT(blocks.size(), 10u);
    AppDir scratch;
    PcmCapture sound(scratch);
    Guide guide(scratch, x.get(), &sound);
    for (const CodeBlock& block : blocks) {
        SCOPED_TRACE(std::string(kGuide) + ":" + std::to_string(block.line));
        guide.follow(block);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The examples of the reference, in an application directory laid out as
// the guide makes it: the program in mygame/bin/, the two libraries empty.
TEST(Reference, EveryMarkedExampleRunsAsTheReferenceSays) {
    std::vector<CodeBlock> blocks = markdown_blocks(read_whole(source_path(kReference)));
    AppDir scratch;
    Guide reference(scratch, nullptr, nullptr);
    scratch.write("mygame/Libraries/anglish", "-- the game's first library\n");
    scratch.write("mygame/Libraries/gender", "-- the game's second library\n");
    fs::create_directories(scratch.file("mygame/Resources/volatile"));
    fs::create_directories(scratch.file("mygame/bin"));
    fs::create_symlink(program_path(Program::Earlier), scratch.file("mygame/bin/corveldusk-linux"));
    int followed = 0;
    for (const CodeBlock& block : blocks) {
        if (block.directives.empty()) continue;
        SCOPED_TRACE(std::string(kReference) + ":" + std::to_string(block.line));
        reference.follow(block);
        ++followed;
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(followed, 0) << "no block of " << kReference << " carries a directive";
}

}  // namespace
