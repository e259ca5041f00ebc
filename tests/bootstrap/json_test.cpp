// Corvel.jsonEncode (Lua table-constructor text) and Corvel.jsonDecode
// (JSON objects and arrays) with its messages and byte positions.
#include <gtest/gtest.h>

#include "tests/bootstrap/game_cases.hpp"

using namespace corvel_test;

namespace {

// Each case pairs a Lua expression with the text its result must print as, and a raised error
// shows up as text starting with "error: ". The encoder writes "{ ", then "[key] = value," for
// each pair, then "} " with a trailing space. That space is why the nested {{1}} ends in "} ,} ":
// the inner table's own ending comes before the comma. String keys get quotes but no escaping,
// string values get neither, and a value that is not a table comes back as its plain text. A
// boolean key fails because the key is joined in by concatenation.
TEST(JsonEncode, WritesTableConstructorText) {
    AppDir app;
    expect_game_cases(app, {
        {"Corvel.jsonEncode({a = 'x'})", "{ [\"a\"] = x,} "},
        {"Corvel.jsonEncode({10, 20})", "{ [1] = 10,[2] = 20,} "},
        {"Corvel.jsonEncode({})", "{ } "},
        {"Corvel.jsonEncode({{1}})", "{ [1] = { [1] = 1,} ,} "},
        {"Corvel.jsonEncode({[2.5] = true})", "{ [2.5] = true,} "},
        {"Corvel.jsonEncode({['a\"b'] = 'c d'})", "{ [\"a\"b\"] = c d,} "},
        {"Corvel.jsonEncode(5)", "5"},
        {"Corvel.jsonEncode(nil)", "nil"},
        {"Corvel.jsonEncode('text')", "text"},
        {"Corvel.jsonEncode({[true] = 1})", "error: ?:-1: attempt to concatenate a boolean value"},
    });
}

// A null takes no slot in an array, so '[1, null, 2]' gives indexes 1 and 2 rather than 1 and 3,
// while false is kept as a value. In an object a null leaves its key absent, and for a repeated
// key the last value wins.
TEST(JsonDecode, ReadsObjectsArraysAndValues) {
    AppDir app;
    // Backslashes pass through two layers before the decoder sees them: four in this source are
    // two in the Lua literal and one in the JSON text. A number stays a Lua integer unless it has
    // a fraction or an exponent, or is too large for one, so 1e2 prints as 100.0 and the 24-digit
    // value prints as a float. Raw control bytes inside a string are accepted as they are.
    expect_game_cases(app, {
        {"Corvel.jsonDecode('[1, null, 2]')", "{1=1,2=2}"},
        {"Corvel.jsonDecode('[true,false,null]')", "{1=true,2=false}"},
        {"Corvel.jsonDecode('{\"a\":[1,{\"b\":\"c\"}],\"d\":{}}')", "{a={1=1,2={b=c}},d={}}"},
        {"Corvel.jsonDecode('{\"a\":null}')", "{}"},
        {"Corvel.jsonDecode('{\"a\":1,\"a\":2}')", "{a=2}"},
        {"Corvel.jsonDecode(' \\t\\n\\r[ 1 , 2 ]\\n')", "{1=1,2=2}"},
        {"Corvel.jsonDecode('[]')", "{}"},
        {"Corvel.jsonDecode('{ }')", "{}"},
        {"math.type(Corvel.jsonDecode('[12]')[1])", "integer"},
        {"Corvel.jsonDecode('[0, -0.5e-1, 1E+2, 1e2, -12]')", "{1=0,2=-0.05,3=100.0,4=100.0,5=-12}"},
        {"Corvel.jsonDecode('[123456789012345678901234]')[1]", "1.2345678901235e+23"},
        // One JSON string holding the escape of code 00e9: two bytes.
        {"Corvel.jsonDecode('[\"\\\\u00e9\"]')[1]", "é"},
        {"Corvel.jsonDecode('[\"\\\\u0041\\\\u07ff\\\\uffff\"]')[1]", "A\xDF\xBF\xEF\xBF\xBF"},
        // A surrogate half is three bytes of its own.
        {"Corvel.jsonDecode('[\"\\\\ud83d\"]')[1]", "\xED\xA0\xBD"},
        {"Corvel.jsonDecode('[\"\\\\\"\\\\\\\\\\\\/\\\\b\\\\f\\\\n\\\\r\\\\t\"]')[1]", "\"\\/\b\f\n\r\t"},
        {"Corvel.jsonDecode('[\"a\\nb\\1\"]')[1]", "a\nb\1"},
    });
}

// Positions count bytes from 1. Syntax errors point at the byte that could not be accepted: in
// '{"a":1} x' the stray x is byte 9. A bad root value is reported after it has been read, so '42'
// fails at 3, one past its end. Bad escapes point back at their backslash, and unterminated
// strings point one past the last byte. In '[01]' the 0 is already a whole number, so the
// complaint is about the 1 that follows it.
TEST(JsonDecode, FailsWithMessageAndPosition) {
    AppDir app;
    const std::string e = "error: Corvel.jsonDecode: ";
    expect_game_cases(app, {
        {"Corvel.jsonDecode(42)", "error: Corvel.jsonDecode expects a JSON string"},
        {"Corvel.jsonDecode('{\"a\":1} x')", e + "unexpected trailing data at position 9"},
        {"Corvel.jsonDecode('42')", e + "root value must be object or array at position 3"},
        {"Corvel.jsonDecode('\"text\"')", e + "root value must be object or array at position 7"},
        {"Corvel.jsonDecode('null')", e + "root value must be object or array at position 5"},
        {"Corvel.jsonDecode('')", e + "unexpected token at position 1"},
        {"Corvel.jsonDecode('\\f[1]')", e + "unexpected token at position 1"},
        {"Corvel.jsonDecode('[tru]')", e + "unexpected token at position 2"},
        {"Corvel.jsonDecode('{\"a\" 1}')", e + "expected : after object key at position 6"},
        {"Corvel.jsonDecode('{1:2}')", e + "expected string at position 2"},
        {"Corvel.jsonDecode('{\"a\":1,}')", e + "expected string at position 8"},
        {"Corvel.jsonDecode('{\"a\":1 \"b\":2}')", e + "expected , or } in object at position 8"},
        {"Corvel.jsonDecode('[1 2]')", e + "expected , or ] in array at position 4"},
        {"Corvel.jsonDecode('[1')", e + "expected , or ] in array at position 3"},
        {"Corvel.jsonDecode('[\"abc')", e + "unterminated string at position 6"},
        {"Corvel.jsonDecode('[\"abc\\\\')", e + "unterminated string at position 7"},
        {"Corvel.jsonDecode('[\"\\\\q\"]')", e + "invalid escape sequence at position 3"},
        {"Corvel.jsonDecode('[\"\\\\u12G4\"]')", e + "invalid unicode escape at position 3"},
        {"Corvel.jsonDecode('[\"\\\\u12\"]')", e + "invalid unicode escape at position 3"},
        {"Corvel.jsonDecode('[-]')", e + "invalid number at position 3"},
        {"Corvel.jsonDecode('[1.]')", e + "invalid number at position 4"},
        {"Corvel.jsonDecode('[1e]')", e + "invalid number at position 4"},
        {"Corvel.jsonDecode('[1e+]')", e + "invalid number at position 5"},
        {"Corvel.jsonDecode('[01]')", e + "expected , or ] in array at position 3"},
    });
}

// A million levels once ended in Lua's own "stack overflow"; the reader
// stops at the first container past its limit, in its own form.
TEST(JsonDecode, NestingHasALimitOfItsOwn) {
    AppDir app;
    const std::string e = "error: Corvel.jsonDecode: nesting deeper than 10000 levels at position ";
    // The 10001st '[' is byte 10001, and the million-bracket input stops there too, before its
    // missing closers can matter. Each '{"k": ' is 6 bytes, so the 10001st brace stands at 10000 *
    // 6 + 1 = 60001. The last case opens far more than 10000 arrays but is never more than three
    // deep, so it fails if the depth count is not lowered when a container closes.
    expect_game_cases(app, {
        {"#Corvel.jsonDecode(string.rep('[', 10000) .. string.rep(']', 10000))", "1"},
        {"Corvel.jsonDecode(string.rep('[', 10001) .. string.rep(']', 10001))", e + "10001"},
        {"Corvel.jsonDecode(string.rep('[', 1000000))", e + "10001"},
        {"Corvel.jsonDecode(string.rep('{\"k\": ', 10001) .. '1' .. string.rep('}', 10001))", e + "60001"},
        // Closed containers give their level back.
        {"#Corvel.jsonDecode('[' .. string.rep('[[]],', 20000) .. '[]]')", "20001"},
    });
}

}  // namespace
