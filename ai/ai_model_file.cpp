// ai_model_file.cpp: the model file, its writer and its reader, and reading
// a whole file.
//
// The file is plain text with no header and no escaping:
//   context|successor:count,successor:count
// one line a context, lines joined by single line feeds (none after the
// last), counts in decimal with "-" before a negative one. The reader skips
// what it cannot use: lines without a "|" or with nothing on either side of
// it, empty pieces between commas, entries with nothing on either side of
// their ":" or whose count is not all ASCII digits. A later count for the
// same pair replaces an earlier one. Contexts holding "|" or line feeds and
// successors holding ",", ":" or line feeds do not read back as written.
// Writing replaces the file only once the whole text is written, so a full
// disk never destroys the previous model. A model is read only from a
// regular file, no further than its size; a training text also from a
// pipe, to its end; neither from a device, which may never end.
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include <sys/stat.h>

#include "ai/ai_model.hpp"
#include "lua_common/regular_file.hpp"
#include "lua_common/replace_file.hpp"

namespace kx_ai {
namespace {

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void read_entry(AISuccessors*& successors, AIModel& model, std::string_view context, std::string_view piece) {
    const size_t colon = piece.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == piece.size()) return;
    const std::string_view digits = piece.substr(colon + 1);
    if (!all_digits(digits)) return;
    int64_t count = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (error == std::errc::result_out_of_range || end != digits.data() + digits.size()) {
        throw std::out_of_range("count too large in model file: " + std::string(digits));
    }
    if (successors == nullptr) successors = &model.contexts[context];
    (*successors)[piece.substr(0, colon)] = count;
}

void read_line(AIModel& model, std::string_view line) {
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == line.size()) return;
    const std::string_view context = line.substr(0, bar);
    std::string_view rest = line.substr(bar + 1);
    // The context joins the model with its first usable entry.
    AISuccessors* successors = nullptr;
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) read_entry(successors, model, context, piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

std::string ai_model_file_text(const AIModel& model) {
    std::string text;
    char digits[24];
    bool first_line = true;
    for (const auto& [context, successors] : model.contexts) {
        if (!first_line) text += '\n';
        first_line = false;
        text += context;
        text += '|';
        bool first_entry = true;
        for (const auto& [successor, count] : successors) {
            if (!first_entry) text += ',';
            first_entry = false;
            text += successor;
            text += ':';
            const auto result = std::to_chars(digits, digits + sizeof digits, count);
            text.append(digits, result.ptr);
        }
    }
    return text;
}

void ai_model_from_file_text(AIModel& model, std::string_view text) {
    model.contexts.clear();
    for (;;) {
        const size_t feed = text.find('\n');
        read_line(model, text.substr(0, feed));
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
}

bool ai_read_file(const std::string& path, std::string& text) {
    struct stat status {};
    if (path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0) return false;
    if (!S_ISFIFO(status.st_mode)) return corvel::read_regular_file(path, text);
    // A pipe is read to its end: the job waits for its writer on its worker.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string content;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return false;
    text.swap(content);
    return true;
}

bool ai_save_model_to_path(const AIModel& model, const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    const std::string text = ai_model_file_text(model);
    return corvel::replace_file(
        path, [&](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); });
}

bool ai_load_model_from_path(AIModel& model, const std::string& path) {
    std::string text;
    if (!corvel::read_regular_file(path, text)) return false;
    ai_model_from_file_text(model, text);
    return true;
}

}  // namespace kx_ai
