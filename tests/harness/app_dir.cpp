// app_dir.cpp: application directories in temporary folders and runs of the
// real program inside them.
#include "tests/harness/app_dir.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace corvel_test {

namespace {

// Turns a command line into the name of one file: "uname -s" becomes "uname_-s". A "/" is replaced
// too, so the key never names a subfolder. Lines that differ only in replaced characters share one
// key.
std::string probe_key(const std::string& line) {
    std::string key;
    // As unsigned char, a byte above 127 fails every range test, so each byte of a UTF-8 character
    // becomes its own "_".
    for (unsigned char c : line) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
        key += keep ? static_cast<char>(c) : '_';
    }
    return key;
}

}  // namespace

std::string program_path(Program program) {
    switch (program) {
        case Program::Earlier: return CORVEL_PROGRAM_EARLIER;
        case Program::Later: return CORVEL_PROGRAM_LATER;
        case Program::Damaged: return CORVEL_PROGRAM_DAMAGED;
        case Program::MacosStandin: return CORVEL_PROGRAM_MACOS_STANDIN;
        case Program::Macos: {
            // The variable wins only when it is set and not empty; otherwise the path compiled
            // into the tests is used.
            const char* other = std::getenv("CORVEL_MACOS_PROGRAM");
            return other != nullptr && *other != '\0' ? other : CORVEL_PROGRAM_MACOS;
        }
    }
    // Every enumerator returns above, so only a value outside the enum gets here.
    return CORVEL_PROGRAM_EARLIER;
}

std::string source_path(const std::string& rel) { return std::string(CORVEL_SOURCE_DIR) + "/" + rel; }

// name_ is computed from program_, which works because the class declares program_ before name_
// and members are initialised in that order.
AppDir::AppDir(Program program)
    : program_(program_path(program)),
      name_(program == Program::MacosStandin ? "corveldusk-macos-standin"
            : program == Program::Macos      ? fs::path(program_).filename().string()
                                             : "corveldusk-linux") {
    // An empty path marks a program that this build does not make. Checked first, so no folder has
    // been created when it throws.
    if (program_.empty()) throw std::runtime_error("this build makes no such program");
    std::string base = (fs::temp_directory_path() / "corvel-app-XXXXXX").string();
    // mkdtemp replaces the six X's inside base itself, so root_ can be taken only after the call.
    // file() and write() below depend on root_.
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = base;
    for (const char* dir : {"bin", "Libraries", "Resources/scripts", "Resources/volatile",
                            "Resources/package/ui", "Resources/package/audio", "home", "probes"})
        fs::create_directories(file(dir));
    fs::create_symlink(program_, file("bin/" + name_));
    write("Libraries/anglish", "-- game library\n");
    write("Libraries/gender", "-- game library\n");
    // With the log present from the start, probe_calls() gives an empty list when no probe ran,
    // where read() would throw on a missing file.
    write("probes/calls.log", "");
}

AppDir::~AppDir() {
    std::error_code ignored;
    // Any value of the variable, even an empty one, keeps the folder for inspection. The
    // error_code overload reports a failed removal without throwing out of the destructor.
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
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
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

// The environment is built in layers: fixed entries, sanitizer settings, the PATH of the launch
// mode, then options.env, which can replace any of them.
RunResult AppDir::run(const RunOptions& options) const {
    std::map<std::string, std::string> env = {
        {"PATH", source_path("tests/harness/fakebin") + ":/usr/local/bin:/usr/bin:/bin"},
        {"HOME", file("home")},
        {"LANG", "C.UTF-8"},
        {"CORVEL_FAKE_PROBES", file("probes")},
    };
    pass_sanitizer_settings(env);
    std::string bin = file("bin");
    std::string argv0 = bin + "/" + name_;
    std::string cwd = root_;
    if (options.launch == Launch::DotSlash) {
        argv0 = "./" + name_;
        cwd = bin;
    } else if (options.launch == Launch::ThroughPath) {
        // Without a "/" in argv[0], execvp searches PATH, so bin/ is put in front of the fake
        // probes' folder.
        argv0 = name_;
        cwd = bin;  // the program directory is then "", so resources are found from here
        env["PATH"] = bin + ":" + env["PATH"];
    }
    for (const auto& [k, v] : options.env) env[k] = v;

    // Written even when the text is empty, so the program meets end of file and a second run never
    // sees the input of the first.
    write("run-stdin", options.stdin_text);
    ChildOptions child;
    child.argv = {argv0};
    child.cwd = cwd;
    child.env = env;
    child.stdin_file = file("run-stdin");
    child.stdout_file = file("run-stdout");
    child.stderr_file = file("run-stderr");
    child.limits = options.limits;
    return ChildProcess(child).finish(options.timeout_seconds);
}

RunResult AppDir::run_game(const std::string& lua, const RunOptions& options) const {
    game(lua);
    return run(options);
}

RunResult run_in_fresh_app(const std::string& lua) {
    AppDir app;
    // The result holds its output as strings, so it outlives the folder that is removed when app
    // goes out of scope.
    return app.run_game(lua);
}

}  // namespace corvel_test
