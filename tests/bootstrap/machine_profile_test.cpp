// The machine profile of both bootstrap versions, driven by the harness's
// fake probe commands: the processor name, platform and version texts, the
// thread count handed to Gossam.threads, the frame time, which probes ran
// and in which order.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/bootstrap/game_cases.hpp"
#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// The settings file runs before the profile is chosen; it records the
// count the bootstrap hands to the renderer.
const char* kRecordThreads =
    "local native_threads = Gossam.threads\n"
    "Gossam.threads = function(n) threads_given = n return native_threads(n) end\n";

// Prints the profile; frame_literal is the frame time as a Lua literal,
// compared with == so the run reports whether it is that very number.
std::string profile_script(const std::string& frame_literal) {
    // The order of these prints must match expected_output line for line. threads_given is set by
    // the wrapper in kRecordThreads, so printing it beside threads shows that the chosen count
    // really reached Gossam.threads. CORVEL_PROCESSOR is 0 when no row matched, and both
    // expressions on its line test for that before indexing it. Seventeen significant digits are
    // enough to tell any two doubles apart.
    return "print(CORVEL_PROCESSOR_NAME)\n"
           "print(CORVEL_OS_PLATFORM)\n"
           "print(CORVEL_OS_VERSION)\n"
           "print(threads, threads_given)\n"
           "print(string.format('%.17g', CORVEL_FRAMERATE), math.type(CORVEL_FRAMERATE),"
           " CORVEL_FRAMERATE == maxFramerate, CORVEL_FRAMERATE == " + frame_literal + ")\n"
           "print(CORVEL_PROCESSOR == 0 and 'none' or table.concat(CORVEL_PROCESSOR, '/'),"
           " CORVEL_PROCESSOR == 0 or CORVEL_PROCESSOR[1] == CORVEL_PROCESSOR_NAME)\n"
           "print(#CORVEL_TMP1)\n";
}

// A command left out of the map is not registered with the harness, which is how a test models a
// machine that lacks that tool.
struct Machine {
    std::map<std::string, std::string> probes;  // command line -> output
};

// The tests fill this by position, and most fields are strings, so reordering them would still
// compile while putting values in the wrong place.
struct Profile {
    std::string name, platform, version;
    // Expected twice on one output line: as the global threads and as the count the renderer
    // received.
    int threads;
    std::string frame;          // "%.17g"
    std::string frame_type;     // "float" or "integer"
    std::string frame_literal;  // as the frame time is written in Lua
    std::string row;            // the matching row joined by "/", or "none"
    // Size of the whole processor table, which tells the two program versions apart: 25 rows in
    // the earlier one, 240 in the later.
    int rows;
};

// The fixed "true" texts are the script's own comparisons: the frame time equals maxFramerate, it
// equals the literal, and the row's first cell is the processor name. The last one also holds for
// the row "none", because the script accepts a CORVEL_PROCESSOR of 0 there.
std::string expected_output(const Profile& p) {
    return p.name + "\n" + p.platform + "\n" + p.version + "\n" + std::to_string(p.threads) + "\t" +
           std::to_string(p.threads) + "\n" + p.frame + "\t" + p.frame_type + "\ttrue\ttrue\n" + p.row +
           "\ttrue\n" + std::to_string(p.rows) + "\n";
}

struct ProfileRun {
    RunResult result;
    std::vector<std::string> calls;
};

// Starts a new AppDir for each run, so the recorded calls belong to that run alone. The probes and
// the settings file have to be in place before run_game, since the bootstrap uses both while it
// starts.
ProfileRun run_machine(Program program, const Machine& machine, const std::string& frame_literal,
                const std::string& extra_settings = "") {
    AppDir app(program);
    for (const auto& [line, output] : machine.probes) app.probe(line, output);
    // extra_settings comes after the recorder in the same file, so a test can set globals such as
    // CORVEL_FRAMERATE before the profile is chosen.
    app.write("Resources/volatile/save-1.gossam", std::string(kRecordThreads) + extra_settings);
    ProfileRun run;
    run.result = app.run_game(profile_script(frame_literal));
    // Read after the run and copied into the result, because app is destroyed when this function
    // returns.
    run.calls = app.probe_calls();
    return run;
}

