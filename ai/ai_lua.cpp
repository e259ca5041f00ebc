// ai_lua.cpp: the AI table. Thin bindings: each reads its arguments, calls
// the plain functions of the text model, requests and jobs, and pushes the
// results. They run on the script thread only.
#include <chrono>
#include <string>

#include "ai/ai_api.hpp"
#include "ai/ai_jobs.hpp"
#include "ai/ai_lua_support.hpp"
#include "lua_common/lua_numbers.hpp"

namespace kx_ai {
namespace {

// A number argument is accepted too: luaL_checklstring turns it into its text in the stack slot
// itself. The copy is made by length, so NUL bytes stay in the string.
std::string checked_string(lua_State* L, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    return std::string(text, length);
}

// A path argument of a request: a string or a number gives the path, any
// other value the empty path.
std::string optional_path(lua_State* L, int arg) {
    if (!lua_isstring(L, arg)) return std::string();
    size_t length = 0;
    const char* text = lua_tolstring(L, arg, &length);
    return std::string(text, length);
}

// An explicit nil counts as absent, so a script can pass over one argument and still give those
// after it.
int32_t optional_int32(lua_State* L, int arg, int32_t absent) {
    return lua_isnoneornil(L, arg) ? absent : corvel::check_int32(L, arg);
}

// The ten request arguments: start text, training file, retraining,
// skip training, model, save model, model file, length, separator, order.
// The model is read last.
AIRequest read_request(lua_State* L) {
    AIRequest request;
    if (!lua_isnoneornil(L, 1)) {
        // The flag keeps an empty start text apart from no start text at all.
        request.hasInput = true;
        request.inputText = checked_string(L, 1);
    }
    request.filePath = optional_path(L, 2);
    request.retraining = lua_toboolean(L, 3) != 0;
    request.skipTraining = lua_toboolean(L, 4) != 0;
    request.saveModel = lua_toboolean(L, 6) != 0;
    request.modelPath = optional_path(L, 7);
    request.length = optional_int32(L, 8, 100);
    if (!lua_isnoneornil(L, 9)) request.separator = checked_string(L, 9);
    request.order = optional_int32(L, 10, 3);
    // With the model left until last, a wrong separator or start text raises its error before a
    // large table is converted or a model copied.
    if (!lua_isnoneornil(L, 5)) {
        request.hasModel = true;
        AIModel temporary;
        const AIModel& model = model_argument(L, 5, temporary);
        // model_argument returns temporary itself for a table, so the addresses tell the two cases
        // apart: a converted table belongs to this call and can be moved.
        if (&model == &temporary) {
            request.model = std::move(temporary);
        } else {
            // The userdata still owns this model and the script may go on using it, or the
            // collector release it, while a background job runs. The request therefore takes its
            // own copy.
            request.model = model;
        }
    }
    return request;
}

// The request runs on the calling thread, so the script waits for it. Success returns the text and
// the model; failure raises a Lua error.
int ai_generate(lua_State* L) {
    return ai_guard(L, [L] {
        std::string failure;
        {
            // This block ends the life of the result, model included, before raise_message leaves
            // the function; just the error text is carried out of it.
            AIJobResult result = ai_execute_request(read_request(L));
            if (result.success) {
                lua_pushlstring(L, result.text.data(), result.text.size());
                push_model(L, std::move(result.model));
                return 2;
            }
            failure = std::move(result.error);
        }
        raise_message(L, failure);
    });
}

// All Lua values are copied into the request here, on the script thread, so the job needs no Lua
// state. The returned id is what checkJob takes.
int ai_generateAsync(lua_State* L) {
    return ai_guard(L, [L] {
        AIRequest request = read_request(L);
        const int64_t id = ai_next_job_id();
        // The job table is made first so that it outlives the pool at exit.
        auto& jobs = ai_jobs();
        AIThreadPool& pool = ai_thread_pool();
        std::future<AIJobResult> future =
            pool.submit([job = std::move(request)] { return ai_execute_request(job); });
        {
            // Adding the entry after the job was submitted loses nothing: the result waits in the
            // future, and the script learns the id only once this function returns.
            std::lock_guard<std::mutex> lock(ai_jobs_mutex());
            jobs.emplace(id, std::move(future));
        }
        lua_pushinteger(L, id);
        return 1;
    });
}

// checkJob's five results: done, ok, text, model, error.
int push_unfinished(lua_State* L) {
    // The nil in second place sets a running job apart from a failed one, which has false there.
    lua_pushboolean(L, false);
    for (int i = 0; i < 4; ++i) lua_pushnil(L);
    return 5;
}

// Done is true here even for an unknown id, so a script that polls until done also stops on a
// failure.
int push_failed(lua_State* L, const std::string& message) {
    lua_pushboolean(L, true);
    lua_pushboolean(L, false);
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushlstring(L, message.data(), message.size());
    return 5;
}

// The model is moved into the new userdata, so result.model must not be used afterwards.
int push_succeeded(lua_State* L, AIJobResult& result) {
    lua_pushboolean(L, true);
    lua_pushboolean(L, true);
    lua_pushlstring(L, result.text.data(), result.text.size());
    push_model(L, std::move(result.model));
    lua_pushnil(L);
    return 5;
}

// A finished result is handed out once. For job 1, a poll gives false and four nils while it runs,
// then true, true, text, model, nil; the next poll gives true, false, nil, nil, "Unknown job id".
int ai_checkJob(lua_State* L) {
    return ai_guard(L, [L] {
        const lua_Integer id = luaL_checkinteger(L, 1);
        enum class State { Unknown, Running, Finished } state = State::Unknown;
        std::future<AIJobResult> finished;
        {
            std::lock_guard<std::mutex> lock(ai_jobs_mutex());
            auto& jobs = ai_jobs();
            auto it = jobs.find(id);
            if (it != jobs.end()) {
                // A wait of zero seconds just polls, so neither the script nor the lock is held up
                // by a running job.
                if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    state = State::Finished;
                    // The future must be moved out before erase destroys the entry that holds it.
                    finished = std::move(it->second);
                    jobs.erase(it);
                } else {
                    state = State::Running;
                }
            }
        }
        if (state == State::Unknown) return push_failed(L, "Unknown job id");
        if (state == State::Running) return push_unfinished(L);
        // The result is taken with the job table's lock released.
        AIJobResult result;
        std::string taking_failed;
        try {
            // get rethrows an exception the job ended with; catching it here makes it the fifth
            // result instead of a Lua error.
            result = finished.get();
        } catch (const std::exception& e) {
            taking_failed = e.what();
        }
        if (!taking_failed.empty()) return push_failed(L, taking_failed);
        if (!result.success) return push_failed(L, result.error);
        return push_succeeded(L, result);
    });
}

// No training takes place here. With start "ab", the table {ab={a=1}, ba={b=1}}, length 3, no
// separator and order 2, the context goes "ab", "ba", "ab" and the result is "ababa".
int ai_generateText(lua_State* L) {
    return ai_guard(L, [L] {
        const bool has_start = !lua_isnoneornil(L, 1);
        const std::string start = has_start ? checked_string(L, 1) : std::string();
        // Declared at this level because model may refer to it until the text is generated.
        AIModel temporary;
        const AIModel& model = model_argument(L, 2, temporary);
        const int32_t length = corvel::check_int32(L, 3);
        const bool has_separator = !lua_isnoneornil(L, 4);
        const std::string separator = has_separator ? checked_string(L, 4) : std::string();
        const int32_t order = corvel::check_int32(L, 5);
        const std::string text =
            ai_generate_text_impl(has_start, start, model, length, has_separator, separator, order);
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

int ai_saveModel(lua_State* L) {
    return ai_guard(L, [L] {
        AIModel temporary;
        const AIModel& model = model_argument(L, 1, temporary);
        const std::string path = checked_string(L, 2);
        // A false result raises this message whatever its cause, a path with a NUL byte included.
        if (!ai_save_model_to_path(model, path)) raise_message(L, "Cannot open file for writing: " + path);
        return 0;
    });
}

// A file without a usable line gives an empty model, not an error. A count beyond 64 bits throws,
// which ai_guard raises as a Lua error, and no model is pushed.
int ai_loadModel(lua_State* L) {
    return ai_guard(L, [L] {
        const std::string path = checked_string(L, 1);
        AIModel model;
        if (!ai_load_model_from_path(model, path)) raise_message(L, "Cannot open file: " + path);
        push_model(L, std::move(model));
        return 1;
    });
}

// __index of a defaultdict table: a missing key gets the factory's result
// for it, stored without metamethods. A nil result is not stored.
int ai_defaultdict_index(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    // Fixes the stack at table and key, so the indices below hold for any number of arguments.
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    // Lua calls __index for absent keys, but a direct call may name a present one, whose value is
    // then returned without running the factory.
    if (lua_rawget(L, 1) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_call(L, 1, 1);
    // Key and a copy of the result are pushed for lua_rawset, which pops both and leaves the
    // original result on top to be returned.
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return 1;
}

// Each call builds its own metatable, with the factory as the closure's upvalue, so tables do not
// share factories. With a factory returning 0, d.x = d.x + 1 first stores 0, then 1.
int ai_defaultdict(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, 1);
    lua_pushcclosure(L, ai_defaultdict_index, 1);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    return 1;
}

// A new binding needs a row here, ahead of the null row that ends the list.
const luaL_Reg ai_functions[] = {
    {"defaultdict", ai_defaultdict}, {"generate", ai_generate},         {"generateAsync", ai_generateAsync},
    {"checkJob", ai_checkJob},       {"generateText", ai_generateText}, {"saveModel", ai_saveModel},
    {"loadModel", ai_loadModel},     {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* get_ai_functions() { return ai_functions; }

}  // namespace kx_ai
