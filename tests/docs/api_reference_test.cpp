// docs/api.md against the code: its generated lists are what the
// registration holds (tools/api_reference), and its prose has a section for
// every function a game script finds in the API tables and mentions every
// global the engine and the bootstrap give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/docs/markdown_blocks.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// Runs the tool on a document; its standard error goes to a file of the
// scratch folder.
int run_tool(const AppDir& scratch, const std::string& mode, const std::string& document, std::string* err) {
    std::string log = scratch.file("api_reference.log");
    std::string command = std::string(CORVEL_API_REFERENCE) + " " + mode + " '" + document + "' 2> '" + log + "'";
    int status = std::system(command.c_str());
    *err = read_whole(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ApiReference, GeneratedListsMatchTheRegistration) {
    AppDir scratch;
    std::string err;
    EXPECT_EQ(run_tool(scratch, "--check", source_path("docs/api.md"), &err), 0) << err;
}

// A list edited by hand, or a list that lost its place, fails the check,
// and --update puts the code's list back.
TEST(ApiReference, CheckFailsOnAnEditedListAndUpdateMendsIt) {
    AppDir scratch;
    std::string original = read_whole(source_path("docs/api.md"));
    std::string row = "| `CORVEL_SCREEN_X` | `960` |";
    size_t at = original.find(row);
    ASSERT_NE(at, std::string::npos);
    std::string edited = original;
    edited.replace(at, row.size(), "| `CORVEL_SCREEN_X` | `961` |");
    scratch.write("api.md", edited);
    std::string err;
    EXPECT_EQ(run_tool(scratch, "--check", scratch.file("api.md"), &err), 1);
    EXPECT_NE(err.find("the list \"constants Screen\" differs from the code"), std::string::npos) << err;
    EXPECT_EQ(run_tool(scratch, "--update", scratch.file("api.md"), &err), 0) << err;
    EXPECT_EQ(scratch.read("api.md"), original);

    std::string begin = "<!-- api_reference: BEGIN table Font -->";
    std::string without = original;
    without.erase(without.find(begin), begin.size() + 1);
    scratch.write("api.md", without);
    EXPECT_NE(run_tool(scratch, "--check", scratch.file("api.md"), &err), 0);
}

// Every function field of the tables (the native entries and the Lua
// functions the bootstrap adds) has its section "### Table.name", and every
// global that is not Lua's own is named in backquotes somewhere.
TEST(ApiReference, CoversEveryFunctionAndGlobalAGameSees) {
    RunResult r = run_in_fresh_app(R"LUA(
local lua_own = {}
for name in ("_G _VERSION assert collectgarbage coroutine debug dofile error getmetatable io ipairs load "
             .. "loadfile math next os package pairs pcall print rawequal rawget rawlen rawset require "
             .. "select setmetatable string table tonumber tostring type utf8 warn xpcall"):gmatch("%S+") do
  lua_own[name] = true
end
for name in pairs(_G) do
  if not lua_own[name] then print("global " .. name) end
end
for _, t in ipairs({"Metal", "Corvel", "Audio", "Font", "Gossam", "AI", "Floormap"}) do
  for name, value in pairs(_G[t]) do
    print((type(value) == "function" and "function " or "field ") .. t .. "." .. name)
  end
end
)LUA");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string doc = read_whole(source_path("docs/api.md"));
    std::string prose = markdown_prose(doc);
    std::set<std::string> headings;
    std::istringstream in(prose);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("### ", 0) == 0) headings.insert(line.substr(4));
    int functions = 0, globals = 0;
    std::istringstream seen(r.out);
    for (std::string line; std::getline(seen, line);) {
        std::string kind = line.substr(0, line.find(' '));
        std::string name = line.substr(kind.size() + 1);
        if (kind == "function") {
            ++functions;
            EXPECT_EQ(headings.count(name), 1u) << "no section \"### " << name << "\" in docs/api.md";
        } else {
            ++globals;
            EXPECT_NE(doc.find("`" + name + "`"), std::string::npos) << "docs/api.md never names `" << name << "`";
        }
    }
    EXPECT_GE(functions, 125);  // 91 native entries, 31 functions of the bootstrap, 3 of Floormap
    EXPECT_GE(globals, 201);
}

}  // namespace
