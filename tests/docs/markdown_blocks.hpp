// markdown_blocks.hpp: the fenced code blocks of a Markdown document, with
// the test directives written before them.
//
// A directive is an HTML comment on the line right before a block's opening
// fence (so a reader of the rendered page does not see it):
//   <!-- test: window keys="Up:800 q" status=1 -->
// Its words are flags (window) or name=value pairs; a value in double quotes
// may hold blanks.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace corvel_test {

struct CodeBlock {
    int line = 0;                                   // of the opening fence, from 1
    std::string language;                           // the first word of the info string
    std::string text;                               // the lines between the fences, each ended by "\n"
    std::map<std::string, std::string> directives;  // flags map to ""
};

// The document's fenced blocks in order. A fence is a line that starts with
// three backquotes; blocks do not nest. Throws std::runtime_error for a
// block that is never closed or a directive that cannot be read.
std::vector<CodeBlock> markdown_blocks(const std::string& markdown);

// The document's text without its fenced blocks, for checks of the prose.
std::string markdown_prose(const std::string& markdown);

}  // namespace corvel_test
