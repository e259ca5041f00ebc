// background_game.cpp: running a game beside the test.
#include "tests/platform_linux/background_game.hpp"

#include <chrono>
#include <cstdio>

namespace corvel_test {

BackgroundGame::BackgroundGame(const AppDir& app, const std::string& lua, RunOptions options) : app_(app) {
    app_.game(std::string(kSyncLua) + lua);
    if (options.timeout_seconds > 60) options.timeout_seconds = 60;
    thread_ = std::thread([this, options] {
        result_ = app_.run(options);
        // Set after result_ is stored, so whoever sees done_ knows that the game has ended and
        // written its last file.
        done_ = true;
    });
}

BackgroundGame::~BackgroundGame() {
    if (thread_.joinable()) thread_.join();
}

bool BackgroundGame::wait_for(const std::string& name, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (app_.exists("home/" + name)) return true;
        // Looks once more, because the game may have told name and ended between the check above
        // and this one.
        if (done_) return app_.exists("home/" + name);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string BackgroundGame::heard(const std::string& name) const { return app_.read("home/" + name); }

void BackgroundGame::tell(const std::string& name, const std::string& text) const {
    app_.write("home/" + name + ".part", text);
    // The rename puts the finished file in place in one step; a reader polling for name never
    // finds it half written.
    std::rename(app_.file("home/" + name + ".part").c_str(), app_.file("home/" + name).c_str());
}

RunResult BackgroundGame::finish() {
    // The join also makes result_ readable here without a lock. A second call skips it and returns
    // the same result.
    if (thread_.joinable()) thread_.join();
    return result_;
}

}  // namespace corvel_test
