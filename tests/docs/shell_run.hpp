// shell_run.hpp: a shell command run in a folder with a given environment,
// in the background, so that a test can act on its window while it runs.
// Used for the commands of the guide, which a reader types in a terminal.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "tests/harness/app_dir.hpp"

namespace corvel_test {

class ShellRun {
  public:
    // Starts "bash -e -c script" in folder; its output goes to files there.
    ShellRun(const std::string& folder, const std::string& script, const std::map<std::string, std::string>& env);
    ~ShellRun();
    ShellRun(const ShellRun&) = delete;
    ShellRun& operator=(const ShellRun&) = delete;

    bool running();
    // Waits for the command to end (killing it after timeout_seconds).
    RunResult finish(int timeout_seconds = 120);

  private:
    std::string out_file_, err_file_;
    pid_t pid_ = -1;
    bool done_ = false;
    int wait_status_ = 0;
};

// The environment of a reader's terminal: the system's PATH, HOME, a UTF-8
// locale, and the sanitizer settings of the test process.
std::map<std::string, std::string> terminal_environment(const std::string& home);

}  // namespace corvel_test
