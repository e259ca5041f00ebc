// markdown_blocks.cpp: reading fenced code blocks and their directives.
#include "tests/docs/markdown_blocks.hpp"

#include <sstream>
#include <stdexcept>

namespace corvel_test {

namespace {

// Both readers go through the text once, line by line, and share one test of a fence, so they
// agree on where blocks begin and end. The block reader remembers the line above, and parses it as
// a directive only when an opening fence follows. A directive with no fence right below it is
// therefore never parsed, and a mistake in it raises no error.
const std::string kFence = "```";
const std::string kDirectiveOpen = "<!-- test:";
const std::string kDirectiveClose = "-->";

bool is_fence(const std::string& line) { return line.compare(0, kFence.size(), kFence) == 0; }

std::map<std::string, std::string> read_directives(const std::string& line, int number) {
    std::map<std::string, std::string> out;
    std::string body = line.substr(kDirectiveOpen.size());
    // The last close mark counts, so a quoted value may itself hold "-->"; text after that mark is
    // dropped.
    size_t close = body.rfind(kDirectiveClose);
    if (close == std::string::npos) throw std::runtime_error("line " + std::to_string(number) + ": unclosed directive");
    body.erase(close);
    size_t i = 0;
    while (i < body.size()) {
        if (body[i] == ' ') {
            ++i;
            continue;
        }
        // For keys="Up:800 q" status=1 the name ends at "=", the value runs to the second quote,
        // blank included, and the next round starts behind it and reads status.
        size_t end = body.find_first_of(" =", i);
        std::string name = body.substr(i, end == std::string::npos ? std::string::npos : end - i);
        std::string value;
        i = end == std::string::npos ? body.size() : end;
        if (i < body.size() && body[i] == '=') {
            ++i;
            if (i < body.size() && body[i] == '"') {
                size_t quote = body.find('"', i + 1);
                if (quote == std::string::npos)
                    throw std::runtime_error("line " + std::to_string(number) + ": unclosed quote in a directive");
                value = body.substr(i + 1, quote - i - 1);
                i = quote + 1;
            } else {
                size_t blank = body.find(' ', i);
                value = body.substr(i, blank == std::string::npos ? std::string::npos : blank - i);
                i = blank == std::string::npos ? body.size() : blank;
            }
        }
        // A name given twice keeps its last value.
        out[name] = value;
    }
    return out;
}

}  // namespace

std::vector<CodeBlock> markdown_blocks(const std::string& markdown) {
    std::vector<CodeBlock> blocks;
    std::istringstream in(markdown);
    std::string line, previous;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!is_fence(line)) {
            previous = line;
            continue;
        }
        CodeBlock block;
        block.line = number;
        std::string info = line.substr(kFence.size());
        block.language = info.substr(0, info.find(' '));
        // Even a blank line between directive and fence replaces the directive in previous, and
        // the block then gets none.
        if (previous.compare(0, kDirectiveOpen.size(), kDirectiveOpen) == 0)
            block.directives = read_directives(previous, number - 1);
        bool closed = false;
        while (std::getline(in, line)) {
            ++number;
            if (is_fence(line)) {
                closed = true;
                break;
            }
            block.text += line + "\n";
        }
        if (!closed) throw std::runtime_error("line " + std::to_string(block.line) + ": the block is never closed");
        blocks.push_back(block);
        // Without this, a block opening right after this one's closing fence would inherit its
        // directive.
        previous.clear();
    }
    return blocks;
}

std::string markdown_prose(const std::string& markdown) {
    std::istringstream in(markdown);
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        if (is_fence(line)) {
            // An unclosed fence drops the rest of the text here without an error, where
            // markdown_blocks throws.
            inside = !inside;
            continue;
        }
        if (!inside) out += line + "\n";
    }
    return out;
}

}  // namespace corvel_test
