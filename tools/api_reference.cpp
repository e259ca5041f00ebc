// api_reference.cpp: writes and checks the lists of docs/api.md that the
// engine holds as data: the entries of the six tables with their native
// functions, and the global constants with their initial values.
//
//   api_reference --check  docs/api.md   exit status 1 when a list differs
//   api_reference --update docs/api.md   rewrites the lists in place
//
// The lists come from the registration itself, not from its source text:
// the tool registers the API into a Lua state whose global table records
// every assignment in order (the tables and the constants, with the values
// they are set to), takes each table's entry order from the registration
// arrays, and names each bound function by its symbol in this program's own
// ELF symbol table. In docs/api.md each list stands between the lines
//   <!-- api_reference: BEGIN <what> -->   and   <!-- api_reference: END -->
// where <what> is "table Metal" (and so on) or "constants <family>"; the
// text between them is the tool's and everything else is written by hand.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "host/lua_api.hpp"
#include "platform/input_state.hpp"

namespace {

// The families of constants: their titles and their first globals, in the
// order of registration. A family runs up to the next one's first global.
const struct {
    const char* title;
    const char* first;
} kFamilies[] = {
    {"Platform flags", "METAL_ENABLED"},
    {"Lua version", "LUA_VERSION_MAJOR"},
    {"Game script", "CORVEL_SCRIPT"},
    {"Corvel.setVar type codes", "CORVEL_INT"},
    {"Screen", "CORVEL_SCREEN_Y"},
    {"Debug switches", "debugger"},
    {"Machine profile", "CORVEL_PROCESSOR_NAME"},
    {"Engine version", "CORVEL_ENGINE_VERSION"},
    {"Frame time", "CORVEL_FRAMERATE"},
    {"Player", "CORVEL_FEMALE"},
    {"Audio", "CORVEL_AUDIO_OFFSET"},
    {"Keys", "CORVEL_KEY_RETURN"},
    {"Touch Bar", "CORVEL_TOUCHBAR_1"},
    {"Mouse button codes", "CORVEL_MOUSE_NIL"},
    {"Mouse buttons held", "CORVEL_MOUSE_1"},
    {"Mouse position", "CORVEL_MOUSE_X"},
    {"Scratch values", "CORVEL_TMP0"},
    {"Render scratch", "CORVEL_RENDER_TMP"},
    {"Render codes", "CORVEL_RENDER_1"},
    {"Weather", "CORVEL_WEATHER_LAYER"},
    {"Colour modes", "CORVEL_GREYSCALE"},
    {"Inactive characters", "CORVEL_INACTIVE_1"},
    {"Render layers", "CORVEL_LAYER_FRAMEBUFFER"},
    {"Render items and interface elements", "CORVEL_SKIP"},
    {"Menus and game modes", "CORVEL_MENU_MAIN"},
    {"Misspelt booleans", "fasle"},
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "api_reference: " << message << "\n";
    std::exit(2);
}

// ---- Names of native functions, from this program's ELF symbol table ----

// The function symbols of this program by their address in the file.
class SymbolTable {
  public:
    SymbolTable() {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        image_ = bytes.str();
        if (image_.size() < sizeof(Elf64_Ehdr) || std::memcmp(image_.data(), ELFMAG, SELFMAG) != 0 ||
            image_[EI_CLASS] != ELFCLASS64)
            fail("this program is not a 64-bit ELF file");
        const auto header = at<Elf64_Ehdr>(0);
        position_independent_ = header.e_type == ET_DYN;
        auto section_at = [&](size_t index) { return at<Elf64_Shdr>(header.e_shoff + index * header.e_shentsize); };
        for (size_t i = 0; i < header.e_shnum; ++i) {
            const auto section = section_at(i);
            if (section.sh_type != SHT_SYMTAB) continue;
            const auto strings = section_at(section.sh_link);
            for (size_t k = 0; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
                const auto symbol = at<Elf64_Sym>(section.sh_offset + k * sizeof(Elf64_Sym));
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0) continue;
                if (strings.sh_offset + symbol.st_name >= image_.size()) fail("a symbol's name lies outside this program");
                names_.emplace(symbol.st_value, image_.c_str() + strings.sh_offset + symbol.st_name);
            }
        }
        if (names_.empty()) fail("this program has no symbol table (was it stripped?)");
    }

