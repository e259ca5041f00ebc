// The links of the README and the two documents lead somewhere: every
// relative link names a file of the repository, and every "#anchor" a
// heading of its document (by the anchors GitHub makes of headings).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "tests/docs/markdown_blocks.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;
namespace fs = std::filesystem;

namespace {

// GitHub's anchor of a heading: lower case, punctuation dropped, blanks to
// hyphens.
std::string anchor_of(const std::string& heading) {
    std::string out;
    for (unsigned char c : heading) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c >= 0x80) out += static_cast<char>(c);
        else if (c == ' ') out += '-';
    }
    return out;
}

std::set<std::string> anchors(const std::string& document) {
    std::set<std::string> out;
    std::istringstream in(markdown_prose(read_whole(source_path(document))));
    for (std::string line; std::getline(in, line);) {
        size_t level = line.find_first_not_of('#');
        if (level == 0 || level == std::string::npos || line[level] != ' ') continue;
        out.insert(anchor_of(line.substr(level + 1)));
    }
    return out;
}

// The targets of the links "[text](target)" of a text.
std::vector<std::string> link_targets(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        size_t end = text.find_first_of(") \n", at + 2);
        if (end != std::string::npos && text[end] == ')') out.push_back(text.substr(at + 2, end - at - 2));
    }
    return out;
}

TEST(DocumentLinks, EveryRelativeLinkAndAnchorResolves) {
    int checked = 0;
    for (const std::string document : {"README.md", "docs/api.md", "docs/making-a-game.md"}) {
        std::string prose = markdown_prose(read_whole(source_path(document)));
        fs::path folder = fs::path(document).parent_path();
        for (const std::string& target : link_targets(prose)) {
            if (target.find("://") != std::string::npos) continue;
            size_t hash = target.find('#');
            std::string file = target.substr(0, hash);
            std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
            std::string linked = file.empty() ? document : (folder / file).lexically_normal().string();
            ++checked;
            EXPECT_TRUE(fs::exists(source_path(linked))) << document << " links to " << target << ": no file " << linked;
            if (!anchor.empty() && linked.size() > 3 && linked.compare(linked.size() - 3, 3, ".md") == 0) {
                EXPECT_EQ(anchors(linked).count(anchor), 1u) << document << " links to " << target << ": no such heading";
            }
        }
    }
    EXPECT_GT(checked, 91);  // the generated lists alone link the 91 table entries
}

}  // namespace
