// value_rules.cpp: the rules every value obeys: type names, table keys,
// numbers, equality, ordering, truth, and reading and writing one element of
// a string, an array or a table. Failures are std::runtime_error with the
// bare message; nothing is changed by an operation that fails.
#include <cmath>
#include <stdexcept>

#include "script/number_rules.hpp"
#include "script/script_engine.hpp"
#include "script/script_limits.hpp"
#include "script/value_rules.hpp"

namespace corvel_script {

int32_t toInt(const Variable& v) {
    switch (v.type()) {
        case VarType::INT:
            return v.intValue();
        case VarType::FLOAT: {
            float f = v.floatValue();
            // Tested first because NaN fails both range tests below and would reach the cast,
            // which is undefined for it.
            if (std::isnan(f)) return 0;
            // As a float this bound rounds up to 2147483648. The largest float below it is
            // 2147483520, so whatever reaches the cast fits in an int32_t.
            if (f >= 2147483647.0f) return INT32_MAX;
            if (f <= -2147483648.0f) return INT32_MIN;
            return static_cast<int32_t>(f);
        }
        case VarType::BOOL:
            return v.boolValue() ? 1 : 0;
        default:
            throw std::runtime_error("Expected a numeric value");
    }
}

// A double holds every int32_t and every float exactly, so 16777216 and 16777217 stay distinct
// here, where float would merge them.
double toDouble(const Variable& v) {
    switch (v.type()) {
        case VarType::INT:
            return v.intValue();
        case VarType::FLOAT:
            return v.floatValue();
        case VarType::BOOL:
            return v.boolValue() ? 1.0 : 0.0;
        default:
            throw std::runtime_error("Expected a numeric value");
    }
}

void checkArrayLength(size_t length) {
    // Takes the wanted length, not an index, and must run before the array grows. A length equal
    // to the limit passes.
    if (length > kMaxArrayLength)
        throw std::runtime_error("Array size limit exceeded: at most " + formatInt(kMaxArrayLength) +
                                 " elements");
}

}  // namespace corvel_script

using corvel_script::toDouble;

std::string ScriptEngine::typeName(int32_t type) {
    // Indexed by the VarType number, so 6 gives "array". A new kind needs its name at the matching
    // position and a higher bound in the test below.
    static const char* const names[] = {"int", "float", "string", "raw", "bool", "pointer", "array", "table"};
    if (type < 0 || type > 7) return "unknown";
    return names[type];
}

// Table keys are text, so int 1 and string "1" name the same entry, as do true and "true".
std::string ScriptEngine::keyToString(const Variable& index) {
    switch (index.type()) {
        case VarType::INT:
            return corvel_script::formatInt(index.intValue());
        case VarType::FLOAT:
            return corvel_script::formatFloat(index.floatValue());
        case VarType::STRING:
            return index.stringValue();
        case VarType::BOOL:
            return index.boolValue() ? "true" : "false";
        default:
            throw std::runtime_error("Table key must be string, number, or bool");
    }
}

bool ScriptEngine::variablesEqual(const Variable& a, const Variable& b) {
    // Must precede the kind test, which would make int 1 and float 1.0 unequal. Here 1, 1.0 and
    // true are all equal, and NaN equals nothing, itself included.
    if (a.isNumeric() && b.isNumeric()) return toDouble(a) == toDouble(b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case VarType::STRING:
            return a.stringValue() == b.stringValue();
        case VarType::RAW:
            return a.rawValue() == b.rawValue();
        case VarType::POINTER:
            return a.pointerValue() == b.pointerValue();
        case VarType::ARRAY:
            return a.arrayRef() == b.arrayRef();
        case VarType::TABLE:
            return a.tableRef() == b.tableRef();
        default:
            // Only numeric kinds are left here, and two of those were already answered above.
            return false;
    }
}

