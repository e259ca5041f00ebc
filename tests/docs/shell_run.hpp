// shell_run.hpp: a shell command run in a folder with a given environment,
// in the background, so that a test can act on its window while it runs.
// Used for the commands of the guide, which a reader types in a terminal.
#pragma once

#include <map>
#include <string>

#include "tests/harness/app_dir.hpp"

namespace corvel_test {

class ShellRun {
  public:
    // Starts "bash -e -c script" in folder; its output goes to files there.
    ShellRun(const std::string& folder, const std::string& script, const std::map<std::string, std::string>& env);

    bool running() { return child_.running(); }
    // Waits for the command to end (killing it after timeout_seconds).
    RunResult finish(int timeout_seconds = 120) { return child_.finish(timeout_seconds); }

  private:
    ChildProcess child_;
};

// The environment of a reader's terminal: the system's PATH, HOME, a UTF-8
// locale, and the sanitizer settings of the test process.
std::map<std::string, std::string> terminal_environment(const std::string& home);

}  // namespace corvel_test
