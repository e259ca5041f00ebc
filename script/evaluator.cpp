// evaluator.cpp: expressions of the line interpreter, parsed and evaluated
// in one left-to-right pass over a line's tokens, and the arithmetic
// operators.
//
// Syntax errors go through throwError (a full report naming the current
// line); failures of values and functions are plain runtime errors, which
// the line interpreter turns into reports. Every token read as a primary, a
// prefix sign or punctuation is recorded as the engine's tokenText, so a
// report can point at the last thing read.
#include <optional>
#include <stdexcept>

#include "script/inline_functions.hpp"
#include "script/number_rules.hpp"
#include "script/script_engine.hpp"
#include "script/script_limits.hpp"
#include "script/token_rules.hpp"
#include "script/float_arithmetic.hpp"
#include "script/value_rules.hpp"

using namespace corvel_script;

namespace {

// Calls of the function table nest at most this deep; each depth reuses its
// own argument list, so steady-state calls allocate nothing for arguments.
constexpr int kMaxCallDepth = 32;
thread_local std::vector<Variable> argStack[kMaxCallDepth];
thread_local int argDepth = 0;

// Nesting of expressions being read on this thread.
thread_local int expressionDepth = 0;

// set and gsub: three arguments, read with the messages of the function.
struct ThreeArgumentCall {
    const char* countMessage;  // ")" at once
    const char* afterFirst;
    const char* afterSecond;
    const char* afterAll;
    Variable (*apply)(const Variable&, const Variable&, const Variable&);
};

const ThreeArgumentCall kSetCall = {
    "set(container, keyOrIndex, value) requires exactly 3 arguments", "Expected ',' after first set argument",
    "Expected ',' after second set argument", "Expected ')' after set arguments", setElement};
const ThreeArgumentCall kGsubCall = {
    "gsub(string, pattern, replacement) requires exactly 3 arguments", "Expected ',' after first gsub argument",
    "Expected ',' after second gsub argument", "Expected ')' after gsub arguments", ScriptEngine::gsubImpl};

class ExpressionReader {
  public:
    ExpressionReader(ScriptEngine& state, const std::vector<std::string>& tokens, size_t& position)
        : state_(state), tokens_(tokens), pos_(position) {}

    Variable expression(int minLevel);

  private:
    bool atEnd() const { return pos_ >= tokens_.size(); }
    bool nextIs(const char* text) const { return !atEnd() && tokens_[pos_] == text; }
    // The next token's text for an error report, or the fallback at the end.
    std::string nextOr(const char* fallback) const { return atEnd() ? fallback : tokens_[pos_]; }
    // Consumes the next token and records it.
    const std::string& take() {
        const std::string& t = tokens_[pos_++];
        state_.tokenText = t;
        return t;
    }
    // Consumes `text` if it is next.
    bool accept(const char* text) {
        if (!nextIs(text)) return false;
        take();
        return true;
    }
    // Consumes `text` if it is next; otherwise reports message near the next
    // token (or the fallback at the end of the line).
    void require(const char* text, const std::string& message, const char* fallback) {
        if (!accept(text)) state_.throwError(message, nextOr(fallback));
    }
    // After an item of a list closed by `close`: true when "," follows, false
    // when `close` does (either is consumed); anything else is reported.
    bool moreItems(const char* close, const char* message) {
        if (accept(",")) return true;
        require(close, message, close);
        return false;
    }

    Variable primary();
    Variable variable(const std::string& name);
    Variable tableLiteral();
    Variable arrayLiteral();
    Variable call(const std::string& name);
    Variable callSingle(const char* countMessage, Variable (*apply)(const Variable&));
    Variable callRandom();
    Variable callGet();
    Variable callThree(const ThreeArgumentCall& form);
    Variable callFunction(const std::string& name);
    Variable negate(const Variable& operand);
    static Variable combine(const Variable& left, const std::string& op, const Variable& right);

