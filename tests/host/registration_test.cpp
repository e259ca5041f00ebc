// The registered API: every entry of the six tables and every global
// constant with its Lua type and value, as a game script sees them.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/harness/app_dir.hpp"

using namespace corvel_test;

namespace {

// name, Lua type ("integer" for integer numbers), value as Lua prints it.
const char* kExpectedGlobals = R"(METAL_ENABLED boolean true
QUARTZ_ENABLED boolean false
MIXER_ENABLED boolean true
CORVELSCRIPT_ENABLED boolean true
MIXER_SKIP_SLIDE boolean false
LUA_VERSION_MAJOR integer 5
LUA_VERSION_MINOR integer 4
LUA_VERSION_PATCH integer 8
LUA_VERSION integer 5
CORVEL_SCRIPT string visual-novel.lua
CORVEL_INT integer 0
CORVEL_FLOAT integer 1
CORVEL_BOOL integer 2
CORVEL_STRING integer 3
CORVEL_FUNCTION integer 4
CORVEL_POINTER integer 5
CORVEL_SCREEN_Y integer 544
CORVEL_SCREEN_X integer 960
CORVEL_SCREEN_CULL_FAR integer 100
CORVEL_SCREEN_CULL_NEAR integer 0
CORVEL_SCREEN_FOV integer 90
debugger boolean false
debuggerdeep boolean false
textframebuffer boolean false
checksumBypass boolean false
CORVEL_PROCESSOR_NAME integer 0
CORVEL_PROCESSOR integer 0
CORVEL_OS_PLATFORM integer 0
CORVEL_OS_VERSION integer 0
CORVEL_ENGINE_VERSION string v0.9
CORVEL_ENGINE_POSTFIX string BETA
CORVEL_FRAMERATE integer 41
CORVEL_FEMALE boolean false
CORVEL_AUDIO_OFFSET integer 0
CORVEL_AUDIO_PLAYING boolean false
CORVEL_KEY_RETURN boolean false
CORVEL_KEY_UP boolean false
CORVEL_KEY_DOWN boolean false
CORVEL_KEY_LEFT boolean false
CORVEL_KEY_RIGHT boolean false
%LETTERS%%DIGITS%CORVEL_KEY_0 boolean false
CORVEL_KEY_BACK boolean false
CORVEL_KEY_DELETE boolean false
CORVEL_KEY_SPACE boolean false
CORVEL_TOUCHBAR_1 boolean false
CORVEL_TOUCHBAR_2 boolean false
CORVEL_TOUCHBAR_3 boolean false
CORVEL_TOUCHBAR_4 boolean false
CORVEL_MOUSE_NIL integer 0
CORVEL_MOUSE_LEFT integer 1
CORVEL_MOUSE_MIDDLE integer 2
CORVEL_MOUSE_RIGHT integer 3
CORVEL_MOUSE_1 boolean false
CORVEL_MOUSE_2 boolean false
CORVEL_MOUSE_3 boolean false
CORVEL_MOUSE_X integer -1
CORVEL_MOUSE_Y integer -1
%TMP%CORVEL_RENDER_TMP integer -1
CORVEL_RENDER_TMP2 integer -1
%RENDER%CORVEL_RENDER_SKIP_PARALLAX boolean false
CORVEL_WEATHER_LAYER integer -1
CORVEL_WEATHER_CLEAR integer 0
CORVEL_WEATHER_LEAF integer 1
CORVEL_WEATHER_LAYER_IMAGE1 integer 0
CORVEL_WEATHER_LAYER_IMAGE2 integer 0
CORVEL_WEATHER_LAYER_IMAGE3 integer 0
CORVEL_WEATHER_LAYER_IMAGE4 integer 0
CORVEL_WEATHER_LAYER_IMAGE5 integer 0
CORVEL_WEATHER_LAYER_PATH1 integer 0
CORVEL_WEATHER_LAYER_PATH2 integer 0
CORVEL_WEATHER_LAYER_PATH3 integer 0
CORVEL_WEATHER_LAYER_PATH4 integer 0
CORVEL_WEATHER_LAYER_PATH5 integer 0
CORVEL_GREYSCALE integer 1
CORVEL_INACTIVE integer 2
CORVEL_COLOUR_INVERT integer 4
CORVEL_COLOUR_FILL integer 5
CORVEL_AETHER_INVERT integer 3
CORVEL_AETHER_CLEANUP integer 6
CORVEL_AETHER_FILL integer 7
CORVEL_AETHER_SET integer 8
CORVEL_INACTIVE_1 boolean false
CORVEL_INACTIVE_2 boolean false
CORVEL_INACTIVE_3 boolean false
CORVEL_INACTIVE_4 boolean false
CORVEL_LAYER_FRAMEBUFFER integer 1
CORVEL_LAYER_BACKGROUND integer 2
CORVEL_LAYER_CHARACTER integer 3
CORVEL_LAYER_FOREGROUND integer 4
CORVEL_LAYER_SUPERGROUND integer 5
CORVEL_SKIP integer 10
CORVEL_IMAGE integer 11
CORVEL_TEXT integer 12
CORVEL_TEXT_SLIDE_RIGHT integer 13
CORVEL_TEXT_SLIDE_LEFT integer 14
CORVEL_CHARACTER1 integer 15
CORVEL_CHARACTER2 integer 16
CORVEL_CHARACTER3 integer 17
CORVEL_CHARACTER4 integer 18
CORVEL_PARALLAX integer 19
CORVEL_PARALLAX_UIFG boolean false
CORVEL_BACKGROUND integer 20
CORVEL_INTERFACE integer 21
CORVEL_MESSAGE integer 22
CORVEL_DATE integer 23
CORVEL_TIME integer 24
CORVEL_NAME integer 25
CORVEL_TITLE integer 26
CORVEL_LOCATION integer 27
CORVEL_REGION integer 28
CORVEL_WEATHER integer 29
CORVEL_OPTION_1 integer 31
CORVEL_OPTION_2 integer 32
CORVEL_OPTION_3 integer 33
CORVEL_MENU_MAIN integer 50
CORVEL_MENU_PAUSE integer 51
CORVEL_MENU_SAVE integer 52
CORVEL_MENU_OPTION integer 53
CORVEL_GAME_VISUAL_NOVEL integer 54
CORVEL_GAME_TARGET integer 54
CORVEL_CREDIT integer 55
CORVEL_GAME_NEW integer 56
CORVEL_GAME_LOAD integer 57
CORVEL_RENDER_EXIT integer 58
fasle boolean false
flase boolean false
flse boolean false
tre boolean true
tue boolean true
ture boolean true
)";

