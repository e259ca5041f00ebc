// inline_functions.cpp: the shared cores of the inline functions.
#include "script/inline_functions.hpp"

#include <exception>
#include <stdexcept>

#include "script/number_rules.hpp"

namespace corvel_script {

// Computes results from argument values, using engine state only for the start time and the
// generator. Random numbers take two steps: drawRandom advances the generator, then randomFromDraw
// checks the arguments and maps the drawn number to their range. Element access goes through
// ScriptEngine's indexing: getOrDefault replaces a failure with the fallback, while setElement
// lets it reach the caller.
Variable timeSinceStart(const ScriptEngine& state) {
    auto elapsed = std::chrono::steady_clock::now() - state.startTime;
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Keeps the low 32 bits, so the value wraps instead of saturating: 2147483648 ms, nearly 25
    // days, reads as -2147483648.
    return Variable::ofInt(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms))));
}

uint32_t drawRandom(ScriptEngine& state) { return static_cast<uint32_t>(state.rng()); }

Variable randomFromDraw(uint32_t u, const Variable* args, size_t count) {
    // The division is done in double, but narrowing to float can round up: u = 4294967295 gives
    // exactly 1.0.
    if (count == 0) return Variable::ofFloat(static_cast<float>(u / 4294967296.0));
    if (count == 1) {
        if (args[0].type() != VarType::INT)
            throw std::runtime_error("random function with one argument requires an integer");
        int32_t n = args[0].intValue();
        if (n < 1) throw std::runtime_error("random function requires a positive maximum value");
        return Variable::ofInt(static_cast<int32_t>(u % static_cast<uint32_t>(n)));
    }
    if (args[0].type() != VarType::INT || args[1].type() != VarType::INT)
        throw std::runtime_error("random function with two arguments requires integers");
    int32_t lo = args[0].intValue(), hi = args[1].intValue();
    if (lo >= hi) throw std::runtime_error("random function requires min < max");
    // Unsigned subtraction keeps the width right even where hi - lo would overflow an int. With lo
    // = -5, hi = 5 and u = 23, width is 10 and the result is -5 + 3 = -2.
    uint32_t width = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    return Variable::ofInt(static_cast<int32_t>(static_cast<uint32_t>(lo) + u % width));
}

Variable toNumberValue(const Variable& v) {
    switch (v.type()) {
        case VarType::INT:
        case VarType::FLOAT:
            return v;
        case VarType::BOOL:
            return Variable::ofInt(v.boolValue() ? 1 : 0);
        case VarType::STRING: {
            // Text without '.', 'e' or 'E' is tried as an int first, so "12" stays an int while
            // "3000000000" exceeds the range and becomes a float.
            if (auto number = numberFromText(v.stringValue())) return *number;
            throw std::runtime_error("Cannot convert string to number: '" + v.stringValue() + "'");
        }
        default:
            throw std::runtime_error("Cannot convert this type to number");
    }
}

Variable toStringValue(const Variable& v) { return Variable(v.toString()); }

Variable lengthOf(const Variable& v) {
    size_t n;
    switch (v.type()) {
        case VarType::STRING: n = v.stringValue().size(); break;
        case VarType::ARRAY: n = v.arrayRef()->size(); break;
        case VarType::TABLE: n = v.tableRef()->size(); break;
        default: throw std::runtime_error("len(x) expects an array, table, or string");
    }
    // A string longer than 2^31 - 1 bytes counts as the largest int.
    return Variable::ofInt(n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

Variable getOrDefault(const Variable& container, const Variable& key, const Variable& fallback) {
    try {
        return ScriptEngine::getIndexedValue(container, key);
    } catch (const std::exception&) {
        return fallback;
    }
}

Variable setElement(const Variable& container, const Variable& key, const Variable& value) {
    if (container.type() != VarType::ARRAY && container.type() != VarType::TABLE &&
        container.type() != VarType::STRING)
        throw std::runtime_error(
            "set(container, keyOrIndex, value): container must be an array, table, or string");
    Variable target = container;  // shares an array or table, copies a string
    ScriptEngine::setIndexedValue(target, key, value, true);
    // The write changed only the local copy of a string, so the caller must keep this result.
    if (target.type() == VarType::STRING) return target;
    return value;
}

}  // namespace corvel_script
