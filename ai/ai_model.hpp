// ai_model.hpp: the character n-gram text model and the plain operations on
// it: training, generation, the model file and the Lua table form.
//
// A character is one byte; texts are never decoded. Sizes and positions are
// 64-bit throughout, so texts and files of 2 GiB and more are handled whole.
// The operations keep no shared state: each thread draws random numbers from
// its own generator, so several threads may train or generate at once as
// long as no two of them change the same model.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "ai/ai_ordered_map.hpp"

namespace kx_ai {

// Successor to how often it followed the context.
using AISuccessors = AIOrderedMap<int64_t>;

// Context to its successors. A trained model has contexts of exactly `order`
// characters and one-character successors with counts of at least 1; a model
// read from a file or a table may hold any lengths and any counts.
struct AIModel {
    AIOrderedMap<AISuccessors> contexts;
};

// This thread's Mersenne Twister, seeded from the operating system's random
// source at its first use in the thread and never reseeded.
std::mt19937& ai_rng();

// Counts every (order)-character context of text, read cyclically so that
// the last characters are followed by the first, with its next character.
// A negative order counts as 0: a plain character frequency table.
AIModel ai_train_model(std::string_view text, int32_t order);

// Generates from model: starts at the last `order` characters of the start
// text, or at a context drawn uniformly when there is no start text or it is
// too short, then appends up to `length` successors, each drawn in
// proportion to its count. Stops early at a context without successors, and
// at a successor equal to the separator when has_separator is set (the
// separator is not appended). Throws std::out_of_range for a start text with
// a negative order.
std::string ai_generate_text_impl(bool has_start, std::string_view start, const AIModel& model,
                                  int32_t length, bool has_separator, std::string_view separator,
                                  int32_t order);

// The model file: one line a context, "context|succ:count,succ:count",
// lines joined by line feeds, no line feed after the last.
std::string ai_model_file_text(const AIModel& model);
// Replaces model by what the file text holds; malformed lines and entries
// are skipped. Throws std::out_of_range for a count beyond 64 bits, keeping
// the entries read before it.
void ai_model_from_file_text(AIModel& model, std::string_view text);

// Writes the model file; false when it could not be opened or written
// completely (an error found only when the file is flushed or closed
// counts as a failed write).
bool ai_save_model_to_path(const AIModel& model, const std::string& path);
// Reads a model file into model. False, with model untouched, when the file
// cannot be opened or read (a folder, for instance); true otherwise.
bool ai_load_model_from_path(AIModel& model, const std::string& path);

// Reads a whole training text: a regular file up to the size it had when
// opened, or a pipe to its end. False when it cannot be opened or read or
// is of another kind (a device, a folder); a path holding a NUL byte names
// no file and cannot be opened.
bool ai_read_file(const std::string& path, std::string& text);

// Replaces model by the table form at index: { context = { successor =
// count, ... }, ... }. String keys with table values, then string keys with
// numeric values are taken (counts by Lua's exact integer conversion, 0 for
// a fractional value); everything else is ignored.
void ai_model_from_legacy_table(lua_State* L, int index, AIModel& model);

}  // namespace kx_ai
