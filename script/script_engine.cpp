// script_engine.cpp: the engine's construction, the defining of variables
// by name, and the run of one script text.
//
// The engine is constructed during static initialisation, before main, so
// nothing here may rely on another translation unit's globals.
#include "script/script_engine.hpp"

#include <new>
#include <stdexcept>
#include <unordered_set>

#if defined(__APPLE__)
#include <cstdio>
#endif

#include "script/builtins.hpp"
#include "script/compiler.hpp"
#include "script/stack_machine.hpp"

namespace {

// One 32-bit value from the operating system's random source.
uint32_t osRandomSeed() {
#if defined(__APPLE__)
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        uint32_t seed = 0;
        size_t got = std::fread(&seed, sizeof seed, 1, f);
        std::fclose(f);
        if (got == 1) return seed;
    }
#endif
    std::random_device device;
    return static_cast<uint32_t>(device());
}

}  // namespace

ScriptEngine::ScriptEngine() {
    rng.seed(osRandomSeed());
    startTime = std::chrono::steady_clock::now();
    corvel_script::registerBuiltins(*this);
    lineIndex = 0;
    lineText.clear();
    tokenText.clear();
    pushVariable("CORVEL_VERSION", Variable::ofFloat(0.2f));
    pushVariable("CORVEL_RELEASE", Variable(std::string("Early Alpha Plus")));
    pushVariable("CORVEL_NAME", Variable(std::string("CorvelScript")));
    pushVariable("CORVEL_AUTHOR", Variable(std::string("Maren Thistlewood")));
}

// Reference counting never frees a container that holds itself, directly or
// through others; at the engine's end every container its variables reach
// is emptied first, so that all of them are freed. Every one of them is held
// here while the others are emptied, so no release can recurse.
ScriptEngine::~ScriptEngine() {
    std::vector<Variable::ArrayRef> arrays;
    std::vector<Variable::TableRef> tables;
    std::unordered_set<const void*> seen;
    std::vector<const Variable*> work;
    for (const Variable& slot : slots) work.push_back(&slot);
    while (!work.empty()) {
        const Variable* v = work.back();
        work.pop_back();
        if (v->type() == VarType::ARRAY && v->arrayRef() && seen.insert(v->arrayRef().get()).second) {
            arrays.push_back(v->arrayRef());
            for (const Variable& element : *v->arrayRef()) work.push_back(&element);
        } else if (v->type() == VarType::TABLE && v->tableRef() && seen.insert(v->tableRef().get()).second) {
            tables.push_back(v->tableRef());
            for (const auto& entry : *v->tableRef()) work.push_back(&entry.second);
        }
    }
    for (auto& list : arrays) list->clear();
    for (auto& map : tables) map->clear();
}

void ScriptEngine::pushVariable(const std::string& name, const Variable& value) {
    auto found = slotByName.find(name);
    if (found != slotByName.end()) {
        uint64_t slot = found->second;
        if (slot >= slots.size() || slot >= defined.size())
            throw std::runtime_error("Internal slot error while setting variable: " + name);
        slots[slot] = value;
        defined[slot] = true;
        return;
    }
    // Everything that can fail comes before the first change.
    Variable copy = value;
    slots.reserve(slots.size() + 1);
    defined.reserve(defined.size() + 1);
    slotByName.emplace(name, slots.size());
    slots.push_back(std::move(copy));
    defined.push_back(true);
}

std::string scriptFailureMessage(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return "Not enough memory";
    return e.what();
}

// Lexes, compiles and runs on the stack machine. Only when the compiler
// declines the text (an indexed assignment) does the whole text run on the
// line interpreter instead, from its first line: nothing compiled has run by
// then, so no statement runs twice.
void ScriptEngine::runScript(const std::string& text) {
    std::vector<ParsedLine> lines = lexScript(*this, text);
    corvel_script::CompiledProgram program;
    bool compiled = true;
    try {
        program = corvel_script::compileScript(*this, lines);
    } catch (const corvel_script::UnsupportedCompilePath&) {
        compiled = false;
    }
    if (compiled) corvel_script::runProgram(*this, program, lines);
    else runLineInterpreter(lines);
}