    ScriptEngine& state_;
    const std::vector<std::string>& tokens_;
    size_t& pos_;
};

Variable ExpressionReader::expression(int minLevel) {
    NestingGuard nesting(expressionDepth, kMaxExpressionDepth,
                         [&] { state_.throwError("Expression is nested too deeply", nextOr("EOF")); });
    Variable left;
    if (nextIs("+") || nextIs("-") || nextIs("!")) {
        const std::string& op = take();
        Variable operand = expression(7);
        if (op == "-") left = negate(operand);
        else if (op == "!") left = Variable::ofBool(!ScriptEngine::isTruthy(operand));
        else left = std::move(operand);
    } else if (nextIs("not")) {
        ++pos_;  // a word operator: not recorded
        Variable operand = expression(7);
        left = Variable::ofBool(!ScriptEngine::isTruthy(operand));
    } else {
        left = primary();
    }
    while (!atEnd()) {
        const std::string& op = tokens_[pos_];
        int level = binaryPrecedence(op);
        if (level == 0 || level < minLevel) break;
        ++pos_;  // operators are not recorded
        // Both operands are always evaluated: and / or do not short-circuit.
        Variable right = expression(level + 1);
        left = combine(left, op, right);
    }
    return left;
}

Variable ExpressionReader::negate(const Variable& operand) {
    switch (operand.type()) {
        case VarType::INT: return Variable::ofInt(wrappingNeg(operand.intValue()));
        case VarType::FLOAT: return Variable::ofFloat(-operand.floatValue());
        case VarType::BOOL: return Variable::ofInt(operand.boolValue() ? -1 : 0);
        default: state_.throwError("Unary '-' requires a numeric value", state_.tokenText);
    }
}

Variable ExpressionReader::combine(const Variable& left, const std::string& op, const Variable& right) {
    switch (binaryPrecedence(op)) {
        case 1:
            return Variable::ofBool(ScriptEngine::isTruthy(left) || ScriptEngine::isTruthy(right));
        case 2:
            return Variable::ofBool(ScriptEngine::isTruthy(left) && ScriptEngine::isTruthy(right));
        case 3: {
            bool equal = ScriptEngine::variablesEqual(left, right);
            return Variable::ofBool(op == "==" ? equal : !equal);
        }
        case 4: {
            int r = ScriptEngine::compareVariables(left, right);
            if (op == "<") return Variable::ofBool(r < 0);
            if (op == ">") return Variable::ofBool(r > 0);
            if (op == "<=") return Variable::ofBool(r <= 0);
            return Variable::ofBool(r >= 0);
        }
        default:
            return ScriptEngine::performOperation(left, op, right);
    }
}

Variable ExpressionReader::primary() {
    if (atEnd()) state_.throwError("Unexpected end of expression", "EOF");
    const std::string& t = take();
    if (t == "{") return tableLiteral();
    if (t == "[") return arrayLiteral();
    if (t == "(") {
        Variable inner = expression(1);
        require(")", "Expected closing parenthesis", ")");
        return inner;
    }
    if (isStringLiteral(t)) return Variable(decodeStringToken(t));
    if (isTrueSpelling(t)) return Variable::ofBool(true);
    if (isFalseSpelling(t)) return Variable::ofBool(false);
    if (hasNumberShape(t)) {
        if (auto number = numberFromText(t)) return *number;
        state_.throwError("Invalid numeric format", t);
    }
    if (!isIdentifier(t)) state_.throwError("Unknown token: " + t, t);

    Variable value = accept("(") ? call(t) : variable(t);
    // Only variables and call results are indexed in place.
    while (accept("[")) {
        Variable index = expression(1);
        require("]", "Expected closing bracket", "]");
        value = ScriptEngine::getIndexedValue(value, index);
    }
    return value;
}

Variable ExpressionReader::variable(const std::string& name) {
    auto found = state_.slotByName.find(name);
    if (found != state_.slotByName.end()) {
        uint64_t slot = found->second;
        if (slot < state_.slots.size() && slot < state_.defined.size() && state_.defined[slot])
            return state_.slots[slot];
    }
    state_.throwError("Unknown token: " + name, name);
}

Variable ExpressionReader::tableLiteral() {
    Variable::Table entries;
    if (accept("}")) return Variable::newTable();
    do {
        if (atEnd()) state_.throwError("Unexpected end of table literal", "EOF");
        const std::string& k = take();
        std::optional<std::string> key = tableLiteralKey(k);
        if (!key) state_.throwError("Invalid table key", k);
        if (!accept(":") && !accept("=")) state_.throwError("Expected ':' after table key", nextOr(":"));
        entries[*key] = expression(1);  // a later equal key replaces the earlier value
    } while (moreItems("}", "Expected ',' or '}' in table literal"));
    return Variable::newTable(std::move(entries));
}

Variable ExpressionReader::arrayLiteral() {
    Variable::Array elements;
    if (accept("]")) return Variable::newArray();
    do elements.push_back(expression(1));
    while (moreItems("]", "Expected ']' in array literal"));
    return Variable::newArray(std::move(elements));
}

// After the name and its "(": the eight inline functions are read here with
// their own argument rules; every other name goes to the function table.
Variable ExpressionReader::call(const std::string& name) {
    if (name == "getTimeMs") {
        require(")", "getTimeMs function takes no arguments", ")");
        return timeSinceStart(state_);
    }
    if (name == "random") return callRandom();
    if (name == "toNumber") return callSingle("toNumber function requires exactly 1 argument", toNumberValue);
    if (name == "toString") return callSingle("toString function requires exactly 1 argument", toStringValue);
    if (name == "len") return callSingle("len(x) requires exactly 1 argument", lengthOf);
    if (name == "get") return callGet();
    if (name == "set") return callThree(kSetCall);
    if (name == "gsub") return callThree(kGsubCall);
    return callFunction(name);
}

Variable ExpressionReader::callSingle(const char* countMessage, Variable (*apply)(const Variable&)) {
    if (accept(")")) throw std::runtime_error(countMessage);
    Variable argument = expression(1);
    require(")", countMessage, ")");
    return apply(argument);
}

Variable ExpressionReader::callRandom() {
    // The draw comes first: a call that then fails has still used it.
    uint32_t u = drawRandom(state_);
    Variable args[2];
    size_t count = 0;
    if (!accept(")")) {
        args[count++] = expression(1);
        if (accept(",")) {
            args[count++] = expression(1);
            require(")", "Expected ')' after function argument", ")");
        } else {
            require(")", "Expected ',' or ')' after function argument", ")");
        }
    }
    return randomFromDraw(u, args, count);
}

Variable ExpressionReader::callGet() {
    if (nextIs(")")) throw std::runtime_error("get(container, keyOrIndex[, defaultValue]) requires 2 or 3 arguments");
    Variable container = expression(1);
    require(",", "Expected ',' after first get argument", ")");
    Variable key = expression(1);
    if (accept(")")) return ScriptEngine::getIndexedValue(container, key);
    require(",", "Expected ',' or ')' after second get argument", ")");
    Variable fallback = expression(1);  // evaluated before the lookup
    require(")", "Expected ')' after get arguments", ")");
    return getOrDefault(container, key, fallback);
}

// Reads exactly three arguments, then applies the function to them.
Variable ExpressionReader::callThree(const ThreeArgumentCall& form) {
    if (nextIs(")")) throw std::runtime_error(form.countMessage);
    Variable a = expression(1);
    require(",", form.afterFirst, ")");
    Variable b = expression(1);
    require(",", form.afterSecond, ")");
    Variable c = expression(1);
    require(")", form.afterAll, ")");
    return form.apply(a, b, c);
}

Variable ExpressionReader::callFunction(const std::string& name) {
    auto found = state_.functions.find(name);
    if (found == state_.functions.end()) state_.throwError("Unknown function: " + name, name);
    NestingGuard nesting(argDepth, kMaxCallDepth,
                         [] { throw std::runtime_error("Function-call nesting is too deep"); });
    std::vector<Variable>& args = argStack[argDepth - 1];
    args.clear();
    args.reserve(4);
    if (!accept(")")) {
        do args.push_back(expression(1));
        while (moreItems(")", "Expected ',' or ')' after function argument"));
    }
    return found->second(args);
}

}  // namespace

