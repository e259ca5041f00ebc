// script_bench.cpp: CorvelScript against Lua 5.4 in one process. Each
// workload runs as CorvelScript text through Corvel.runScript (lexed,
// compiled and run on the stack machine) and as Lua with global variables,
// in alternating rounds so that both see the same load. Each line prints the
// minimum and the median over the rounds of both, the two ratios, and the
// machine's load average (/proc/loadavg) when the line was measured. The
// 10-million-iteration loop also runs on the line interpreter (the same text
// with a final indexed assignment, which makes the compiler decline it).
// Exits with status 1 when a pair of results differs.
//
// A game's process has started threads before its scripts run (image bands,
// sound playback, the AI pool), and the standard library's reference counts
// turn atomic from the first thread on; so the benchmark starts and joins
// one thread before it measures.
//
//   script_bench [--rounds N] [--only NAME] [--side script|lua]
//
// --only runs one workload (its NAME is the first word of its line), --side
// only one side of it: with both, a run under callgrind counts the
// instructions of one workload on one side.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return file ? one + " " + five + " " + fifteen : "unknown";
}

struct Summary {
    double min = 0, median = 0;
};

Summary summarise(std::vector<double> times) {
    if (times.empty()) return {};
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// One workload: the CorvelScript text and the Lua source doing the same,
// and the expressions whose values must agree afterwards. `prepare` (Lua)
// runs once before the rounds, untimed.
struct Workload {
    std::string name;  // its first word selects it with --only
    std::string script;
    std::string lua;
    std::string scriptResult;
    std::string luaResult;
    std::string prepare = {};
    bool luaTimesItself = false;  // `script` is Lua code that calls Corvel.runScript
};

const char* const kLoopScript =
    "i = 0\n"
    "s = 0\n"
    "while i < 10000000\n"
    "  s = s + i % 7\n"
    "  i += 1\n"
    "end\n";
const char* const kLoopLua = "i = 0 s = 0 while i < 10000000 do s = s + i % 7 i = i + 1 end";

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

const char* const kNestedScript =
    "total = 0\n"
    "i = 0\n"
    "while i < 2000\n"
    "  j = 0\n"
    "  while j < 1000\n"
    "    if (i + j) % 3 == 0\n"
    "      total = total + j\n"
    "    end\n"
    "    j += 1\n"
    "  end\n"
    "  i += 1\n"
    "end\n";
const char* const kNestedLua =
    "total = 0 i = 0\n"
    "while i < 2000 do\n"
    "  j = 0\n"
    "  while j < 1000 do if (i + j) % 3 == 0 then total = total + j end j = j + 1 end\n"
    "  i = i + 1\n"
    "end";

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

std::vector<Workload> workloads() {
    const std::string gsubRounds = std::to_string(kGsubRounds);
    return {
        {"loop, 10,000,000 iterations", kLoopScript, kLoopLua, "Corvel.getVar('s')", "s"},
        {"interpreted: the loop, line interpreter", std::string(kLoopScript) + "zz_force[0] = 0\n",
         kLoopLua, "Corvel.getVar('s')", "s"},
        {"sieve to 1,000,000 (get/set)", kSieveScript, kSieveLua, "Corvel.getVar('primes')", "primes"},
        {"nested loops 2000 x 1000", kNestedScript, kNestedLua, "Corvel.getVar('total')", "total"},
        {"keys: 200,000 string keys in a table", kKeysScript, kKeysLua,
         "Corvel.getVar('total') .. ' ' .. Corvel.getVar('entries')", "total .. ' ' .. entries"},
        // 40 KB of words; every run of vowels becomes "_".
        {"gsub over 40 KB, " + gsubRounds + " times",
         "g = 0\nwhile g < " + gsubRounds + "\n  out = gsub(gsub_text, \"re:[aeiou]+\", \"_\")\n  g += 1\nend\n",
         "for g = 1, " + gsubRounds + " do gsub_out = string.gsub(gsub_text, '[aeiou]+', '_') end",
         "#Corvel.getVar('out') .. ' ' .. (Corvel.getVar('out') == gsub_out and 'equal' or 'unequal')",
         "#gsub_out .. ' equal'",
         "local words = {'corvel', 'dusk', 'script', 'engine', 'raven', 'evening', 'lantern', 'quiet'}\n"
         "local parts, size, k = {}, 0, 0\n"
         "while size < 40960 do k = k + 1 local w = words[(k * 7) % #words + 1] parts[#parts + 1] = w "
         "size = size + #w + 1 end\n"
         "gsub_text = table.concat(parts, ' '):sub(1, 40960)\n"
         "Corvel.setVar('gsub_text', gsub_text)"},
        {"short: 100,000 short runs (Lua: load)", "Corvel.setVar('x', 0) for k = 1, 100000 do Corvel.runScript('x = x + 1') end",
         "x = 0 for k = 1, 100000 do load('x = x + 1')() end", "Corvel.getVar('x')", "x", "", true},
    };
}

std::string firstWord(const std::string& name) { return name.substr(0, name.find_first_of(" ,:")); }

void runWorkload(const Workload& w, int rounds, bool scriptSide, bool luaSide) {
    if (!w.prepare.empty()) timeLua(w.prepare);
    std::vector<double> scriptTimes, luaTimes;
    for (int r = 0; r < rounds; ++r) {
        if (scriptSide) scriptTimes.push_back(w.luaTimesItself ? timeLua(w.script) : timeScript(w.script));
        if (luaSide) luaTimes.push_back(timeLua(w.lua));
        if (scriptSide && luaSide) {
            std::string scriptResult = luaValue(w.scriptResult), luaResult = luaValue(w.luaResult);
            if (scriptResult != luaResult) {
                allSame = false;
                std::printf("%s: RESULTS DIFFER in round %d: CorvelScript %s, Lua %s\n", w.name.c_str(), r + 1,
                            scriptResult.c_str(), luaResult.c_str());
            }
        }
    }
    Summary s = summarise(scriptTimes), l = summarise(luaTimes);
    std::string result = scriptSide ? luaValue(w.scriptResult) : luaValue(w.luaResult);
    std::printf("%-40s %7.3f %7.3f   %7.3f %7.3f   %5.2f %5.2f   %-16s %s\n", w.name.c_str(), s.min, s.median, l.min,
                l.median, luaSide && scriptSide ? s.min / l.min : 0.0, luaSide && scriptSide ? s.median / l.median : 0.0,
                loadAverage().c_str(), result.c_str());
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: script_bench [--rounds N] [--only NAME] [--side script|lua]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string only, side;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) usage();
        if (arg == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only") only = argv[++i];
        else if (arg == "--side") side = argv[++i];
        else usage();
    }
    if (!side.empty() && side != "script" && side != "lua") usage();

    std::thread([] {}).join();
    L = luaL_newstate();
    luaL_openlibs(L);
    register_functions(L);

    std::printf("CorvelScript (compiled, through Corvel.runScript) against Lua 5.4 with global variables;\n"
                "seconds, the minimum and the median over %d interleaved rounds\n\n", rounds);
    std::printf("%-40s %15s   %15s   %11s   %-16s %s\n", "", "CorvelScript", "Lua", "ratio", "", "");
    std::printf("%-40s %7s %7s   %7s %7s   %5s %5s   %-16s %s\n", "workload", "min", "median", "min", "median",
                "min", "med", "load average", "result");
    bool ran = false;
    for (const Workload& w : workloads()) {
        if (!only.empty() && firstWord(w.name) != only) continue;
        runWorkload(w, rounds, side != "lua", side != "script");
        ran = true;
    }
    if (!ran) usage();

    lua_close(L);
    return allSame ? 0 : 1;
}
