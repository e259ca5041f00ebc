// builtins.cpp: the twenty built-in functions. Each checks its arguments in
// a fixed order and raises the first message that applies; arrays and
// tables passed in are changed in place, for every holder.
#include "script/builtins.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "script/inline_functions.hpp"
#include "script/value_rules.hpp"

namespace corvel_script {

namespace {

using Args = std::vector<Variable>;

// Being noreturn, it can stand as the last statement of a function that returns a value.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Joins the arguments' texts with single spaces and writes the line in one call, by length, so NUL
// bytes inside a text are written too. Without arguments it prints just the newline.
Variable builtinPrint(const Args& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        line += args[i].toString();
    }
    line += '\n';
    // Through C stdio, flushed, so it interleaves with Lua's own print.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return Variable::ofInt(0);
}

Variable builtinRandom(ScriptEngine& state, const Args& args) {
    // A call with three arguments therefore uses up a draw before it fails. Moving the check up
    // would change the numbers that later calls get.
    uint32_t u = drawRandom(state);  // drawn before any check
    if (args.size() > 2) fail("random function takes 0, 1, or 2 arguments");
    return randomFromDraw(u, args.data(), args.size());
}

Variable builtinToNumber(const Args& args) {
    if (args.size() != 1) fail("toNumber function requires exactly 1 argument");
    return toNumberValue(args[0]);
}

Variable builtinToString(const Args& args) {
    if (args.size() != 1) fail("toString function requires exactly 1 argument");
    return toStringValue(args[0]);
}

Variable builtinGsub(const Args& args) {
    if (args.size() != 3) fail("gsub(string, pattern, replacement) requires exactly 3 arguments");
    return ScriptEngine::gsubImpl(args[0], args[1], args[2]);
}

Variable builtinTypeOf(const Args& args) {
    if (args.size() != 1) fail("typeOf function requires exactly 1 argument");
    return Variable(ScriptEngine::typeName(args[0].type()));
}

Variable builtinPop(const Args& args) {
    if (args.size() != 1) fail("pop(array) requires exactly 1 argument");
    if (args[0].type() != VarType::ARRAY) fail("pop(array): argument must be an array");
    // The argument list is const, but the array it refers to is not: the change is made in the
    // shared array.
    Variable::Array& list = *args[0].arrayRef();
    if (list.empty()) fail("pop(array): array is empty");
    // Moved out first, because pop_back destroys the element; what it destroys here is the emptied
    // shell.
    Variable last = std::move(list.back());
    list.pop_back();
    return last;
}

Variable builtinClear(const Args& args) {
    if (args.size() != 1) fail("clear(container) requires exactly 1 argument");
    // Emptied through a swap, so that the old contents are released after
    // the container is already empty (they may refer back to it).
    if (args[0].type() == VarType::ARRAY) {
        Variable::Array old;
        old.swap(*args[0].arrayRef());
    } else if (args[0].type() == VarType::TABLE) {
        Variable::Table old;
        old.swap(*args[0].tableRef());
    } else {
        fail("clear(container): container must be an array or table");
    }
    return Variable::ofInt(0);
}

// Returns true when something was removed and false when the index or key is absent. Only a wrong
// container or index type is an error on this side.
Variable builtinErase(const Args& args) {
    if (args.size() != 2) fail("erase(container, keyOrIndex) requires exactly 2 arguments");
    const Variable& container = args[0];
    if (container.type() == VarType::ARRAY) {
        if (args[1].type() != VarType::INT) fail("erase(array, index): index must be an int");
        Variable::Array& list = *container.arrayRef();
        int64_t i = args[1].intValue();
        // Negative indices do not count from the end: with three elements, 0 to 2 are accepted,
        // while -1 and 3 give false. The size is cast to signed so that the comparison stays
        // signed.
        if (i < 0 || i >= static_cast<int64_t>(list.size())) return Variable::ofBool(false);
        // Holds the value until the function returns, so its release, which may free things that
        // refer back to this array, happens after the erase is complete. Later elements move down
        // by one: erasing 1 from [a, b, c] leaves [a, c].
        Variable removed = std::move(list[static_cast<size_t>(i)]);
        list.erase(list.begin() + i);
        return Variable::ofBool(true);
    }
    if (container.type() == VarType::TABLE) {
        std::string key = ScriptEngine::keyToString(args[1]);
        Variable::Table& map = *container.tableRef();
        auto found = map.find(key);
        if (found == map.end()) return Variable::ofBool(false);
        // Kept alive past the map's erase for the same reason as an array's element.
        Variable removed = std::move(found->second);
        map.erase(found);
        return Variable::ofBool(true);
    }
    fail("erase(container, keyOrIndex): container must be an array or table");
}

// A table is searched by key, never by value; an array is searched by value, element by element,
// up to the first equal one.
Variable builtinContains(const Args& args) {
    if (args.size() != 2) fail("contains(container, valueOrKey) requires exactly 2 arguments");
    if (args[0].type() == VarType::TABLE) {
        std::string key = ScriptEngine::keyToString(args[1]);
        return Variable::ofBool(args[0].tableRef()->count(key) > 0);
    }
    if (args[0].type() == VarType::ARRAY) {
        for (const Variable& element : *args[0].arrayRef())
            if (ScriptEngine::variablesEqual(element, args[1])) return Variable::ofBool(true);
        return Variable::ofBool(false);
    }
    fail("contains(container, valueOrKey): container must be an array or table");
}

// Sorting makes the result independent of the table's own iteration order: keys b, a and B come
// back as B, a, b.
Variable builtinKeys(const Args& args) {
    if (args.size() != 1 || args[0].type() != VarType::TABLE) fail("keys(table) requires exactly 1 table argument");
    std::vector<std::string> names;
    names.reserve(args[0].tableRef()->size());
    for (const auto& entry : *args[0].tableRef()) names.push_back(entry.first);
    std::sort(names.begin(), names.end());  // byte-wise, bytes unsigned
    Variable::Array list;
    list.reserve(names.size());
    for (std::string& name : names) list.emplace_back(std::move(name));
    return Variable::newArray(std::move(list));
}

// For a table the result is a new array, so pushing to it leaves the table alone; for an array, a
// push shows up in the original as well. Table values come in iteration order without the sort
// that keys applies, so the two results should not be paired by position.
Variable builtinValues(const Args& args) {
    if (args.size() != 1) fail("values(container) requires exactly 1 argument");
    if (args[0].type() == VarType::ARRAY) return args[0];  // the same shared array
    if (args[0].type() != VarType::TABLE) fail("values(container): container must be an array or table");
    Variable::Array list;
    list.reserve(args[0].tableRef()->size());
    for (const auto& entry : *args[0].tableRef()) list.push_back(entry.second);
    return Variable::newArray(std::move(list));
}

Variable builtinArray(const Args& args) {
    if (!args.empty()) fail("array() takes no arguments");
    Variable v;
    v.makeArray();
    return v;
}

Variable builtinTable(const Args& args) {
    if (!args.empty()) fail("table() takes no arguments");
    Variable v;
    v.makeTable();
    return v;
}

Variable builtinLen(const Args& args) {
    if (args.size() != 1) fail("len(x) requires exactly 1 argument");
    return lengthOf(args[0]);
}

Variable builtinPush(const Args& args) {
    if (args.size() != 2) fail("push(array, value) requires exactly 2 arguments");
    if (args[0].type() != VarType::ARRAY) fail("push(array, value): first argument must be an array");
    Variable::Array& list = *args[0].arrayRef();
    // Checks the length the array would have, before anything is added, so a refused push leaves
    // it unchanged.
    checkArrayLength(list.size() + 1);
    // The value lives in the argument list, not in the array, so growing the array's storage
    // cannot invalidate it, even when an array is pushed into itself.
    list.push_back(args[1]);
    return Variable::ofInt(static_cast<int32_t>(list.size()));
}

// Changes the capacity, not the length, and returns the capacity actually held. That may exceed
// the request: asking for 3 when there is already room for 8 returns 8.
Variable builtinReserve(const Args& args) {
    if (args.size() != 2) fail("reserve(array, capacity) requires exactly 2 arguments");
    if (args[0].type() != VarType::ARRAY || args[1].type() != VarType::INT)
        fail("reserve(array, capacity) expects (array, int)");
    int32_t wanted = args[1].intValue();
    // Must come before the casts to size_t below, where -1 would turn into an enormous size.
    if (wanted < 0) fail("reserve(array, capacity): capacity must be >= 0");
    checkArrayLength(static_cast<size_t>(wanted));
    Variable::Array& list = *args[0].arrayRef();
    list.reserve(static_cast<size_t>(wanted));
    size_t capacity = list.capacity();
    // The library may allocate more than was asked for, so the result is capped to fit the
    // script's 32-bit int.
    return Variable::ofInt(capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity));
}

