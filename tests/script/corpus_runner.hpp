// corpus_runner.hpp: what one run of a corpus case produced, and the check
// of it against the case, shared by every runner.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/script/corpus.hpp"

namespace corvel_corpus {

struct CaseResult {
    std::string out;
    std::string error;  // the failing runs' errors, joined
    std::vector<std::pair<std::string, std::string>> vars;  // name, description
};

// A test name for the group a parameterised test runs.
inline std::string groupTestName(const testing::TestParamInfo<size_t>& param) {
    std::string name;
    for (char ch : corpusGroups()[param.param].name)
        name += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : '_';
    return name;
}

// errorPrefix is what the runner's way of running puts before the text the
// engine throws ("CorvelScript error: " through Corvel.runScript).
inline void expectCaseResult(const CorpusCase& c, const CaseResult& r, const std::string& errorPrefix,
                             const std::string& runner) {
    SCOPED_TRACE(runner + ": " + c.name);
    EXPECT_EQ(r.out, c.out);
    if (c.error.empty()) {
        EXPECT_EQ(r.error, "");
    } else if (c.errorIsPrefix) {
        std::string expected = errorPrefix + c.error;
        EXPECT_EQ(r.error.substr(0, expected.size()), expected) << "whole error: " << r.error;
    } else {
        EXPECT_EQ(r.error, errorPrefix + c.error);
    }
    ASSERT_EQ(r.vars.size(), c.vars.size());
    for (size_t i = 0; i < c.vars.size(); ++i) {
        EXPECT_EQ(r.vars[i].first, c.vars[i].name);
        EXPECT_EQ(r.vars[i].second, c.vars[i].expected) << "variable " << c.vars[i].name;
    }
}

}  // namespace corvel_corpus
