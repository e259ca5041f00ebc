// app_dir.hpp: the test harness. An AppDir is an application directory in a
// fresh temporary folder, laid out as the engine expects to sit in it:
//
//   bin/corveldusk-linux        the real program (a link to the build's;
//                               bin/corveldusk-macos-standin or
//                               bin/corveldusk-macos-<arch> for those)
//   Libraries/anglish, gender   the two game libraries (empty Lua chunks)
//   Resources/scripts/          the game script, visual-novel.lua by default
//   Resources/volatile/         settings and save files
//   Resources/package/ui/, audio/
//   home/                       HOME of the run
//   probes/                     answers of the fake probe commands, calls.log
//
// run() starts the program with a clean environment whose PATH begins with
// fake id, sysctl, uname, sw_vers, system_profiler and lscpu commands: each
// answers with the text probe() stored for its exact command line (nothing,
// and exit status 1, when none was stored) and appends that command line to
// probes/calls.log, so tests see which probes ran and in which order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/harness/child_process.hpp"

namespace corvel_test {

// Which program: the earlier bootstrap (the real corveldusk-linux), the test
// variant that embeds the later bootstrap, one whose embedded chunk is cut
// short, corveldusk-macos-standin (the later bootstrap and the macOS
// backend over the stand-in of the frameworks, driven through the table
// Standin), or, on a Mac, the real macOS program: this build's, or the one
// the environment variable CORVEL_MACOS_PROGRAM names (so the same tests
// check the program of the other architecture). Each is made only where
// it can be: the Linux ones on Linux, the macOS one on a Mac.
enum class Program { Earlier, Later, Damaged, MacosStandin, Macos };

// How the program is started: by its absolute path (from the folder's root),
// or from inside bin/ as ./<name> or as <name> found through PATH.
enum class Launch { AbsolutePath, DotSlash, ThroughPath };

struct RunOptions {
    Launch launch = Launch::AbsolutePath;
    std::map<std::string, std::string> env;  // added to (or replacing) the clean environment
    int timeout_seconds = 120;
    std::string stdin_text;                  // fed on standard input
    std::vector<ResourceLimit> limits;       // of the program's process alone
};

class AppDir {
  public:
    explicit AppDir(Program program = Program::Earlier);
    ~AppDir();
    AppDir(const AppDir&) = delete;
    AppDir& operator=(const AppDir&) = delete;

    const std::string& root() const { return root_; }   // absolute, no trailing "/"
    std::string file(const std::string& rel) const;      // root + "/" + rel
    void write(const std::string& rel, const std::string& bytes) const;  // makes parent folders
    std::string read(const std::string& rel) const;      // throws std::runtime_error when missing
    bool exists(const std::string& rel) const;
    void remove(const std::string& rel) const;            // file or folder, if present

    // Writes the game script Resources/scripts/<name>.
    void game(const std::string& lua, const std::string& name = "visual-novel.lua") const;
    // Stores the answer of a fake probe command line, e.g. probe("uname -s", "Linux").
    void probe(const std::string& command_line, const std::string& output) const;
    // The fake probe command lines run so far, in order.
    std::vector<std::string> probe_calls() const;

    RunResult run(const RunOptions& options = {}) const;
    // game(lua), then run(options).
    RunResult run_game(const std::string& lua, const RunOptions& options = {}) const;

  private:
    std::string root_;
    std::string program_;
    std::string name_;  // of the link in bin/
};

// Runs a game script in a new application directory of the earlier program.
RunResult run_in_fresh_app(const std::string& lua);

// Absolute path of a built program or of a file of the source tree.
std::string program_path(Program program);
std::string source_path(const std::string& rel);

}  // namespace corvel_test