// Fills the marks in kExpectedGlobals with the runs of numbered and lettered names. The result
// serves twice: globals_script() takes the names from it, and the test compares the program's
// output with the whole text, so the order of lines matters only in that both share it.
std::string expected_globals() {
    std::string letters, digits, tmp, render;
    for (char c = 'A'; c <= 'Z'; ++c) letters += std::string("CORVEL_KEY_") + c + " boolean false\n";
    // Starts at 1 because CORVEL_KEY_0 is written out in the text, right after the mark.
    for (char c = '1'; c <= '9'; ++c) digits += std::string("CORVEL_KEY_") + c + " boolean false\n";
    for (int i = 0; i <= 9; ++i) tmp += "CORVEL_TMP" + std::to_string(i) + " integer 0\n";
    // The plain and the S names carry the same numbers: CORVEL_RENDER_7 and CORVEL_RENDER_S7 are
    // both 7.
    for (int i = 1; i <= 13; ++i)
        render += "CORVEL_RENDER_" + std::to_string(i) + " integer " + std::to_string(i) + "\n";
    for (int i = 1; i <= 13; ++i)
        render += "CORVEL_RENDER_S" + std::to_string(i) + " integer " + std::to_string(i) + "\n";
    std::string text = kExpectedGlobals;
    // Each mark stands once in the text, directly before the next name, and each run ends with a
    // newline, so the name after it starts a line of its own. A mark that is missing makes find
    // return npos, and replace then throws std::out_of_range.
    auto put = [&](const std::string& mark, const std::string& with) {
        text.replace(text.find(mark), mark.size(), with);
    };
    put("%LETTERS%", letters);
    put("%DIGITS%", digits);
    put("%TMP%", tmp);
    put("%RENDER%", render);
    return text;
}

// The game script prints each named global as "name type value".
std::string globals_script(const std::string& expected) {
    // Builds the Lua list from the part of each line before its first space: "CORVEL_TMP0 integer
    // 0" adds 'CORVEL_TMP0' and a comma. Lua accepts the comma left after the last name.
    std::string names;
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        names += "'" + line.substr(0, line.find(' ')) + "',";
    // math.type tells integer from float and gives nil for anything but a number, where type()
    // takes over. A float 5.0 would thus show as "float 5.0", and a global that is not defined as
    // "nil nil", so both fail the comparison.
    return "local names = {" + names + "}\n"
           "for _, n in ipairs(names) do\n"
           "  local v = _G[n]\n"
           "  local t = math.type(v) or type(v)\n"
           "  print(n .. ' ' .. t .. ' ' .. tostring(v))\n"
           "end\n"
           "print(#names)\n";
}

TEST(Registration, EveryGlobalHasItsTypeAndValue) {
    std::string expected = expected_globals();
    AppDir app;
    // Read from the settings file, which runs before the bootstrap assigns
    // its machine profile over some of these globals.
    app.write("Resources/volatile/save-1.gossam", globals_script(expected));
    // The game script is empty because the settings file does all the printing.
    RunResult r = app.run_game("");
    ASSERT_EQ(r.status, 0) << r.err;
    // The last line is #names: 130 names written out, 26 letters, 9 digits, 10 TMP names and 26
    // render names make 201. Standard output is compared whole, so any other text printed during
    // the run fails the test too.
    EXPECT_EQ(r.out, expected + "201\n");
}

