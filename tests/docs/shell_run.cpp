// shell_run.cpp: background shell commands with captured output.
#include "tests/docs/shell_run.hpp"

namespace corvel_test {

namespace {

// Sets up the bash child that a ShellRun starts on construction. With -e the script stops at its
// first failing plain command, whose status becomes that of the run. The output files have fixed
// names in the folder, so finish one run before starting another there.
ChildOptions shell_options(const std::string& folder, const std::string& script,
                           const std::map<std::string, std::string>& env) {
    ChildOptions options;
    options.argv = {"/bin/bash", "-e", "-c", script};
    options.cwd = folder;
    options.env = env;
    options.stdout_file = folder + "/.shell-stdout";
    options.stderr_file = folder + "/.shell-stderr";
    return options;
}

}  // namespace

std::map<std::string, std::string> terminal_environment(const std::string& home) {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"HOME", home},
        {"LANG", "C.UTF-8"},
    };
    // DISPLAY is not in the list above; a test that needs a window adds it to the returned map.
    pass_sanitizer_settings(env);
    return env;
}

ShellRun::ShellRun(const std::string& folder, const std::string& script,
                   const std::map<std::string, std::string>& env)
    : child_(shell_options(folder, script, env)) {}

}  // namespace corvel_test
