// child_process.cpp: starting, waiting for and killing the tests' programs.
#include "tests/harness/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. Only the forked child assigns it, so the tests'
// own environment stays as it was.
extern char** environ;

namespace corvel_test {

std::string read_whole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::ostringstream s;
    // An empty file inserts no characters, which sets the fail bit of s, but str() still returns
    // "".
    s << in.rdbuf();
    return s.str();
}

void pass_sanitizer_settings(std::map<std::string, std::string>& env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env[name] = value;
}

ChildProcess::ChildProcess(const ChildOptions& options)
    : stdout_file_(options.stdout_file), stderr_file_(options.stderr_file) {
    std::vector<std::string> env_text;
    for (const auto& [k, v] : options.env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    // A separate loop, because the pointers lead into the strings of env_text and would dangle if
    // that vector still grew.
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC closes these descriptors at exec, while the dup2 copies on 0, 1 and 2 stay open.
    int in_fd = open(options.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = open(stdout_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err_fd = open(stderr_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
        for (int fd : {in_fd, out_fd, err_fd})
            if (fd >= 0) close(fd);
        throw std::runtime_error("cannot open the run's files");
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Makes the child leader of a group whose id is its pid, which is what kill(-pid_) aims
        // at.
        setpgid(0, 0);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // _exit skips the exit handlers and stream buffers copied from the test process. Status
        // 126 means the setup failed, 127 that execvp did.
        if (chdir(options.cwd.c_str()) != 0) _exit(126);
        for (const ResourceLimit& limit : options.limits) {
            rlimit value{};
            getrlimit(limit.resource, &value);
            // A soft limit above the hard one would be refused: asking for 65536 under a hard
            // limit of 4096 sets 4096.
            value.rlim_cur = std::min(limit.soft, value.rlim_max);
            if (setrlimit(limit.resource, &value) != 0) _exit(126);
            // An ignored signal stays ignored across exec, unlike a handler.
            if (limit.resource == RLIMIT_FSIZE) signal(SIGXFSZ, SIG_IGN);
        }
        environ = envp.data();  // execvp then searches the child's own PATH
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);
}

ChildProcess::~ChildProcess() {
    if (!running()) return;
    kill(-pid_, SIGKILL);
    // The group does not exist until the child has run setpgid, so the pid is killed as well.
    kill(pid_, SIGKILL);
    waitpid(pid_, &wait_status_, 0);
}

bool ChildProcess::running() {
    if (done_) return false;
    // waitpid gives 0 while the child runs and its pid once, when it has ended. done_ remembers
    // that, so a reaped pid is not waited for or killed again.
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) done_ = true;
    return !done_;
}

RunResult ChildProcess::finish(int timeout_seconds) {
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            // Blocks until the killed child is reaped, so wait_status_ is filled before it is
            // decoded below.
            waitpid(pid_, &wait_status_, 0);
            done_ = true;
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit status 3 gives 3; death by SIGKILL, signal 9, gives 137.
    if (WIFEXITED(wait_status_)) result.status = WEXITSTATUS(wait_status_);
    else if (WIFSIGNALED(wait_status_)) result.status = 128 + WTERMSIG(wait_status_);
    result.out = read_whole(stdout_file_);
    result.err = read_whole(stderr_file_);
    return result;
}

}  // namespace corvel_test
