// script_bridge.cpp: Corvel.runScript, Corvel.getVar and Corvel.setVar, and
// the two conversions between Lua values and script values. Values cross by
// copy in both directions; text crossing ends at its first NUL byte.
#include "host/script_bridge.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "lua_common/lua_guard.hpp"
#include "lua_common/lua_numbers.hpp"
#include "script/number_rules.hpp"
#include "script/script_engine.hpp"

namespace {

// Tables nested deeper than this do not cross, in either direction (a
// script array can contain itself; a Lua table too): the value handed over
// is at depth 0, and containers up to depth 64 convert.
constexpr int kMaxNesting = 64;

// One conversion makes at most this many values, containers and the values
// in them alike, in either direction. Script arrays and Lua tables may hold
// one sub-structure many times, and a copy expands every such share: an
// array holding the previous one twice, repeated D times, copies into 2^D
// tables. A value that crosses costs at least 64 bytes (a 16-byte Lua value
// and a 48-byte Variable), so 2^20 values are 64 MiB, the same bound as the
// text form of a script value; real game data crosses in thousands.
constexpr size_t kMaxConvertedValues = size_t{1} << 20;

// Counts the values of one conversion and refuses the one past the limit.
class ConversionBudget {
  public:
    explicit ConversionBudget(const char* what) : what_(what) {}
    void take() {
        if (++made_ > kMaxConvertedValues)
            throw std::runtime_error(std::string(what_) + " is too large to convert: more than " +
                                     corvel_script::formatInt(static_cast<int64_t>(kMaxConvertedValues)) +
                                     " values");
    }

  private:
    const char* what_;
    size_t made_ = 0;
};

// Script failures reach Lua through luaL_error's form: the caller's position,
// the bridge's prefix, then the message up to its first NUL byte.
constexpr corvel::LuaErrorForm kRunScriptErrorForm{"Not enough memory", true, true, "CorvelScript error: ", true};
constexpr corvel::LuaErrorForm kSetVarErrorForm{"Not enough memory", true, true, "Corvel.setVar error: ", true};

void ensureLuaStack(lua_State* L) {
    if (!lua_checkstack(L, 4)) throw std::runtime_error("Not enough Lua stack to convert the value");
}

// A text up to its first NUL byte.
std::string cText(const char* s) { return s ? std::string(s) : std::string(); }

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A table key text that is a whole base-10 integer above 0 (leading white
// space and a sign allowed, digits to the end) becomes an integer key;
// values beyond the 64-bit range saturate.
bool integerKey(const std::string& text, lua_Integer& out) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    uint64_t value = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (static_cast<uint64_t>(LLONG_MAX) - digit) / 10) saturated = true;
        else value = value * 10 + digit;
    }
    if (negative && (value != 0 || saturated)) return false;  // negative: not above 0
    if (saturated) value = static_cast<uint64_t>(LLONG_MAX);
    if (value == 0) return false;
    out = static_cast<lua_Integer>(value);
    return true;
}

void pushValue(lua_State* L, const Variable& value, int depth, ConversionBudget& budget) {
    ensureLuaStack(L);
    budget.take();
    switch (value.type()) {
        case VarType::INT:
            lua_pushinteger(L, value.intValue());
            return;
        case VarType::FLOAT:
            lua_pushnumber(L, static_cast<double>(value.floatValue()));
            return;
        case VarType::STRING:
            lua_pushstring(L, value.stringValue().c_str());
            return;
        case VarType::BOOL:
            lua_pushboolean(L, value.boolValue());
            return;
        case VarType::ARRAY: {
            if (depth > kMaxNesting) throw std::runtime_error("Script value nesting is too deep for Lua");
            const Variable::Array& list = *value.arrayRef();
            lua_createtable(L, static_cast<int>(std::min<size_t>(list.size(), INT_MAX)), 0);
            for (size_t i = 0; i < list.size(); ++i) {
                pushValue(L, list[i], depth + 1, budget);
                lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
            }
            return;
        }
        case VarType::TABLE: {
            if (depth > kMaxNesting) throw std::runtime_error("Script value nesting is too deep for Lua");
            const Variable::Table& map = *value.tableRef();
            lua_createtable(L, 0, static_cast<int>(std::min<size_t>(map.size(), INT_MAX)));
            for (const auto& [key, element] : map) {
                pushValue(L, element, depth + 1, budget);
                lua_Integer k;
                if (integerKey(key, k)) lua_rawseti(L, -2, k);
                else lua_setfield(L, -2, key.c_str());
            }
            return;
        }
        case VarType::RAW:
        case VarType::POINTER:
            lua_pushnil(L);
            return;
    }
    lua_pushnil(L);
}

