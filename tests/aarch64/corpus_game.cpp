// corpus_game.cpp: writes the CorvelScript corpus as game scripts for the
// byte comparison of the aarch64 program with the x86_64 one. Every case
// runs through Corvel.runScript in one program, once as written (compiled
// wherever the compiler takes the text) and once with the line interpreter
// forced, and prints a title line, its output, each failing run's error and
// its variables, so that whatever either target does differently shows.
//   corpus_game <folder>   writes corpus-compiled.lua, corpus-line-interpreter.lua
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/script/both_paths_runner.hpp"
#include "tests/script/corpus.hpp"
#include "tests/script/lua_quote.hpp"

using namespace corvel_corpus;

namespace {

// gsub matches on a thread of its own, and the comparison runs under
// qemu-user, where a thread may not start: those cases are left to the
// x86_64 runs.
bool startsAThread(const CorpusCase& c) {
    for (const std::string& s : c.scripts)
        if (s.find("gsub") != std::string::npos) return true;
    return false;
}

std::string gameFor(const std::string& suffix) {
    std::string lua = "local describe = (function() " + std::string(describeLua) + " end)()\n";
    lua += R"lua(
local function case(title, scripts, vars)
  print('== ' .. title)
  for _, s in ipairs(scripts) do
    local ok, e = pcall(Corvel.runScript, s)
    if not ok then print('error: ' .. tostring(e)) end
  end
  for _, name in ipairs(vars) do print('var ' .. name .. ' = ' .. describe(Corvel.getVar(name))) end
end
)lua";
    for (const CorpusGroup& group : corpusGroups()) {
        for (const CorpusCase& c : group.cases) {
            if (startsAThread(c)) continue;
            lua += "case(" + luaQuote(group.name + ": " + c.name) + ", {";
            for (const std::string& s : c.scripts) lua += luaQuote(s + suffix) + ",";
            lua += "}, {";
            for (const VarCheck& v : c.vars) lua += luaQuote(v.name) + ",";
            lua += "})\n";
        }
    }
    return lua + "print('done')\n";
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "corpus_game: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corpus_game <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = write(folder + "/corpus-compiled.lua", gameFor(""));
    ok = write(folder + "/corpus-line-interpreter.lua", gameFor(corvel_both_paths::kForceLineInterpreter)) && ok;
    return ok ? 0 : 1;
}
