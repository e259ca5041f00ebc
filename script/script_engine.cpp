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
#include "script/lexer.hpp"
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

namespace {

// One reference to every container reachable from the slots that more than
// one reference holds. Only these can close a cycle the slots reach: the
// first container of a cycle that a walk from a slot meets is held from
// inside the cycle and from outside it. The walk is depth-first, one frame
// per container being walked, so its memory grows with the nesting depth
// and the number of shared containers, not with the number of elements. On
// running out of memory it stops, and `shared` keeps what it had found.
void collectSharedContainers(const std::vector<Variable>& slots, std::vector<Variable>& shared) {
    struct Frame {
        const Variable::Array* list = nullptr;
        size_t index = 0;
        Variable::Table::const_iterator entry, end;
        const Variable* next() {
            if (list) return index < list->size() ? &(*list)[index++] : nullptr;
            return entry != end ? &(entry++)->second : nullptr;
        }
    };
    std::vector<Frame> frames;
    std::unordered_set<const void*> seen;
    auto enter = [&](const Variable& v) {
        if (!v.holdsContainer()) return;
        bool isArray = v.type() == VarType::ARRAY;
        const void* box = isArray ? static_cast<const void*>(v.arrayRef().get()) : v.tableRef().get();
        size_t references = isArray ? v.arrayRef().use_count() : v.tableRef().use_count();
        if (!box) return;
        // A container held once is reached once, from its one holder; one
        // held more often may be reached again, and counts the reference
        // taken here from then on.
        if (references > 1) {
            if (!seen.insert(box).second) return;
            shared.push_back(v);
        }
        Frame frame;
        if (isArray) {
            frame.list = v.arrayRef().get();
        } else {
            frame.entry = v.tableRef()->begin();
            frame.end = v.tableRef()->end();
        }
        frames.push_back(frame);
    };
    try {
        for (const Variable& slot : slots) {
            enter(slot);
            while (!frames.empty()) {
                if (const Variable* element = frames.back().next())
                    enter(*element);
                else
                    frames.pop_back();
            }
        }
    } catch (...) {
        // Out of memory: the cycles not found stay, and the process ends anyway.
    }
}

}  // namespace

// Reference counting never frees a container that holds itself, directly or
// through others; at the engine's end the shared containers its variables
// reach are emptied first, which opens every such cycle, so that all of them
// are freed. This runs at process exit, when a script may have filled the
// memory: nothing here may fail, and releasing values allocates nothing.
ScriptEngine::~ScriptEngine() {
    std::vector<Variable> shared;
    collectSharedContainers(slots, shared);
    for (Variable& container : shared) {
        if (container.type() == VarType::ARRAY)
            container.arrayRef()->clear();
        else
            container.tableRef()->clear();
    }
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