// The key text of a Lua table key, or false for keys that have none.
bool keyText(lua_State* L, int index, std::string& out) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            out = lua_toboolean(L, index) ? "true" : "false";
            return true;
        case LUA_TNUMBER: {
            if (lua_isinteger(L, index)) {
                out = corvel_script::formatInt(lua_tointeger(L, index));
                return true;
            }
            double d = lua_tonumber(L, index);
            out = corvel_script::formatFloat(d);
            // A float key with an integral value lies beyond the 64-bit
            // range (Lua keeps other integral keys as integers): its digits.
            if (std::isfinite(d) && std::floor(d) == d && out.size() > 7)
                out.resize(out.size() - 7);  // drop ".000000"
            return true;
        }
        case LUA_TSTRING:
            out = cText(lua_tostring(L, index));
            return true;
        default:
            return false;
    }
}

Variable fromLua(lua_State* L, int index, int depth, ConversionBudget& budget);

Variable tableFromLua(lua_State* L, int index, int depth, ConversionBudget& budget) {
    ensureLuaStack(L);
    // First walk: are the keys exactly 1 to n?
    lua_Integer count = 0, largest = 0;
    bool sequence = true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        ++count;
        if (lua_type(L, -2) == LUA_TNUMBER && lua_isinteger(L, -2) && lua_tointeger(L, -2) > 0) {
            largest = std::max(largest, lua_tointeger(L, -2));
            lua_pop(L, 1);
        } else {
            sequence = false;
            lua_pop(L, 2);
            break;
        }
    }
    if (sequence && largest == count) {
        Variable result = Variable::newArray();
        Variable::Array& list = *result.arrayRef();
        list.reserve(static_cast<size_t>(count));
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(L, index, i);
            list.push_back(fromLua(L, -1, depth + 1, budget));
            lua_pop(L, 1);
        }
        return result;
    }
    Variable result = Variable::newTable();
    Variable::Table& map = *result.tableRef();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        std::string key;
        if (keyText(L, -2, key)) map[key] = fromLua(L, -1, depth + 1, budget);
        lua_pop(L, 1);
    }
    return result;
}

Variable fromLua(lua_State* L, int index, int depth, ConversionBudget& budget) {
    if (depth > kMaxNesting) throw std::runtime_error("Lua table nesting is too deep");
    budget.take();
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return Variable::ofBool(lua_toboolean(L, index));
        case LUA_TNUMBER: {
            if (lua_isinteger(L, index)) {
                lua_Integer i = lua_tointeger(L, index);
                if (i >= INT32_MIN && i <= INT32_MAX) return Variable::ofInt(static_cast<int32_t>(i));
                return Variable::ofFloat(static_cast<float>(i));
            }
            double d = lua_tonumber(L, index);
            if (std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0)
                return Variable::ofInt(static_cast<int32_t>(d));
            return Variable::ofFloat(corvel::to_single(d));
        }
        case LUA_TSTRING:
            return Variable(cText(lua_tostring(L, index)));
        case LUA_TTABLE:
            return tableFromLua(L, index, depth, budget);
        default:
            return Variable::ofBool(false);
    }
}

}  // namespace

void pushVariableToLua(lua_State* L, const Variable& value) {
    ConversionBudget budget("Script value");
    pushValue(L, value, 0, budget);
}

Variable variableFromLua(lua_State* L, int index, int depth) {
    ConversionBudget budget("Lua value");
    return fromLua(L, index, depth, budget);
}

int CorvelScript(lua_State* L) {
    return corvel::lua_guard(L, kRunScriptErrorForm, [L] {
        engine.runScript(cText(luaL_checkstring(L, 1)));
        return 0;
    });
}

int CorvelGet(lua_State* L) {
    std::string name = cText(luaL_checkstring(L, 1));
    int top = lua_gettop(L);
    bool pushed = false;
    try {
        auto found = engine.slotByName.find(name);
        if (found != engine.slotByName.end()) {
            uint64_t slot = found->second;
            if (slot < engine.slots.size() && slot < engine.defined.size() && engine.defined[slot]) {
                Variable copy = engine.slots[slot];
                pushVariableToLua(L, copy);
                pushed = true;
            }
        }
    } catch (const std::exception&) {
        pushed = false;
    }
    if (!pushed) {
        lua_settop(L, top);
        lua_pushnil(L);
    }
    return 1;
}

namespace {

// The value of a typed Corvel.setVar; Lua's argument errors for misfits.
Variable typedValue(lua_State* L, int32_t code) {
    switch (code) {
        case 0:
            return Variable::ofInt(corvel::check_int32(L, 2));
        case 1:
            return Variable::ofFloat(corvel::to_single(luaL_checknumber(L, 2)));
        case 2:
            return Variable::ofBool(lua_toboolean(L, 2));
        case 3:
            return Variable(cText(luaL_checkstring(L, 2)));
        default:
            return Variable::ofBool(false);
    }
}

}  // namespace

int CorvelSet(lua_State* L) {
    std::string name = cText(luaL_checkstring(L, 1));
    bool typed = lua_gettop(L) >= 3 && lua_isnumber(L, 3);
    return corvel::lua_guard(L, kSetVarErrorForm, [&] {
        Variable value = typed ? typedValue(L, corvel::check_int32(L, 3)) : variableFromLua(L, 2, 0);
        engine.pushVariable(name, value);
        return 0;
    });
}
