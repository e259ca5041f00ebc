// child_process.hpp: a program the tests start and wait for: in its own
// process group (so a time-out also ends what it started), with an
// environment of its own, standard input from a file and standard output
// and error into files, read back whole when it ends, under resource limits
// of its own when it is given some.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace corvel_test {

struct RunResult {
    int status = -1;         // exit status; 128 + signal number when killed by a signal
    bool timed_out = false;  // killed after timeout_seconds
    std::string out;         // standard output, whole
    std::string err;         // standard error, whole
};

// A limit of the child alone: the soft limit of setrlimit's resource, held
// to the hard one. Under RLIMIT_FSIZE the child also ignores SIGXFSZ, so a
// write past the limit fails with EFBIG, as on a full disk, instead of
// ending the program.
struct ResourceLimit {
    int resource;
    rlim_t soft;
};

struct ChildOptions {
    std::vector<std::string> argv;  // argv[0] without a "/" is looked up on the PATH of env
    std::string cwd;
    std::map<std::string, std::string> env;
    std::string stdin_file = "/dev/null";
    std::string stdout_file, stderr_file;
    std::vector<ResourceLimit> limits;
};

class ChildProcess {
  public:
    // Starts it; throws std::runtime_error when the files or the fork fail.
    explicit ChildProcess(const ChildOptions& options);
    ~ChildProcess();  // kills it when it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();
    // Waits for it to end, killing it after timeout_seconds.
    RunResult finish(int timeout_seconds);

  private:
    std::string stdout_file_, stderr_file_;
    pid_t pid_ = -1;
    bool done_ = false;
    int wait_status_ = 0;
};

// The sanitizer settings of the test process, added to a child's
// environment so that they reach the program.
void pass_sanitizer_settings(std::map<std::string, std::string>& env);

// A file's bytes; throws std::runtime_error when it cannot be read.
std::string read_whole(const std::string& file);

}  // namespace corvel_test
