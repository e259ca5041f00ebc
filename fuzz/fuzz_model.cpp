// fuzz_model.cpp: the text generator's two outside model forms: the model
// file text (read, written again, read back) and the Lua table form, each
// followed by generation from the model.
//
// Input: one byte of choices (bit 0: the table form; bits 1 to 4: the order,
// -2 to 13; bit 5: a start text; bit 6: a separator), then the model: the
// file's text, or the table form as contexts ended by 0xFF, each a context
// and its successors parted by 0xFE, the successors ended by 0xFD, each a
// successor and its count parted by 0xFC (a count that begins with 0xFB is
// pushed as the number it reads as, or 2.5, instead of a text). The start
// text and the separator are the first bytes of the model part.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ai/ai_model.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

lua_State* L = nullptr;

void push_text(std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }

// Builds the table form on the Lua stack.
void push_table_form(std::string_view bytes) {
    lua_newtable(L);
    corvel_fuzz::InputReader contexts(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    while (!contexts.empty()) {
        std::string_view entry = contexts.until(0xFF);
        size_t cut = entry.find('\xFE');
        push_text(entry.substr(0, cut));
        if (cut == std::string_view::npos) {
            lua_pushboolean(L, 1);  // a context whose value is no table
        } else {
            lua_newtable(L);
            std::string_view rest = entry.substr(cut + 1);
            corvel_fuzz::InputReader successors(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
            while (!successors.empty()) {
                std::string_view pair = successors.until(0xFD);
                size_t colon = pair.find('\xFC');
                push_text(pair.substr(0, colon));
                std::string_view count = colon == std::string_view::npos ? "" : pair.substr(colon + 1);
                if (!count.empty() && count[0] == '\xFB') {
                    std::string text(count.substr(1));
                    if (lua_stringtonumber(L, text.c_str()) == 0) lua_pushnumber(L, 2.5);  // not exact: 0
                } else {
                    push_text(count);
                }
                lua_rawset(L, -3);
            }
        }
        lua_rawset(L, -3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    L = luaL_newstate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvel_fuzz::InputReader in(data, size);
    const uint8_t choices = in.byte();
    const std::string_view bytes = in.rest();
    const int32_t order = ((choices >> 1) & 15) - 2;
    kx_ai::AIModel model;
    try {
        if (choices & 1) {
            push_table_form(bytes);
            kx_ai::ai_model_from_legacy_table(L, -1, model);
            lua_settop(L, 0);
        } else {
            kx_ai::ai_model_from_file_text(model, bytes);
            kx_ai::AIModel again;
            kx_ai::ai_model_from_file_text(again, kx_ai::ai_model_file_text(model));
        }
    } catch (const std::out_of_range&) {
        // A count beyond 64 bits: the reader's own error.
    }
    const std::string_view start = bytes.substr(0, std::min<size_t>(bytes.size(), 8));
    const std::string_view separator = bytes.substr(0, std::min<size_t>(bytes.size(), 1));
    try {
        kx_ai::ai_generate_text_impl(choices & 32, start, model, 200, choices & 64, separator, order);
    } catch (const std::out_of_range&) {
        // A start text with a negative order.
    }
    return 0;
}