Variable ScriptEngine::evaluateExpression(const std::vector<std::string>& tokens, size_t& position) {
    while (position < tokens.size() && tokens[position].empty()) ++position;
    if (position >= tokens.size()) throwError("Unexpected end of expression", "EOF");
    return ExpressionReader(*this, tokens, position).expression(1);
}

Variable ScriptEngine::performOperation(const Variable& a, const std::string& op, const Variable& b) {
    if (op.size() != 1 || std::string_view("+-*/%").find(op[0]) == std::string_view::npos)
        throw std::runtime_error("Unsupported operation: " + op);
    char o = op[0];
    if (o == '+' && (a.type() == VarType::STRING || b.type() == VarType::STRING))
        return Variable(a.toString() + b.toString());
    if (!a.isNumeric() || !b.isNumeric())
        throw std::runtime_error("Unsupported operation '" + op + "' between types");
    if ((o == '/' || o == '%') && toDouble(b) == 0.0) throw std::runtime_error("Division by zero");

    if (a.type() == VarType::FLOAT || b.type() == VarType::FLOAT) {
        float x = static_cast<float>(toDouble(a));
        float y = static_cast<float>(toDouble(b));
        switch (o) {
            case '+': return Variable::ofFloat(floatSum(x, y));
            case '-': return Variable::ofFloat(floatDifference(x, y));
            case '*': return Variable::ofFloat(floatProduct(x, y));
            case '/': return Variable::ofFloat(floatQuotient(x, y));
            default: return Variable::ofFloat(floatRemainder(x, y));
        }
    }
    int32_t x = toInt(a), y = toInt(b);
    switch (o) {
        case '+': return Variable::ofInt(wrappingAdd(x, y));
        case '-': return Variable::ofInt(wrappingSub(x, y));
        case '*': return Variable::ofInt(wrappingMul(x, y));
        case '/': return Variable::ofInt(wrappingDiv(x, y));
        default: return Variable::ofInt(wrappingRem(x, y));
    }
}