    // The function's name as its source writes it: namespaces kept, the
    // anonymous namespace and the parameter list left out.
    std::string name_of(lua_CFunction function) const {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(function), &info) == 0) fail("a bound function is not in this program");
        uintptr_t address = reinterpret_cast<uintptr_t>(function);
        if (position_independent_) address -= reinterpret_cast<uintptr_t>(info.dli_fbase);
        auto found = names_.equal_range(address);
        if (found.first == found.second) fail("no symbol for a bound function");
        std::string best;
        for (auto it = found.first; it != found.second; ++it) {
            std::string name = demangle(it->second);
            if (best.empty() || name.size() < best.size()) best = name;  // prefer the plain alias
        }
        return best;
    }

  private:
    // A header of the file, copied out (the file's bytes need not be
    // aligned for it).
    template <class T>
    T at(size_t offset) const {
        if (offset + sizeof(T) > image_.size()) fail("this program's ELF headers are cut short");
        T value;
        std::memcpy(&value, image_.data() + offset, sizeof(T));
        return value;
    }

    static std::string demangle(const char* symbol) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(symbol, nullptr, nullptr, &status), std::free);
        std::string name = status == 0 ? text.get() : symbol;
        for (const std::string anonymous = "(anonymous namespace)::";;) {
            size_t at = name.find(anonymous);
            if (at == std::string::npos) break;
            name.erase(at, anonymous.size());
        }
        return name.substr(0, name.find('('));
    }

    std::string image_;
    bool position_independent_ = false;
    std::multimap<uintptr_t, const char*> names_;
};

// ---- What the registration sets ----

struct Global {
    std::string name;
    std::string value;  // as the reference writes it; empty for a table
};

// Records every new global in order, then stores it.
int record_global(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawseti(L, lua_upvalueindex(1), static_cast<lua_Integer>(lua_rawlen(L, lua_upvalueindex(1))) + 1);
    lua_rawset(L, 1);
    return 0;
}

std::string value_text(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "`true`" : "`false`";
        case LUA_TNUMBER: return "`" + std::string(lua_tostring(L, index)) + "`";
        case LUA_TSTRING: return "`\"" + std::string(lua_tostring(L, index)) + "\"`";
        case LUA_TTABLE: return "";
        default: fail(std::string("a global of type ") + luaL_typename(L, index));
    }
}

struct Registration {
    std::vector<std::string> tables;     // in the order they were set
    std::vector<Global> constants;       // in the order they were set
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> entries;  // Lua name, native
};

