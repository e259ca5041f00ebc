// game_cases.cpp: one game script that evaluates a list of expressions and
// writes each shown result, length-prefixed, to a file in HOME.
#include "tests/bootstrap/game_cases.hpp"

#include <cstdio>

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvel_test {

namespace {

// Evaluates many Lua expressions in a single run of the game and brings each result back as text.
// The script is these helpers, then the prelude, then one run_case call for each expression;
// errors are caught, so one bad case does not stop the rest. Each result goes to the file as its
// length, a colon and its bytes, so it may itself hold colons or newlines, and is flushed at once
// to outlast an abnormal end. The C++ side reads the records back and pairs them with the cases by
// position.
const char* kShowLua = R"LUA(
local function show(v, seen)
  local t = type(v)
  if t == 'string' then return v end
  if t ~= 'table' then return tostring(v) end
  seen = seen or {}
  if seen[v] then return '<cycle>' end
  seen[v] = true
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    if type(a) == type(b) and (type(a) == 'number' or type(a) == 'string') then return a < b end
    return type(a) < type(b)
  end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k], seen) end
  seen[v] = nil
  return '{' .. table.concat(parts, ',') .. '}'
end
local function show_all(packed)
  local parts = {}
  for i = 1, packed.n do parts[i] = show(packed[i]) end
  return table.concat(parts, ', ')
end
local results = assert(io.open(os.getenv('HOME') .. '/case-results', 'wb'))
local function record(text)
  results:write(#text, ':', text)
  results:flush()
end
function run_case(source)
  local chunk, message = load('return table.pack(' .. source .. '\n)', '=case')
  if not chunk then record('compile error: ' .. message) return end
  local ok, packed = pcall(chunk)
  if ok then record(show_all(packed)) else record('error: ' .. tostring(packed)) end
end
)LUA";

// Quotes the text as a Lua long string, adding equals signs while the closing mark occurs inside:
// a]=]b is wrapped with two.
std::string long_string(const std::string& text) {
    std::string eq = "=";
    while (text.find("]" + eq + "]") != std::string::npos) eq += "=";
    return "[" + eq + "[" + text + "]" + eq + "]";
}

}  // namespace

std::vector<std::string> eval_in_game(const AppDir& app, const std::vector<std::string>& expressions,
                                      const std::string& prelude) {
    std::string script = std::string(kShowLua) + prelude + "\n";
    for (const std::string& e : expressions) script += "run_case(" + long_string(e) + ")\n";
    // Results left by an earlier call must not be taken for this run's.
    app.remove("home/case-results");
    RunResult r = app.run_game(script);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> shown;
    if (!app.exists("home/case-results")) return shown;
    std::string data = app.read("home/case-results");
    size_t at = 0;
    while (at < data.size()) {
        size_t colon = data.find(':', at);
        if (colon == std::string::npos) break;
        size_t len = std::strtoul(data.substr(at, colon - at).c_str(), nullptr, 10);
        shown.push_back(data.substr(colon + 1, len));
        // With 4:true1:5 the first record has its colon at 1 and length 4, so the next starts at 1
        // + 1 + 4 = 6.
        at = colon + 1 + len;
    }
    EXPECT_EQ(shown.size(), expressions.size()) << r.err;
    return shown;
}

void expect_game_cases(const AppDir& app, const std::vector<GameCase>& cases, const std::string& prelude) {
    std::vector<std::string> expressions;
    for (const GameCase& c : cases) expressions.push_back(c.expression);
    std::vector<std::string> shown = eval_in_game(app, expressions, prelude);
    // Stops at the shorter list, since a run that broke off gives fewer results.
    for (size_t i = 0; i < cases.size() && i < shown.size(); ++i)
        EXPECT_EQ(shown[i], cases[i].expected) << "expression: " << cases[i].expression;
}

std::string g17(double value) {
    // The longest double in this format takes 24 characters, so 64 is ample.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace corvel_test
