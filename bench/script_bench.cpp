// script_bench.cpp: CorvelScript against Lua 5.4 in one process. Each
// algorithm runs once as CorvelScript text through Corvel.runScript (lexed,
// compiled and run on the stack machine) and once as Lua with global
// variables; both results are compared and the time ratio printed. The
// 10-million-iteration loop also runs on the line interpreter (the same
// text with a final indexed assignment, which makes the compiler decline
// it). Exits with status 1 when a pair of results differs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "host/lua_api.hpp"

namespace {

using Clock = std::chrono::steady_clock;

lua_State* L = nullptr;
bool allSame = true;

// Runs Lua source; returns the seconds it took. A Lua error ends the program.
double timeLua(const std::string& code) {
    auto start = Clock::now();
    if (luaL_dostring(L, code.c_str()) != LUA_OK) {
        std::fprintf(stderr, "Lua error: %s\n", lua_tostring(L, -1));
        std::exit(2);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs CorvelScript text through Corvel.runScript.
double timeScript(const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "bench_src");
    return timeLua("Corvel.runScript(bench_src)");
}

// The text of a Lua expression's value, evaluated now.
std::string luaValue(const std::string& expression) {
    timeLua("bench_value = tostring(" + expression + ")");
    lua_getglobal(L, "bench_value");
    std::string value = lua_tostring(L, -1);
    lua_pop(L, 1);
    return value;
}

void report(const char* name, double script, double lua, const std::string& scriptResult,
            const std::string& luaResult) {
    bool same = scriptResult == luaResult;
    allSame = allSame && same;
    std::printf("%-34s CorvelScript %8.3f s   Lua %8.3f s   ratio %6.2f   %s (%s)\n", name, script, lua,
                script / lua, same ? "same result" : "RESULTS DIFFER", scriptResult.c_str());
    if (!same) std::printf("    Lua result: %s\n", luaResult.c_str());
}

const char* const kLoopScript =
    "i = 0\n"
    "s = 0\n"
    "while i < 10000000\n"
    "  s = s + i % 7\n"
    "  i += 1\n"
    "end\n";
const char* const kLoopLua =
    "i = 0 s = 0 while i < 10000000 do s = s + i % 7 i = i + 1 end";

const char* const kSieveScript =
    "n = 1000000\n"
    "sieve = []\n"
    "reserve(sieve, n + 1)\n"
    "i = 0\n"
    "while i <= n\n"
    "  push(sieve, true)\n"
    "  i += 1\n"
    "end\n"
    "set(sieve, 0, false)\n"
    "set(sieve, 1, false)\n"
    "p = 2\n"
    "while p * p <= n\n"
    "  if get(sieve, p)\n"
    "    m = p * p\n"
    "    while m <= n\n"
    "      set(sieve, m, false)\n"
    "      m += p\n"
    "    end\n"
    "  end\n"
    "  p += 1\n"
    "end\n"
    "primes = 0\n"
    "i = 0\n"
    "while i <= n\n"
    "  if get(sieve, i)\n"
    "    primes += 1\n"
    "  end\n"
    "  i += 1\n"
    "end\n";
const char* const kSieveLua =
    "n = 1000000 sieve = {} i = 0\n"
    "while i <= n do sieve[i] = true i = i + 1 end\n"
    "sieve[0] = false sieve[1] = false p = 2\n"
    "while p * p <= n do\n"
    "  if sieve[p] then m = p * p while m <= n do sieve[m] = false m = m + p end end\n"
    "  p = p + 1\n"
    "end\n"
    "primes = 0 i = 0\n"
    "while i <= n do if sieve[i] then primes = primes + 1 end i = i + 1 end";

const char* const kKeysScript =
    "t = {}\n"
    "i = 0\n"
    "while i < 200000\n"
    "  set(t, \"k\" + i, i)\n"
    "  i += 1\n"
    "end\n"
    "total = 0\n"
    "i = 0\n"
    "while i < 200000\n"
    "  total = total + get(t, \"k\" + i) % 1000\n"
    "  i += 1\n"
    "end\n"
    "entries = len(t)\n";
const char* const kKeysLua =
    "t = {} i = 0 while i < 200000 do t['k' .. i] = i i = i + 1 end\n"
    "total = 0 i = 0 while i < 200000 do total = total + t['k' .. i] % 1000 i = i + 1 end\n"
    "entries = 0 for _ in pairs(t) do entries = entries + 1 end";

const int kGsubRounds = 100;

}  // namespace

int main() {
    L = luaL_newstate();
    luaL_openlibs(L);
    register_functions(L);

    std::printf("CorvelScript (compiled, through Corvel.runScript) against Lua 5.4 with global variables\n\n");

    double script = timeScript(kLoopScript);
    double lua = timeLua(kLoopLua);
    report("loop, 10,000,000 iterations", script, lua, luaValue("Corvel.getVar('s')"), luaValue("s"));
    double lineByLine = timeScript(std::string(kLoopScript) + "zz_force[0] = 0\n");
    report("  same loop on the line interpreter", lineByLine, lua, luaValue("Corvel.getVar('s')"), luaValue("s"));

    script = timeScript(kSieveScript);
    lua = timeLua(kSieveLua);
    report("sieve to 1,000,000 (get/set)", script, lua, luaValue("Corvel.getVar('primes')"), luaValue("primes"));

    script = timeScript(kKeysScript);
    lua = timeLua(kKeysLua);
    report("200,000 string keys in a table", script, lua,
           luaValue("Corvel.getVar('total') .. ' ' .. Corvel.getVar('entries')"), luaValue("total .. ' ' .. entries"));

    // 40 KB of words; every run of vowels becomes "_".
    timeLua("local words = {'corvel', 'dusk', 'script', 'engine', 'raven', 'evening', 'lantern', 'quiet'}\n"
            "local parts, size, k = {}, 0, 0\n"
            "while size < 40960 do k = k + 1 local w = words[(k * 7) % #words + 1] parts[#parts + 1] = w "
            "size = size + #w + 1 end\n"
            "gsub_text = table.concat(parts, ' '):sub(1, 40960)\n"
            "Corvel.setVar('gsub_text', gsub_text)");
    script = timeScript("g = 0\nwhile g < " + std::to_string(kGsubRounds) +
                        "\n  out = gsub(gsub_text, \"re:[aeiou]+\", \"_\")\n  g += 1\nend\n");
    lua = timeLua("for g = 1, " + std::to_string(kGsubRounds) +
                  " do gsub_out = string.gsub(gsub_text, '[aeiou]+', '_') end");
    report(("gsub over 40 KB, " + std::to_string(kGsubRounds) + " times").c_str(), script, lua,
           luaValue("#Corvel.getVar('out') .. ' ' .. (Corvel.getVar('out') == gsub_out and 'equal' or 'unequal')"),
           luaValue("#gsub_out .. ' equal'"));

    timeLua("Corvel.setVar('x', 0) x = 0");
    script = timeLua("for k = 1, 100000 do Corvel.runScript('x = x + 1') end");
    lua = timeLua("for k = 1, 100000 do load('x = x + 1')() end");
    report("100,000 short runs (Lua: load)", script, lua, luaValue("Corvel.getVar('x')"), luaValue("x"));

    lua_close(L);
    return allSame ? 0 : 1;
}