// The argument count picks the rule: two arguments do a plain indexed read, three pass the last
// one on as the default.
Variable builtinGet(const Args& args) {
    if (args.size() == 2) return ScriptEngine::getIndexedValue(args[0], args[1]);
    if (args.size() == 3) return getOrDefault(args[0], args[1], args[2]);
    fail("get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments");
}

Variable builtinSet(const Args& args) {
    if (args.size() != 3) fail("set(container, keyOrIndex, value) requires exactly 3 arguments");
    return setElement(args[0], args[1], args[2]);
}

}  // namespace

// Assignment replaces an entry already registered under the same name. The compiler copies entries
// into a program's callTargets, so a compiled program keeps the functions it was built with. It
// turns getTimeMs, random, toNumber, toString, len, get, set and gsub into operations of their own
// before looking here, so compiled calls to those eight bypass these entries; a change to one has
// to be made on both paths.
void registerBuiltins(ScriptEngine& state) {
    auto& table = state.functions;
    table["print"] = builtinPrint;
    // The engine is captured by reference, so neither this entry nor a copy of it may be called
    // once the engine is gone.
    table["getTimeMs"] = [&state](const Args& args) {
        if (!args.empty()) fail("getTimeMs function takes no arguments");
        return timeSinceStart(state);
    };
    table["random"] = [&state](const Args& args) { return builtinRandom(state, args); };
    table["toString"] = builtinToString;
    table["toNumber"] = builtinToNumber;
    table["gsub"] = builtinGsub;
    table["typeOf"] = builtinTypeOf;
    table["pop"] = builtinPop;
    table["clear"] = builtinClear;
    table["erase"] = builtinErase;
    table["contains"] = builtinContains;
    table["keys"] = builtinKeys;
    table["values"] = builtinValues;
    table["array"] = builtinArray;
    table["table"] = builtinTable;
    table["len"] = builtinLen;
    table["push"] = builtinPush;
    table["reserve"] = builtinReserve;
    table["get"] = builtinGet;
    table["set"] = builtinSet;
}

}  // namespace corvel_script