// Lists the functions of each table, sorted, with their number in front. Only in Corvel and Gossam
// are Lua functions left out. In the other tables every function counts, or the wrapped
// Metal.forceUpdate would be missing. An entry added to or removed from a table must be matched
// here in both the list and the number.
TEST(Registration, SixTablesHoldExactlyTheirEntries) {
    AppDir app;
    // The bootstrap adds Lua helpers to Corvel and Gossam (their native
    // entries are the C functions) and wraps Metal.forceUpdate in Lua.
    RunResult r = app.run_game(R"(
for _, t in ipairs({'Metal', 'Corvel', 'Audio', 'Font', 'Gossam', 'AI'}) do
  local names = {}
  for k, v in pairs(_G[t]) do
    local helper_table = t == 'Corvel' or t == 'Gossam'
    if type(v) == 'function' and (not helper_table or debug.getinfo(v, 'S').what == 'C') then
      names[#names + 1] = k
    end
  end
  table.sort(names)
  print(t .. ' ' .. #names .. ' ' .. table.concat(names, ','))
end
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // table.sort compares these names by character in the C locale, capitals before small letters,
    // so checkButton comes before checksum and setTouchBarButton before setup2D.
    EXPECT_EQ(r.out,
              "Metal 16 checkClose,clearBuffer,clearTouchBar,exchangeBuffer,forceUpdate,getTitle,"
              "getWindow,killTexture,killWindow,renderImage,setTitle,setTouchBarButton,"
              "setTouchBarButtonImage,setup2D,spawnWindow,updateInput\n"
              "Corvel 11 checkButton,checksum,clearButtons,getClock,getGlobalTime,getPath,getVar,"
              "pushButton,runScript,setVar,sleep\n"
              "Audio 5 clear,free,open,pause,play\n"
              "Font 4 killFont,loadFont,renderText,resizeFont\n"
              "Gossam 48 bilinear,bilinearSolid,blitImage,checkImage,clearLights,createImage,"
              "dither,dontMovePlayer,fog,getAccuracy,getFov,getPlayerHeight,getPlayerPosition,"
              "getPlayerRotation,getRenderDistance,getTilt,imageSize,insertReflection,killImage,"
              "loadGossamImage,loadPNG,mirrorImage,modifyImage,movePlayer,printImage,project,"
              "projection,raycast,saveGossamImage,saveImage,setAccuracy,setFov,setLightLevel,"
              "setMap,setPlayerHeight,setPlayerPosition,setPlayerRotation,setQuads,setRaytrace,"
              "setReflection,setRenderDistance,setSize,setTilt,skew,sortVertex,spawnLight,threads,"
              "trimImage\n"
              "AI 7 checkJob,defaultdict,generate,generateAsync,generateText,loadModel,saveModel\n");
}

// Lua compares functions by identity, so the first line proves that the three names share one
// function. select('#', ...) counts what a call returns: none, with arguments of mixed types or
// with no arguments at all.
TEST(Registration, DoNothingEntriesAreOneFunction) {
    AppDir app;
    RunResult r = app.run_game(R"(
print(Metal.killTexture == Metal.setup2D, Metal.setup2D == Metal.exchangeBuffer)
print(select('#', Metal.setup2D(1, 'x', {})), select('#', Metal.killTexture()))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ttrue\n0\t0\n");
}

// Reaches the metatable through the registry, where luaL_newmetatable keeps it by type name. The
// count of 2 stands for __gc and __name, so any further field, such as __index, changes the
// output.
TEST(Registration, ModelMetatableHoldsItsFinaliser) {
    AppDir app;
    RunResult r = app.run_game(R"(
local mt = debug.getregistry()['kx_ai.model']
local n = 0
for k in pairs(mt) do n = n + 1 end
print(type(mt), type(mt.__gc), debug.getinfo(mt.__gc, 'S').what, mt.__name, n)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "table\tfunction\tC\tkx_ai.model\t2\n");
}

// Constants are plain globals and the API tables plain tables: a script can give an integer
// constant a string and add a function of its own, and both are there when read back.
TEST(Registration, ScriptsMayOverwriteConstantsAndExtendTables) {
    AppDir app;
    RunResult r = app.run_game(R"(
CORVEL_SCREEN_X = 'wide'
Corvel.extra = function() return 'added' end
print(CORVEL_SCREEN_X, Corvel.extra(), _VERSION:sub(1, 3), LUA_VERSION)
)");
    ASSERT_EQ(r.status, 0) << r.err;
    // "Lua" is the start of the standard _VERSION string, while the 5 is the engine's own integer
    // constant LUA_VERSION; the two exist side by side.
    EXPECT_EQ(r.out, "wide\tadded\tLua\t5\n");
}

}  // namespace