// The probes both versions run first, in this order. Tests compare whole vectors, so a probe that
// is added, dropped or moved makes them fail.
const std::vector<std::string> kEarlierCalls = {"id -un", "sysctl -n machdep.cpu.brand_string", "uname -s",
                                                "uname -m", "sw_vers -productVersion"};

// Takes the first list by value, so the shared kEarlierCalls stays unchanged when more calls are
// appended.
std::vector<std::string> calls_plus(std::vector<std::string> calls, const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

Machine mac(const std::string& brand, const std::string& arch, const std::string& version) {
    // Outputs end in a newline as the real commands' do, while the expected names and versions
    // have none, so the runs also check that the bootstrap strips it.
    return {{{"id -un", "maria\n"},
             {"sysctl -n machdep.cpu.brand_string", brand + "\n"},
             {"uname -s", "Darwin\n"},
             {"uname -m", arch + "\n"},
             {"sw_vers -productVersion", version + "\n"}}};
}

// Linux gives no sysctl brand text and has no sw_vers.
Machine linux_machine(const std::string& vendor, const std::string& model) {
    // The vendor line decides how far the later version goes: with "ARM" it runs lscpu once and
    // finds no processor, with "Apple" it goes on to name the chip from the model line.
    return {{{"id -un", "maria\n"},
             {"uname -s", "Linux\n"},
             {"uname -m", "aarch64\n"},
             {"uname -r", "6.5.0-asahi\n"},
             {"lscpu", "Architecture:            aarch64\nVendor ID:               " + vendor +
                           "\nModel name:              " + model + "\nThread(s) per core:      1\n"}}};
}

TEST(MachineProfile, AppleM2ProOnDarwinInBothVersions) {
    Machine m = mac("Apple M2 Pro", "arm64", "14.5");
    ProfileRun earlier = run_machine(Program::Earlier, m, "33.333333333333336");
    EXPECT_EQ(earlier.result.status, 0) << earlier.result.err;
    // The earlier row is name/threads/frames per second, and the frame time is 1000 / 30
    // milliseconds. The Lua literal needs all its digits to parse to that same double, or the
    // script's == would print false.
    EXPECT_EQ(earlier.result.out,
              expected_output({"Apple M2 Pro", "Darwin arm64", "14.5", 10, g17(1000.0 / 30), "float",
                               "33.333333333333336", "Apple M2 Pro/10/30", 25}));
    EXPECT_EQ(earlier.calls, kEarlierCalls);

    ProfileRun later = run_machine(Program::Later, m, "12.5");
    EXPECT_EQ(later.result.status, 0) << later.result.err;
    // The same chip has 80 frames per second in the later table, and 1000 / 80 is exactly 12.5.
    EXPECT_EQ(later.result.out, expected_output({"Apple M2 Pro", "Darwin arm64", "14.5", 10, "12.5", "float",
                                                 "12.5", "Apple M2 Pro/10/80", 240}));
    // The later version asks uname -s again, and lscpu only on Linux.
    EXPECT_EQ(later.calls, calls_plus(kEarlierCalls, {"uname -s"}));
}

// The brand text is replaced by a generic name before the table is searched, so the result is 2
// threads at 30 or 25 frames per second. The later table does hold a row for this very model, with
// 6 threads and a rate of 41, which makes a wrong match easy to see.
TEST(MachineProfile, IntelBrandTextsBecomeUnknownIntel) {
    Machine m = mac("Intel(R) Core(TM) i7-8750H CPU @ 2.20GHz", "x86_64", "10.15.7");
    ProfileRun earlier = run_machine(Program::Earlier, m, "33.333333333333336");
    EXPECT_EQ(earlier.result.out,
              expected_output({"Unknown Intel", "Darwin x86_64", "10.15.7", 2, g17(1000.0 / 30), "float",
                               "33.333333333333336", "Unknown Intel/2/30", 25}))
        << earlier.result.err;
    // The per-model Intel row of the later table is never the one chosen.
    ProfileRun later = run_machine(Program::Later, m, "40");
    // The frame time is 1000 / 25. It prints as "40" because %.17g drops the fraction, yet its
    // type is still float.
    EXPECT_EQ(later.result.out, expected_output({"Unknown Intel", "Darwin x86_64", "10.15.7", 2, "40", "float",
                                                 "40", "Unknown Intel/2/25", 240}))
        << later.result.err;

    ProfileRun unknown = run_machine(Program::Earlier, mac("Unknown CPU", "x86_64", "10.6"), "33.333333333333336");
    // Fourteen characters are the 13 of "Unknown Intel" plus the newline, so a longer name with
    // the same start would not pass.
    EXPECT_EQ(unknown.result.out.substr(0, 14), "Unknown Intel\n") << unknown.result.err;
}

// With no row found, the name and version are empty, the thread count is 6 and the frame time
// stays the integer 41. The integer type shows that no 1000 / rate division took place.
TEST(MachineProfile, EmptySysctlOnLinuxKeepsTheRegisteredFrameTime) {
    Machine m = linux_machine("ARM", "Cortex-A72");
    ProfileRun earlier = run_machine(Program::Earlier, m, "41");
    EXPECT_EQ(earlier.result.status, 0) << earlier.result.err;
    EXPECT_EQ(earlier.result.out,
              expected_output({"", "Linux aarch64", "", 6, "41", "integer", "41", "none", 25}));
    EXPECT_EQ(earlier.calls, kEarlierCalls);

    ProfileRun later = run_machine(Program::Later, m, "41");
    EXPECT_EQ(later.result.out,
              expected_output({"", "Linux aarch64", "", 6, "41", "integer", "41", "none", 240}))
        << later.result.err;
    // One lscpu call is enough to turn this machine down; uname -r is not asked, so the version
    // stays empty.
    EXPECT_EQ(later.calls, calls_plus(kEarlierCalls, {"uname -s", "lscpu"}));

    // A frame time from the settings file stays when no row matches.
    ProfileRun settings = run_machine(Program::Earlier, m, "25", "CORVEL_FRAMERATE = 25\n");
    // The first "true" expected after the frame type also shows that maxFramerate followed the
    // setting to 25.
    EXPECT_EQ(settings.result.out,
              expected_output({"", "Linux aarch64", "", 6, "25", "integer", "25", "none", 25}))
        << settings.result.err;
}

TEST(MachineProfile, LaterVersionOnLinuxOnAppleHardware) {
    Machine m = linux_machine("Apple", "Icestorm-M1-Pro");
    ProfileRun later = run_machine(Program::Later, m, "22.22222222222222");
    EXPECT_EQ(later.result.status, 0) << later.result.err;
    // The rate of 60 is cut to three quarters on Linux, giving 45.0 in the row and 1000 / 45 as
    // the frame time. The version text now comes from uname -r, as sw_vers gave nothing.
    EXPECT_EQ(later.result.out,
              expected_output({"Apple M1", "Linux aarch64", "6.5.0-asahi", 8, g17(1000.0 / 45), "float",
                               "22.22222222222222", "Apple M1/8/45.0", 240}));
    EXPECT_EQ(later.calls,
              calls_plus(kEarlierCalls, {"uname -s", "lscpu", "lscpu", "uname -r"}));

    // The earlier version knows nothing of this machine.
    ProfileRun earlier = run_machine(Program::Earlier, m, "41");
    EXPECT_EQ(earlier.result.out,
              expected_output({"", "Linux aarch64", "", 6, "41", "integer", "41", "none", 25}))
        << earlier.result.err;
    EXPECT_EQ(earlier.calls, kEarlierCalls);
}

// The model line is searched for a chip name, whatever surrounds it. A line with none, such as
// "Firestorm", falls back to "Apple processor", and when both M1 and A12 appear, M1 wins.
TEST(MachineProfile, LscpuModelLinesNameTheAppleChip) {
    struct Case {
        std::string model, name;
        int threads;
        double rate;  // the later table's frames per second
    } cases[] = {
        {"Icestorm-M1-Max", "Apple M1", 8, 60},   {"Blizzard-M2-Pro", "Apple M2", 8, 75},
        {"Sawtooth-M3", "Apple M3", 8, 80},       {"M4 Donan", "Apple M4", 8, 85},
        {"Hidra-M5", "Apple M5", 9, 90},          {"Vortex A12Z", "Apple A12Z Bionic", 8, 60},
        {"A18 Everest", "Apple A18 Pro", 6, 75},  {"Firestorm", "Apple processor", 8, 60},
        {"M1 and A12", "Apple M1", 8, 60},
    };
    for (const Case& c : cases) {
        // The literal "0" can't equal a real frame time, so the last comparison is expected to
        // print false. That saves writing a 17-digit literal for each case.
        ProfileRun run = run_machine(Program::Later, linux_machine("Apple", c.model), "0");
        // For a rate of 90 this is 1000 / 67.5. The products with 0.75 are exact for these rates,
        // so the text can be compared digit for digit.
        std::string frame = g17(1000.0 / (c.rate * 0.75));
        std::string expected_start = c.name + "\nLinux aarch64\n6.5.0-asahi\n" + std::to_string(c.threads) + "\t" +
                                     std::to_string(c.threads) + "\n" + frame + "\tfloat\ttrue\tfalse\n";
        // Compares just the lines up to the frame time; the row and the table size after them are
        // not checked here.
        EXPECT_EQ(run.result.out.substr(0, expected_start.size()), expected_start) << c.model << run.result.err;
    }
}

// When sysctl answers with an error text instead of a brand, the name is taken from the "Processor
// Name:" line. Extras such as "(1.1)" and "Dual-Core" are dropped, and an Intel name ends up as
// "Unknown Intel" here too.
TEST(MachineProfile, PowerPCNamesComeFromTheSystemProfiler) {
    struct Case {
        std::string line, name;
        int threads;
        // Frames per second, and below 1 for the slowest chips: 0.5 means a frame time of 2000
        // milliseconds.
        double earlier_rate, later_rate;
    } cases[] = {
        {"Processor Name: PowerPC G3", "PowerPC G3", 1, 0.5, 0.75},
        {"Processor Name: PowerPC G4  (1.1)", "PowerPC G4", 1, 0.75, 1.5},
        {"Processor Name: Dual-Core PowerPC G5", "PowerPC G5", 2, 0.75, 2.25},
        {"Processor Name: Intel Core Duo", "Unknown Intel", 2, 30, 25},
    };
    for (const Case& c : cases) {
        Machine m = mac("machdep: class is not implemented", "Power Macintosh", "10.4.11");
        m.probes["system_profiler SPHardwareDataType"] =
            "Hardware:\n\n    Hardware Overview:\n\n      Machine Name: Power Mac\n      " + c.line +
            "\n      Processor Speed: 1.25 GHz\n";
        for (Program p : {Program::Earlier, Program::Later}) {
            bool later = p == Program::Later;
            ProfileRun run = run_machine(p, m, "0");
            std::string frame = g17(1000.0 / (later ? c.later_rate : c.earlier_rate));
            std::string expected_start = c.name + "\nDarwin Power Macintosh\n10.4.11\n" + std::to_string(c.threads) +
                                         "\t" + std::to_string(c.threads) + "\n" + frame + "\tfloat\ttrue\tfalse\n";
            EXPECT_EQ(run.result.out.substr(0, expected_start.size()), expected_start)
                << c.line << " " << later << run.result.err;
            std::vector<std::string> calls = calls_plus(kEarlierCalls, {"system_profiler SPHardwareDataType"});
            // system_profiler runs before the later version's second uname -s, so the order of
            // these two appends matters.
            if (later) calls.push_back("uname -s");
            EXPECT_EQ(run.calls, calls) << c.line;
        }
    }
}

// The name counts as female when its last letter is a lowercase a, e or y, after surrounding
// whitespace is removed. The uppercase cases show that the test is case-sensitive, and an empty
// name gives false.
TEST(MachineProfile, LoginNameEndingDecidesFemale) {
    struct Case {
        std::string login, shown;
        bool female;
    } cases[] = {
        {"maria\n", "maria", true}, {"andy\n", "andy", true}, {"jane", "jane", true},
        {" anna \n", "anna", true}, {"MARIA\n", "MARIA", false}, {"JANE\n", "JANE", false},
        {"ANDY\n", "ANDY", false},  {"bob\n", "bob", false},   {"", "", false},
    };
    for (const Case& c : cases) {
        AppDir app;
        if (!c.login.empty()) app.probe("id -un", c.login);
        // The brackets make leftover spaces or newlines around the name visible in the output.
        RunResult r = app.run_game("print('[' .. CORVEL_TMP0 .. ']', CORVEL_FEMALE)\n");
        EXPECT_EQ(r.out, "[" + c.shown + "]\t" + (c.female ? "true" : "false") + "\n") << c.login << r.err;
    }
}

// Runs one script on both systems, so the two outputs differ in nothing but the rates. Row 4 is
// the generic Intel entry, rows 5 to 219 are the per-model Intel ones and row 220 starts the Apple
// ones; inserting a row means adjusting these indexes and the expected text.
TEST(MachineProfile, LaterTableOnLinuxRunsAtThreeQuartersOfEveryRate) {
    const char* script =
        "local names = {}\n"
        "for i, row in ipairs(CORVEL_TMP1) do names[i] = row[1] end\n"
        "print(#CORVEL_TMP1, CORVEL_TMP1[1][3], CORVEL_TMP1[4][1], CORVEL_TMP1[5][1], CORVEL_TMP1[219][1],"
        " CORVEL_TMP1[220][1], CORVEL_TMP1[240][1], CORVEL_TMP1[240][3])\n"
        "local min_t, max_t, min_r, max_r = 99, 0, 99, 0\n"
        "for i = 5, 219 do\n"
        "  local row = CORVEL_TMP1[i]\n"
        "  assert(row[1]:find('^Intel%(R%) '), row[1])\n"
        "  min_t, max_t = math.min(min_t, row[2]), math.max(max_t, row[2])\n"
        "  min_r, max_r = math.min(min_r, row[3]), math.max(max_r, row[3])\n"
        "end\n"
        "print(min_t, max_t, min_r, max_r)\n"
        "local named = {}\n"
        "for i, row in ipairs(CORVEL_TMP1) do if row[1]:find('i7%-8750H') or row[1]:find('T7200') or"
        " row[1]:find('X5650') or i == 5 or i == 219 then named[#named + 1] = table.concat(row, '/') end end\n"
        "print(table.concat(named, '|'))\n";
    AppDir darwin(Program::Later);
    // The scaling depends on what uname -s answers, so this is the one probe the test needs to
    // register.
    darwin.probe("uname -s", "Darwin\n");
    RunResult d = darwin.run_game(script);
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out,
              "240\t0.75\tUnknown Intel\tIntel(R) Pentium(R) 4 CPU 3.60GHz\tIntel(R) Xeon(R) W-3275M CPU @ 2.50GHz\t"
              "Apple processor\tApple M5 Max\t115\n"
              "1\t28\t8\t68\n"
              "Intel(R) Pentium(R) 4 CPU 3.60GHz/1/9|Intel(R) Core(TM)2 Duo CPU T7200 @ 2.00GHz/2/14|"
              "Intel(R) Core(TM) i7-8750H CPU @ 2.20GHz/6/41|Intel(R) Xeon(R) CPU X5650 @ 2.66GHz x2/12/42|"
              "Intel(R) Xeon(R) W-3275M CPU @ 2.50GHz/28/68\n");

    AppDir linux_app(Program::Later);
    linux_app.probe("uname -s", "Linux\n");
    RunResult l = linux_app.run_game(script);
    EXPECT_EQ(l.status, 0) << l.err;
    // Names and thread counts match the Darwin run, while 0.75 becomes 0.5625, 41 becomes 30.75
    // and 115 becomes 86.25. The product is a float in Lua, so 68 turns into 51.0 and not 51.
    EXPECT_EQ(l.out,
              "240\t0.5625\tUnknown Intel\tIntel(R) Pentium(R) 4 CPU 3.60GHz\tIntel(R) Xeon(R) W-3275M CPU @ 2.50GHz\t"
              "Apple processor\tApple M5 Max\t86.25\n"
              "1\t28\t6.0\t51.0\n"
              "Intel(R) Pentium(R) 4 CPU 3.60GHz/1/6.75|Intel(R) Core(TM)2 Duo CPU T7200 @ 2.00GHz/2/10.5|"
              "Intel(R) Core(TM) i7-8750H CPU @ 2.20GHz/6/30.75|Intel(R) Xeon(R) CPU X5650 @ 2.66GHz x2/12/31.5|"
              "Intel(R) Xeon(R) W-3275M CPU @ 2.50GHz/28/51.0\n");
}

}  // namespace
