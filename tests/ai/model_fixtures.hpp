// model_fixtures.hpp: helpers for tests of the text model: models written
// as nested std::maps, so that tests compare contents whatever the map
// order, and a folder in /tmp that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ai/ai_model.hpp"

namespace ai_test {

using Counts = std::map<std::string, std::map<std::string, int64_t>>;

inline Counts counts_of(const kx_ai::AIModel& model) {
    Counts counts;
    for (const auto& [context, successors] : model.contexts) {
        auto& inner = counts[context];  // an empty successor map shows as an empty entry
        for (const auto& [successor, count] : successors) {
            EXPECT_TRUE(inner.emplace(successor, count).second) << "successor twice: " << successor;
        }
    }
    EXPECT_EQ(counts.size(), model.contexts.size()) << "context twice";
    return counts;
}

inline kx_ai::AIModel model_of(const Counts& counts) {
    kx_ai::AIModel model;
    for (const auto& [context, successors] : counts) {
        auto& inner = model.contexts[context];
        for (const auto& [successor, count] : successors) inner[successor] = count;
    }
    return model;
}

// Readable form for failure messages: ab|c:1,d:2 lines in sorted order.
inline std::string describe(const Counts& counts) {
    std::ostringstream out;
    for (const auto& [context, successors] : counts) {
        out << '[' << context << "]|";
        for (const auto& [successor, count] : successors) out << '[' << successor << "]:" << count << ',';
        out << '\n';
    }
    return out.str();
}

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/corvel-ai-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return root_ + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
        return file(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    std::string root_;
};

}  // namespace ai_test