Registration read_registration() {
    lua_State* L = luaL_newstate();
    if (L == nullptr) fail("cannot create a Lua state");
    luaL_openlibs(L);
    lua_newtable(L);  // the names, in order
    int order = lua_gettop(L);
    lua_pushglobaltable(L);
    lua_newtable(L);
    lua_pushvalue(L, order);
    lua_pushcclosure(L, record_global, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    register_functions(L);

    SymbolTable symbols;
    Registration r;
    for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L, order)); ++i) {
        lua_rawgeti(L, order, i);
        std::string name = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_getglobal(L, name.c_str());
        std::string value = value_text(L, -1);
        if (!value.empty()) {
            r.constants.push_back({name, value});
            lua_pop(L, 1);
            continue;
        }
        const luaL_Reg* entries = registered_entries(name.c_str());
        if (entries == nullptr) fail("the registered table " + name + " has no entry list");
        r.tables.push_back(name);
        for (; entries->name != nullptr; ++entries) {
            lua_getfield(L, -1, entries->name);
            lua_CFunction bound = lua_tocfunction(L, -1);
            if (bound == nullptr) fail(name + "." + entries->name + " is not a native function");
            r.entries[name].emplace_back(entries->name, symbols.name_of(bound));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    return r;
}

// ---- The lists ----

// The anchor GitHub gives the heading "### Table.name".
std::string anchor(const std::string& qualified) {
    std::string out;
    for (char c : qualified)
        if (c != '.') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string table_list(const Registration& r, const std::string& table) {
    std::ostringstream out;
    out << "| # | Lua name | native function |\n|---:|---|---|\n";
    int n = 0;
    for (const auto& [lua_name, native] : r.entries.at(table)) {
        std::string qualified = table + "." + lua_name;
        out << "| " << ++n << " | [`" << qualified << "`](#" << anchor(qualified) << ") | `" << native << "` |\n";
    }
    return out.str();
}

const KeyRow* key_row(const std::string& global) {
    for (const KeyRow& key : kKeyTable)
        if (global == key.global) return &key;
    return nullptr;
}

std::string keysym_text(uint32_t keysym) {
    char text[16];
    std::snprintf(text, sizeof text, "`0x%04x`", static_cast<unsigned>(keysym));
    return text;
}

// The constants of each family, by title.
std::map<std::string, std::string> constant_lists(const Registration& r) {
    std::map<std::string, std::string> lists;
    size_t next = 0;
    for (size_t f = 0; f < std::size(kFamilies); ++f) {
        if (next >= r.constants.size() || r.constants[next].name != kFamilies[f].first)
            fail(std::string("the constants of the family \"") + kFamilies[f].title + "\" no longer begin with " +
                 kFamilies[f].first + ": update the family list of tools/api_reference.cpp");
        const char* end = f + 1 < std::size(kFamilies) ? kFamilies[f + 1].first : nullptr;
        bool keys = std::string(kFamilies[f].first) == kKeyTable[0].global;
        std::ostringstream out;
        if (keys)
            out << "| global | key | initial value | Linux keysym | macOS key code |\n|---|---|---|---|---:|\n";
        else
            out << "| global | initial value |\n|---|---|\n";
        do {
            const Global& g = r.constants[next];
            if (keys) {
                const KeyRow* key = key_row(g.name);
                if (key == nullptr) fail(g.name + " is not in the key table");
                out << "| `" << g.name << "` | " << key->name << " | " << g.value << " | " << keysym_text(key->x11Keysym)
                    << " | " << static_cast<int>(key->macKeyCode) << " |\n";
            } else {
                out << "| `" << g.name << "` | " << g.value << " |\n";
            }
            ++next;
        } while (next < r.constants.size() && (end == nullptr || r.constants[next].name != end));
        lists[std::string("constants ") + kFamilies[f].title] = out.str();
    }
    lists["constants count"] = std::to_string(r.constants.size()) + " constants in " +
                               std::to_string(std::size(kFamilies)) + " families.\n";
    return lists;
}

std::map<std::string, std::string> all_lists() {
    Registration r = read_registration();
    std::map<std::string, std::string> lists = constant_lists(r);
    for (const std::string& table : r.tables) lists["table " + table] = table_list(r, table);
    return lists;
}

// ---- The document ----

const std::string kBegin = "<!-- api_reference: BEGIN ";
const std::string kEnd = "<!-- api_reference: END -->";

int run(const std::string& mode, const std::string& document) {
    std::ifstream in(document, std::ios::binary);
    if (!in) fail("cannot read " + document);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::map<std::string, std::string> lists = all_lists();
    std::set<std::string> seen;
    std::ostringstream out;
    int differences = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        out << lines[i] << "\n";
        if (lines[i].rfind(kBegin, 0) != 0) continue;
        std::string what = lines[i].substr(kBegin.size());
        if (what.size() < 4 || what.compare(what.size() - 4, 4, " -->") != 0) fail("bad marker: " + lines[i]);
        what.erase(what.size() - 4);
        auto list = lists.find(what);
        if (list == lists.end()) fail("no list is called \"" + what + "\" (line " + std::to_string(i + 1) + ")");
        if (!seen.insert(what).second) fail("the list \"" + what + "\" stands twice");
        std::string current;
        size_t j = i + 1;
        for (; j < lines.size() && lines[j] != kEnd; ++j) current += lines[j] + "\n";
        if (j == lines.size()) fail("the list \"" + what + "\" has no end marker");
        if (current != list->second) {
            ++differences;
            if (mode == "--check")
                std::cerr << document << ":" << i + 1 << ": the list \"" << what << "\" differs from the code; it is now:\n"
                          << list->second;
        }
        out << list->second << kEnd << "\n";
        i = j;
    }
    for (const auto& [what, text] : lists)
        if (seen.count(what) == 0) {
            ++differences;
            std::cerr << document << ": the list \"" << what << "\" is missing; add the lines\n"
                      << kBegin << what << " -->\n" << kEnd << "\n";
        }
    if (mode == "--update") {
        if (differences != 0 && seen.size() != lists.size()) return 1;
        std::ofstream write(document, std::ios::binary | std::ios::trunc);
        write << out.str();
        return write ? 0 : 1;
    }
    if (differences != 0)
        std::cerr << "Regenerate the lists with: cmake --build <build folder> --target update-api-reference\n";
    return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--update")) {
        std::cerr << "usage: api_reference --check|--update docs/api.md\n";
        return 2;
    }
    return run(argv[1], argv[2]);
}
