// entry_script_setup.cpp: what main puts into the script engine before the
// bootstrap runs: the variable testvar and the native script functions add,
// dFeet, dMetres and calcHeight.
#include "host/entry_script_setup.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "lua_common/lua_numbers.hpp"
#include "script/float_arithmetic.hpp"
#include "script/script_engine.hpp"

namespace {

using Args = std::vector<Variable>;

// An int or float as its value, a bool as 1 or 0; anything else is refused
// with a message naming the function and the argument.
double toNumericArgument(const Variable& v, const char* function, const char* argument) {
    switch (v.type()) {
        case VarType::INT: return v.intValue();
        case VarType::FLOAT: return v.floatValue();
        case VarType::BOOL: return v.boolValue() ? 1.0 : 0.0;
        default:
            throw std::runtime_error(std::string(function) + " expected numeric " + argument + " argument");
    }
}

// A NaN result made the one the script's own arithmetic makes of these
// arguments (the first NaN among them, else the negative quiet NaN), not
// the processor's choice, so every target prints the same.
double withChosenNaN(double result, double x, double y) {
    if (!std::isnan(result)) return result;
    return corvel_script::chosenNaN(static_cast<float>(x), static_cast<float>(y));
}

// The sum in single precision; an int when both arguments are ints (the
// float sum truncated, held to the int range).
Variable add(const Args& args) {
    if (args.size() != 2) throw std::runtime_error("add function requires 2 arguments");
    for (const Variable& a : args)
        if (a.type() != VarType::INT && a.type() != VarType::FLOAT)
            throw std::runtime_error("add function requires both arguments to be numbers");
    auto single = [](const Variable& v) {
        return v.type() == VarType::INT ? static_cast<float>(v.intValue()) : v.floatValue();
    };
    float sum = corvel_script::floatSum(single(args[0]), single(args[1]));
    if (args[0].type() == VarType::FLOAT || args[1].type() == VarType::FLOAT) return Variable::ofFloat(sum);
    return Variable::ofInt(corvel::saturate_int32(sum));
}

Variable dFeet(const Args& args) {
    if (args.size() != 2) throw std::runtime_error("dFeet(feet, inches) requires exactly 2 arguments");
    double feet = toNumericArgument(args[0], "dFeet", "feet");
    double inches = toNumericArgument(args[1], "dFeet", "inches");
    return Variable::ofFloat(corvel::to_single(withChosenNaN(feet + inches / 12.0, feet, inches)));
}

Variable dMetres(const Args& args) {
    if (args.size() != 2) throw std::runtime_error("dMetres(metres, centimetres) requires exactly 2 arguments");
    double metres = toNumericArgument(args[0], "dMetres", "metres");
    double centimetres = toNumericArgument(args[1], "dMetres", "centimetres");
    return Variable::ofFloat(
        corvel::to_single(withChosenNaN(metres * 3.280839895 + centimetres * 0.032808399, metres, centimetres)));
}

Variable calcHeight(const Args& args) {
    if (args.size() != 1) throw std::runtime_error("calcHeight(feet) requires exactly 1 argument");
    double feet = toNumericArgument(args[0], "calcHeight", "feet");
    return Variable::ofFloat(corvel::to_single(withChosenNaN((feet - 5.8825) * 184.95, feet, feet)));
}

}  // namespace

void prepare_entry_script() {
    engine.pushVariable("testvar", Variable::ofInt(5));
    engine.functions["add"] = add;
    engine.functions["dFeet"] = dFeet;
    engine.functions["dMetres"] = dMetres;
    engine.functions["calcHeight"] = calcHeight;
}
