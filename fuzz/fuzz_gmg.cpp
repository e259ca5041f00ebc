// fuzz_gmg.cpp: a raw image file (".gmg") read by Gossam.loadGossamImage,
// then, when it loads, the one-image operations of the Gossam table on it:
// bilinear, bilinearSolid, trimImage, modifyImage, mirrorImage, dither,
// printImage, saveGossamImage with a reload, and killImage.
//
// Input: eight bytes that choose the operations and their arguments, then
// the file's bytes. Sizes come from the file, so an image without pixels
// may have a side of up to 2^31 - 1.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "fuzz/fuzz_support.hpp"

namespace {

lua_State* L = nullptr;

// One argument of a call: a value already on the stack (its index), a
// number, a boolean or a text.
struct Arg {
    enum Kind { Stack, Number, Boolean, Text } kind;
    double number = 0;
    const char* text = nullptr;
};
Arg at(int index) { return {Arg::Stack, static_cast<double>(index)}; }
Arg num(double n) { return {Arg::Number, n}; }
Arg flag(bool b) { return {Arg::Boolean, b ? 1.0 : 0.0}; }
Arg text(const std::string& s) { return {Arg::Text, 0, s.c_str()}; }

// Calls Gossam.<name>(args...). True when it returned; its `results`
// results are then on the stack. A raised error is the function's own.
bool gossam(const char* name, std::initializer_list<Arg> args, int results = 0) {
    lua_getglobal(L, "Gossam");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    for (const Arg& a : args) {
        switch (a.kind) {
            case Arg::Stack: lua_pushvalue(L, static_cast<int>(a.number)); break;
            case Arg::Number: lua_pushnumber(L, a.number); break;
            case Arg::Boolean: lua_pushboolean(L, a.number != 0); break;
            case Arg::Text: lua_pushstring(L, a.text); break;
        }
    }
    if (lua_pcall(L, static_cast<int>(args.size()), results, 0) == LUA_OK) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvel_fuzz::silence_stdout();
    L = corvel_fuzz::new_engine_state();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvel_fuzz::InputReader in(data, size);
    uint8_t p[8];
    for (uint8_t& b : p) b = in.byte();
    const std::string file = corvel_fuzz::write_scratch("input.gmg", in.rest());

    lua_settop(L, 0);
    if (!gossam("loadGossamImage", {text(file)}, 1) || lua_touserdata(L, -1) == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    const Arg img = at(lua_gettop(L));
    gossam("setThreading", {num(p[7] % 9)});
    if (p[0] != 0) gossam("bilinear", {img, num(1.0 + p[0] / 16.0)});
    if (p[1] & 1) {
        gossam("setAccuracy", {num(p[1] >> 5)});
        gossam("bilinearSolid", {img});
    }
    if (p[1] & 2) gossam("trimImage", {img, num(p[2] % 64), num(p[2] / 64 + 1)});
    if (p[3] != 0) gossam("modifyImage", {img, num(p[3] % 10), num(255.0 * (p[3] & 1)), num(70), num(255)});
    if (p[1] & 4) gossam("mirrorImage", {img, flag(p[1] & 8)});
    if (p[4] != 0 || (p[1] & 16)) gossam("dither", {img, num(p[4] - 8.0), flag(p[1] & 16)});
    if (p[5] != 0) gossam("printImage", {img, num(p[5] % 90), num(p[6] % 30)});
    if (p[6] & 1) {
        const std::string saved = corvel_fuzz::scratch_dir() + "/saved.gmg";
        gossam("saveGossamImage", {img, text(saved)});
        if (gossam("loadGossamImage", {text(saved)}, 1)) gossam("killImage", {at(lua_gettop(L))});
    }
    gossam("killImage", {img});
    lua_settop(L, 0);
    return 0;
}
