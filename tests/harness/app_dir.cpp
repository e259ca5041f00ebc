// app_dir.cpp: application directories in temporary folders and runs of the
// real program inside them.
#include "tests/harness/app_dir.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace corvel_test {

namespace {

std::string read_whole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string probe_key(const std::string& line) {
    std::string key;
    for (unsigned char c : line) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
        key += keep ? static_cast<char>(c) : '_';
    }
    return key;
}

// Environment variables of the test process that a run keeps, so that
// sanitizer settings reach the program.
const char* kPassedThrough[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"};

}  // namespace

std::string program_path(Program program) {
    switch (program) {
        case Program::Earlier: return CORVEL_PROGRAM_EARLIER;
        case Program::Later: return CORVEL_PROGRAM_LATER;
        case Program::Damaged: return CORVEL_PROGRAM_DAMAGED;
        case Program::MacosStandin: return CORVEL_PROGRAM_MACOS_STANDIN;
        case Program::Macos: {
            const char* other = std::getenv("CORVEL_MACOS_PROGRAM");
            return other != nullptr && *other != '\0' ? other : CORVEL_PROGRAM_MACOS;
        }
    }
    return CORVEL_PROGRAM_EARLIER;
}

std::string source_path(const std::string& rel) { return std::string(CORVEL_SOURCE_DIR) + "/" + rel; }

AppDir::AppDir(Program program)
    : program_(program_path(program)),
      name_(program == Program::MacosStandin ? "corveldusk-macos-standin"
            : program == Program::Macos      ? fs::path(program_).filename().string()
                                             : "corveldusk-linux") {
    if (program_.empty()) throw std::runtime_error("this build makes no such program");
    std::string base = (fs::temp_directory_path() / "corvel-app-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = base;
    for (const char* dir : {"bin", "Libraries", "Resources/scripts", "Resources/volatile",
                            "Resources/package/ui", "Resources/package/audio", "home", "probes"})
        fs::create_directories(file(dir));
    fs::create_symlink(program_, file("bin/" + name_));
    write("Libraries/anglish", "-- game library\n");
    write("Libraries/gender", "-- game library\n");
    write("probes/calls.log", "");
}

AppDir::~AppDir() {
    std::error_code ignored;
    if (std::getenv("CORVEL_KEEP_APPDIR") == nullptr) fs::remove_all(root_, ignored);
}

std::string AppDir::file(const std::string& rel) const { return root_ + "/" + rel; }

void AppDir::write(const std::string& rel, const std::string& bytes) const {
    fs::path target = file(rel);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
}

std::string AppDir::read(const std::string& rel) const { return read_whole(file(rel)); }

bool AppDir::exists(const std::string& rel) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(file(rel), ec));
}

void AppDir::remove(const std::string& rel) const {
    std::error_code ignored;
    fs::remove_all(file(rel), ignored);
}

void AppDir::game(const std::string& lua, const std::string& name) const {
    write("Resources/scripts/" + name, lua);
}

void AppDir::probe(const std::string& command_line, const std::string& output) const {
    write("probes/answer-" + probe_key(command_line), output);
}

std::vector<std::string> AppDir::probe_calls() const {
    std::vector<std::string> calls;
    std::istringstream log(read("probes/calls.log"));
    for (std::string line; std::getline(log, line);) calls.push_back(line);
    return calls;
}

RunResult AppDir::run(const RunOptions& options) const {
    std::map<std::string, std::string> env = {
        {"PATH", source_path("tests/harness/fakebin") + ":/usr/local/bin:/usr/bin:/bin"},
        {"HOME", file("home")},
        {"LANG", "C.UTF-8"},
        {"CORVEL_FAKE_PROBES", file("probes")},
    };
    for (const char* name : kPassedThrough)
        if (const char* value = std::getenv(name)) env[name] = value;
    std::string bin = file("bin");
    std::string argv0 = bin + "/" + name_;
    std::string cwd = root_;
    if (options.launch == Launch::DotSlash) {
        argv0 = "./" + name_;
        cwd = bin;
    } else if (options.launch == Launch::ThroughPath) {
        argv0 = name_;
        cwd = bin;  // the program directory is then "", so resources are found from here
        env["PATH"] = bin + ":" + env["PATH"];
    }
    for (const auto& [k, v] : options.env) env[k] = v;

    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {argv0.data(), nullptr};

    std::string out_file = file("run-stdout"), err_file = file("run-stderr"),
                in_file = file("run-stdin");
    write("run-stdin", options.stdin_text);
    int in_fd = open(in_file.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot open run files");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);  // own process group, so a time-out also ends its children
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        environ = envp.data();
        execvp(argv0.c_str(), argv.data());
        _exit(127);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);

    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    int wait_status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status)) result.status = 128 + WTERMSIG(wait_status);
    result.out = read_whole(out_file);
    result.err = read_whole(err_file);
    return result;
}

RunResult AppDir::run_game(const std::string& lua, const RunOptions& options) const {
    game(lua);
    return run(options);
}

RunResult run_in_fresh_app(const std::string& lua) {
    AppDir app;
    return app.run_game(lua);
}

}  // namespace corvel_test
