// shell_run.cpp: background shell commands with captured output.
#include "tests/docs/shell_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/docs/text_file.hpp"

extern char** environ;

namespace corvel_test {

std::map<std::string, std::string> terminal_environment(const std::string& home) {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        {"HOME", home},
        {"LANG", "C.UTF-8"},
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env[name] = value;
    return env;
}

ShellRun::ShellRun(const std::string& folder, const std::string& script,
                   const std::map<std::string, std::string>& env)
    : out_file_(folder + "/.shell-stdout"), err_file_(folder + "/.shell-stderr") {
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bash = "/bin/bash", e = "-e", c = "-c", text = script;
    std::vector<char*> argv = {bash.data(), e.data(), c.data(), text.data(), nullptr};

    int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out_fd = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err_fd = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot open the output files");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setpgid(0, 0);  // own process group, so a time-out also ends the game it started
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        environ = envp.data();
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);
}

ShellRun::~ShellRun() {
    if (!done_) finish(1);
}

bool ShellRun::running() {
    if (done_) return false;
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) done_ = true;
    return !done_;
}

RunResult ShellRun::finish(int timeout_seconds) {
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &wait_status_, 0);
            done_ = true;
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(wait_status_)) result.status = WEXITSTATUS(wait_status_);
    else if (WIFSIGNALED(wait_status_)) result.status = 128 + WTERMSIG(wait_status_);
    result.out = read_file(out_file_);
    result.err = read_file(err_file_);
    return result;
}

}  // namespace corvel_test