int ScriptEngine::compareVariables(const Variable& a, const Variable& b) {
    if (a.isNumeric() && b.isNumeric()) {
        double x = toDouble(a), y = toDouble(b);
        // With NaN on either side both tests are false and the result is 0, while variablesEqual
        // returns false for the same pair.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.type() == VarType::STRING && b.type() == VarType::STRING) {
        // std::string compares its bytes as unsigned, like memcmp.
        int r = a.stringValue().compare(b.stringValue());
        // compare promises only a sign, so it is reduced to -1, 0 or 1. A prefix sorts first: "ab"
        // against "abc" gives -1.
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    throw std::runtime_error("Cannot compare " + typeName(a.type()) + " with " + typeName(b.type()));
}

bool ScriptEngine::isTruthy(const Variable& v) {
    switch (v.type()) {
        case VarType::INT:
            return v.intValue() != 0;
        case VarType::FLOAT:
            // NaN differs from 0 and so counts as true, while -0.0 counts as false.
            return v.floatValue() != 0.0f;
        case VarType::STRING:
            // Only the length matters, so "0" and "false" are true.
            return !v.stringValue().empty();
        case VarType::RAW:
            return !v.rawValue().empty();
        case VarType::BOOL:
            return v.boolValue();
        case VarType::POINTER:
            return v.pointerValue() != nullptr;
        case VarType::ARRAY:
            // An array holding a single 0 is true, since the elements are not looked at.
            return !v.arrayRef()->empty();
        case VarType::TABLE:
            return !v.tableRef()->empty();
    }
    return false;
}

Variable ScriptEngine::getIndexedValue(const Variable& container, const Variable& index) {
    switch (container.type()) {
        case VarType::STRING: {
            if (index.type() != VarType::INT) throw std::runtime_error("String index must be an int");
            const std::string& s = container.stringValue();
            int64_t i = index.intValue();
            // String positions start at 1: in "abc", 1 gives "a" and 3 gives "c", while 0 and 4
            // throw. The signed 64-bit comparison keeps a negative index negative.
            if (i < 1 || i > static_cast<int64_t>(s.size()))
                throw std::runtime_error("String index out of range");
            // One byte is returned, so a multi-byte UTF-8 character comes out in pieces.
            return Variable(std::string(1, s[static_cast<size_t>(i - 1)]));
        }
        case VarType::TABLE: {
            std::string key = keyToString(index);
            const Variable::Table& map = *container.tableRef();
            auto found = map.find(key);
            if (found == map.end()) throw std::runtime_error("Table key not found: " + key);
            // The caller gets a copy, but a nested array or table in it still shares its contents.
            return found->second;
        }
        case VarType::ARRAY: {
            if (index.type() != VarType::INT) throw std::runtime_error("Array index must be an int");
            const Variable::Array& list = *container.arrayRef();
            int64_t i = index.intValue();
            // Arrays count from 0, unlike strings: three elements accept 0 to 2.
            if (i < 0 || i >= static_cast<int64_t>(list.size()))
                throw std::runtime_error("Array index out of range");
            return list[static_cast<size_t>(i)];
        }
        default:
            throw std::runtime_error("Indexing requires an array, table, or string");
    }
}

// With create, a table may gain an entry and an array may grow; without it, a missing key or a
// position past the end throws. Strings ignore the flag and keep their length.
void ScriptEngine::setIndexedValue(Variable& container, const Variable& index, const Variable& value,
                                   bool create) {
    switch (container.type()) {
        case VarType::STRING: {
            if (index.type() != VarType::INT) throw std::runtime_error("String index must be an int");
            if (value.type() != VarType::STRING)
                throw std::runtime_error("String element assignment requires a string value");
            // Exactly one byte replaces one byte, so the string's length cannot change.
            if (value.stringValue().size() != 1)
                throw std::runtime_error("String element assignment requires a single-character string");
            std::string& s = container.stringValue();
            int64_t i = index.intValue();
            if (i < 1 || i > static_cast<int64_t>(s.size()))
                throw std::runtime_error("String index out of range");
            s[static_cast<size_t>(i - 1)] = value.stringValue()[0];
            return;
        }
        case VarType::TABLE: {
            // Built before the map is touched, so an index of an unusable kind throws with the
            // table unchanged.
            std::string key = keyToString(index);
            // Held here: the container may itself live inside the map.
            Variable::TableRef map = container.tableRef();
            if (create) {
                Variable copy = value;  // made first: a failed copy adds no entry
                (*map)[key] = std::move(copy);
                return;
            }
            auto found = map->find(key);
            if (found == map->end()) throw std::runtime_error("Table key not found: " + key);
            found->second = value;
            return;
        }
        case VarType::ARRAY: {
            if (index.type() != VarType::INT) throw std::runtime_error("Array index must be an int");
            int64_t i = index.intValue();
            if (i < 0) throw std::runtime_error("Array index must be >= 0");
            // Held here: the container may itself live inside the list.
            Variable::ArrayRef list = container.arrayRef();
            size_t at = static_cast<size_t>(i);
            if (at < list->size()) {
                (*list)[at] = value;  // copies before it releases, so value may be an element
                return;
            }
            if (!create) throw std::runtime_error("Array index out of range");
            // The needed length is one more than the position: writing at 5 needs 6 elements.
            // Checking before the resize leaves the list as it was when the limit refuses.
            corvel_script::checkArrayLength(at + 1);
            Variable copy = value;  // value may be an element, which growing the list moves
            // Skipped positions become default values, INT 0. Writing at 5 in a list of three
            // makes positions 3 and 4 INT 0 before 5 receives the copy.
            list->resize(at + 1);
            (*list)[at] = std::move(copy);
            return;
        }
        default:
            throw std::runtime_error("Indexing requires an array, table, or string");
    }
}
