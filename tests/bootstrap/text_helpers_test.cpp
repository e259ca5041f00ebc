// The text helpers a game calls on the Corvel table: the rune lettering,
// word and gender substitutions, tagged spans, UTF-8 tolerant length and
// substring, shell output capture and the hex dump.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/bootstrap/game_cases.hpp"

using namespace corvel_test;

namespace {

// The rune lettering, pair by pair, in its order.
const std::vector<std::pair<std::string, std::string>> kRunePairs = {
    {"<month01>", "#"}, {"<month02>", "$"}, {"<month03>", "+"}, {"<month04>", "±"},
    {"<month05>", "²"}, {"<month06>", "³"}, {"<month07>", "´"}, {"<month08>", "µ"},
    {"<month09>", "¶"}, {"<month10>", "·"}, {"<month11>", "¹"}, {"<month12>", "º"},
    {"<month13>", "<"}, {"<month14>", "="}, {"<month15>", ">"}, {"<month16>", "®"},
    {"<month17>", "["}, {"<month18>", "\\\\"}, {"<month19>", "]"}, {"<month20>", "^"},
    {"<month21>", "_"}, {"<month22>", "{"}, {"<month23>", "|"}, {"<month24>", "}"},
    {"<month25>", "¢"}, {"<month26>", "£"}, {"<month27>", "`"}, {"<month28>", "¥"},
    {"<month29>", "¦"}, {"<month30>", "¨"}, {"<eramark>", "¬"}, {"<azmyriamark>", "¼"},
    {"\"", "\\\""}, {"'", "\\'"}, {"KN", "N"}, {"kn", "n"}, {"Kn", "n"}, {"KN", "N"}, {"QU", "KW"},
    {"qu", "kw"}, {"Qw", "Kw"}, {"qW", "kW"}, {"KA", "«A"}, {"ka", "«a"}, {"Ka", "«a"},
    {"kA", "«A"}, {"KE", "«E"}, {"ke", "«e"}, {"Ke", "«e"}, {"kE", "«E"}, {"KI", "«I"},
    {"ki", "«i"}, {"Ki", "«i"}, {"kI", "«I"}, {"KO", "«O"}, {"ko", "«o"}, {"Ko", "«o"},
    {"kO", "«O"}, {"KU", "«U"}, {"ku", "«u"}, {"Ku", "«u"}, {"kU", "«U"}, {"KW", "«W"},
    {"kw", "«w"}, {"Kw", "«w"}, {"kW", "«W"}, {"KY", "«Y"}, {"ky", "«y"}, {"Ky", "«y"},
    {"kY", "«Y"}, {"TH", "+"}, {"th", "+"}, {"Th", "+"}, {"tH", "+"}, {"W", "µ"}, {"w", "µ"},
    {"UU", "µ"}, {"uu", "µ"}, {"Uu", "µ"}, {"uU", "µ"}, {" I ", " ¹« "}, {" i ", " `« "},
    {"ue", "<"}, {"UE", "<"}, {"Ue", "<"}, {"uE", "<"}, {"ew", "<"}, {"EW", "<"}, {"Ew", "<"},
    {"eW", "<"}, {"NG", "{"}, {"ng", "{"}, {"Ng", "{"}, {"nG", "{"}, {"OO", "|"}, {"oo", "|"},
    {"Oo", "|"}, {"oO", "|"}, {"AH", "¢"}, {"ah", "¢"}, {"Ah", "¢"}, {"aH", "¢"}, {"EA", "£"},
    {"ea", "¤"}, {"Ea", "£"}, {"eA", "£"}, {"GG", "¦"}, {"gg", "¦"}, {"Gg", "¦"}, {"gG", "¦"},
    {"ST", "¨"}, {"st", "©"}, {"St", "¨"}, {"sT", "¨"}, {"II", "ª"}, {"ii", "ª"}, {"Ii", "ª"},
    {"iI", "ª"}, {"CK", "C"}, {"ck", "c"}, {"Ck", "C"}, {"cK", "c"}, {"F", "#"}, {"f", "#"},
    {"U", "$"}, {"u", "°"}, {"O", "±"}, {"o", "±"}, {"R", "²"}, {"r", "²"}, {"C", "³"}, {"c", "³"},
    {"G", "´"}, {"g", "´"}, {"H", "¶"}, {"h", "¶"}, {"N", "·"}, {"n", "·"}, {"I", "¹"}, {"i", "¹"},
    {"J", "º"}, {"j", "»"}, {"P", "="}, {"p", "="}, {"X", ">"}, {"x", ">"}, {"S", "@"}, {"s", "@"},
    {"Z", "®"}, {"z", "®"}, {"T", "["}, {"t", "["}, {"B", "\\\\"}, {"b", "\\\\"}, {"E", "]"},
    {"e", "]"}, {"M", "^"}, {"m", "^"}, {"L", "_"}, {"l", "_"}, {"A", "`"}, {"a", "`"}, {"D", "}"},
    {"d", "}"}, {"K", "¥"}, {"k", "¥"}, {"Q", "§"}, {"q", "§"}, {"V", "±"}, {"v", "±"}, {"Y", "~"},
    {"y", "¡"}, {" ", "*"},
};

TEST(RuneLettering, TranslatorHoldsEveryPairInOrder) {
    AppDir app;
    // The translator is read only after a call to translateRunes. It is flattened to one string,
    // with byte 1 inside a pair and byte 2 between pairs, since neither byte occurs in the texts.
    // The function is called on the spot because the helper takes an expression.
    std::vector<std::string> shown = eval_in_game(app, {R"((function()
        Corvel.translateRunes('')
        local t = {}
        for i, p in ipairs(translator) do t[i] = p[1] .. '\1' .. p[2] end
        return #translator .. '\2' .. table.concat(t, '\2')
      end)())"});
    std::string expected = std::to_string(kRunePairs.size());
    for (const auto& [from, to] : kRunePairs) expected += "\2" + from + "\1" + to;
    ASSERT_EQ(shown.size(), 1u);
    // Fixes the size of the list above as well, so a pair dropped from both the table and the
    // helper is noticed. The repeated KN pair counts twice.
    EXPECT_EQ(kRunePairs.size(), 173u);
    EXPECT_EQ(shown[0], expected);
}

TEST(RuneLettering, LaterPassesActOnEarlierOutput) {
    AppDir app;
    // Each pair is applied to the whole text before the next one. For 'quick', qu gives "kwick",
    // kw gives "«wick", w gives "«µick", ck gives "«µic", and then c and i give "«µ¹³". Moving a
    // pair therefore changes results. The <month..> names come first, before the letter pairs
    // could break them up.
    expect_game_cases(app, {
        {"Corvel.translateRunes('Hello')", "¶]__±"},
        {"Corvel.translateRunes('the king')", "+]*«¹{"},
        {"Corvel.translateRunes('quick')", "«µ¹³"},
        {"Corvel.translateRunes('KA')", "«`"},
        {"Corvel.translateRunes('<month18><month01>')", "\\\\#"},
        {"Corvel.translateRunes('say \"hi\"')", "@`¡*\\\"¶¹\\\""},
        {"Corvel.translateRunes('')", ""},
        {"select('#', Corvel.translateRunes('aaa'))", "1"},
        {"Corvel.translateRunes(nil)", "error: bad argument #1 to 'gsub' (string expected, got nil)"},
    });
}

TEST(WordSubstitution, AppliesTheGamesWordbookAsPatterns) {
    AppDir app;
    // The entries are Lua patterns applied in order: 'hello' becomes 'hi', then 'monday' matches
    // (%a+)day and keeps its capture, giving 'monnight'. The list is read at each call, so
    // clearing it raises an error. The ?:-1 is how Lua gives the position for code that carries no
    // line information.
    expect_game_cases(app, {
        {"Corvel.translateAnglish('hello monday')", "hi monnight"},
        {"select('#', Corvel.translateAnglish('x'))", "1"},
        {"(function() wordbook = nil return Corvel.translateAnglish('x') end)()",
         "error: ?:-1: attempt to get length of a nil value (field 'wordbook')"},
    }, "wordbook = {{'hello', 'hi'}, {'(%a+)day', '%1night'}}");
}

TEST(Utf8Helpers, CountAndCutByCharactersOrBytesForInvalidText) {
    AppDir app;
    // In 'héllo' the é takes two bytes, so a length of 5 shows that characters are counted, not
    // the 6 bytes. Text that is not valid UTF-8 falls back to bytes, and a number gives 0 or an
    // empty string instead of being converted. Negative positions count from the end, positions
    // out of range are clamped, and false stands for a position left out.
    expect_game_cases(app, {
        {"Corvel.utf8lenSafe('héllo')", "5"},
        {"Corvel.utf8lenSafe('\\xFF\\xFE')", "2"},
        {"Corvel.utf8lenSafe('\\x80abc')", "4"},
        {"Corvel.utf8lenSafe(42)", "0"},
        {"Corvel.utf8lenSafe('')", "0"},
        {"Corvel.utf8subSafe('héllo', 2, 3)", "él"},
        {"Corvel.utf8subSafe('héllo', -3)", "llo"},
        {"Corvel.utf8subSafe('héllo')", "héllo"},
        {"Corvel.utf8subSafe('héllo', false, false)", "héllo"},
        {"Corvel.utf8subSafe('héllo', -100, 2)", "hé"},
        {"Corvel.utf8subSafe('héllo', 0, 100)", "héllo"},
        {"Corvel.utf8subSafe('héllo', 5, 5)", "o"},
        {"Corvel.utf8subSafe('abc', 3, 1)", ""},
        {"Corvel.utf8subSafe('', 1, 2)", ""},
        {"Corvel.utf8subSafe(42, 1, 2)", ""},
        // Invalid text that starts with a continuation byte is cut by bytes.
        {"Corvel.utf8subSafe('\\x80abc', 2, 3)", "ab"},
        {"Corvel.utf8subSafe('\\x80abc', -1)", "c"},
        {"Corvel.utf8subSafe('\\xFF\\xFEx', 1, 2)", "\xFF\xFE"},
    });
}

TEST(TaggedSpans, TranslateEverySpanBetweenTheTags) {
    AppDir app;
    // Only text between a start and an end tag is translated, and the tags themselves disappear; a
    // lone tag leaves the text alone. The 'loop' entry returns its own tags, so a search that
    // began again at the front would never finish. It must go on after the inserted text, which is
    // how the 'cat' span behind it still becomes 'dog'. The wordbook's '100%%' yields '100%',
    // which would be an invalid replacement if used as a pattern again.
    expect_game_cases(app, {
        {"Corvel.processRunes('a <r>ab</r> b')", "a `\\\\ b"},
        {"Corvel.processRunes('<r>a</r>-<r>b</r>')", "`-\\\\"},
        {"Corvel.processRunes('x</r> y')", "x</r> y"},
        {"Corvel.processRunes('<r>open only')", "<r>open only"},
        {"Corvel.processRunes('<r></r>!')", "!"},
        {"Corvel.processAnglish('<r>cat</r> and cat')", "dog and cat"},
        // A "%" in a translation is an ordinary character.
        {"Corvel.processAnglish('score: <r>pct</r>')", "score: 100%"},
        // A translation that recreates the tags is not translated again.
        {"Corvel.processAnglish('<r>loop</r>!')", "<r>loop</r>!"},
        {"Corvel.processAnglish('<r>loop</r><r>cat</r>')", "<r>loop</r>dog"},
    }, "startTag, endTag = '<r>', '</r>'\n"
       "wordbook = {{'cat', 'dog'}, {'pct', '100%%'}, {'loop', '<r>loop</r>'}}");
}

TEST(TaggedSpans, EmptyTagsEndTheSearch) {
    AppDir app;
    RunOptions quick;
    // An empty tag is found at every position, so a search without a stop would run forever. The
    // limit turns such a hang into a failed test.
    quick.timeout_seconds = 20;
    app.game("startTag, endTag = '', ''\nprint(Corvel.processRunes('ab'))\n");
    RunResult r = app.run(quick);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ab\n");
}

TEST(GenderSubstitution, ReplacesLiteralTexts) {
    AppDir app;
    // The entries are plain text here, unlike the wordbook: as a pattern, '(he)' would match only
    // the letters and leave the brackets standing. A missing genderbook returns the text
    // unchanged, where a missing wordbook raises an error. For nil or false the result is Lua
    // source for an empty pages table.
    expect_game_cases(app, {
        {"Corvel.processGender(nil)", "pages = {}"},
        {"Corvel.processGender(false)", "pages = {}"},
        {"Corvel.processGender('his. his')", "her. his"},
        {"Corvel.processGender('(he) [him]+')", "she her"},
        {"select('#', Corvel.processGender('x'))", "1"},
        {"(function() genderbook = nil return Corvel.processGender('his.') end)()", "his."},
    }, "genderbook = {{'his.', 'her.'}, {'(he)', 'she'}, {'[him]+', 'her'}}");
}

TEST(Capture, TidiesTheOutputUnlessRaw) {
    AppDir app;
    // The doubled backslashes reach the shell as \n and \r, which its printf turns into line
    // breaks. Tidying trims both ends and makes a run of breaks one space, so the two breaks after
    // 'a' give "a b"; spaces inside a line are kept, as in 'x  y'. A failing command raises no
    // error and gives whatever it printed, here nothing.
    expect_game_cases(app, {
        {R"(Corvel.capture("printf ' a\\n\\nb \\n'"))", "a b"},
        {R"(Corvel.capture("printf ' a\\n\\nb \\n'", true))", " a\n\nb \n"},
        {R"(Corvel.capture("printf 'one\\r\\ntwo\\rthree'"))", "one two three"},
        {R"(Corvel.capture("printf '\\tx  y\\t'"))", "x  y"},
        {"Corvel.capture('exit 3')", ""},
        {"Corvel.capture('no-such-command-here 2>/dev/null')", ""},
        {"Corvel.capture('printf abc', 1)", "abc"},
    });
}

TEST(HexDump, RowsOfEightBytesWithPadding) {
    AppDir app;
    // Each row begins with a line break, so empty input gives an empty result. A missing byte is
    // padded with three spaces: 'ABC' lacks five, hence 15, and the four-byte row needs 12. Bytes
    // 00 and 7f show as dots. The offset has at least four digits and grows when needed: byte
    // 65537 sits alone in the row at 65536, which is 10000 in hex.
    expect_game_cases(app, {
        {"Corvel.hexDump('ABC')", "\n0000: 41 42 43 " + std::string(15, ' ') + "ABC"},
        {"Corvel.hexDump('ABCDEFGH')", "\n0000: 41 42 43 44 45 46 47 48 ABCDEFGH"},
        {"Corvel.hexDump('ABCDEFGH\\0~\\x7f ')",
         "\n0000: 41 42 43 44 45 46 47 48 ABCDEFGH\n0008: 00 7e 7f 20 " + std::string(12, ' ') + ".~. "},
        {"Corvel.hexDump('')", ""},
        {"Corvel.hexDump(string.rep('x', 65537)):match('\\n(%x+): 78 +x$')", "10000"},
    });
}

}  // namespace
