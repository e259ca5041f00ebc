// ai_generate.cpp: the per-thread random generator and text generation.
#include <stdexcept>

#include "ai/ai_model.hpp"

namespace kx_ai {

std::mt19937& ai_rng() {
    thread_local std::mt19937 rng(static_cast<std::mt19937::result_type>(std::random_device{}()));
    return rng;
}

namespace {

// Uniform in [0, 1) with 53 random bits, from two 32-bit draws.
double unit_draw(std::mt19937& rng) {
    const uint64_t high = rng() >> 5;  // 27 bits
    const uint64_t low = rng() >> 6;   // 26 bits
    return static_cast<double>((high << 26) | low) / 9007199254740992.0;  // 2^53
}

// One successor of successors (not empty), drawn in proportion to the
// counts; nullptr when the counts add up to 0 or less. Sum and walk go in
// the map's one order.
const std::string* draw_successor(const AISuccessors& successors, std::mt19937& rng) {
    double sum = 0.0;
    for (const auto& entry : successors) sum += static_cast<double>(entry.second);
    if (!(sum > 0.0)) return nullptr;
    double r = sum * unit_draw(rng);
    for (const auto& [successor, count] : successors) {
        const double weight = static_cast<double>(count);
        if (r < weight) {
            // An empty successor is never appended in its own right.
            return successor.empty() ? &successors.entry(0).first : &successor;
        }
        r -= weight;
    }
    return &successors.entry(0).first;
}

// The context after appending successor: it grows up to `order` characters,
// then drops its first character (keeping at most order - 1 of the rest)
// before the successor joins it.
void move_context(std::string& context, const std::string& successor, int32_t order) {
    if (order < 1) {
        context = successor;
        return;
    }
    const uint64_t limit = static_cast<uint64_t>(order);
    if (context.size() >= limit) {
        context.erase(0, 1);
        if (context.size() > limit - 1) context.resize(limit - 1);
    }
    context += successor;
}

}  // namespace

std::string ai_generate_text_impl(bool has_start, std::string_view start, const AIModel& model,
                                  int32_t length, bool has_separator, std::string_view separator,
                                  int32_t order) {
    const auto& contexts = model.contexts;
    std::mt19937& rng = ai_rng();
    std::string context;
    std::string output;

    if (has_start && static_cast<int64_t>(start.size()) >= order) {
        if (order < 0) throw std::out_of_range("the order must not be negative when a start text is given");
        context.assign(start.substr(start.size() - static_cast<uint64_t>(order)));
        output.assign(start);
    } else {
        if (contexts.empty()) return has_start ? std::string(start) : std::string();
        std::uniform_int_distribution<uint64_t> pick(0, contexts.size() - 1);
        context = contexts.entry(pick(rng)).first;
        output.assign(has_start ? start : std::string_view(context));
    }

    for (int32_t steps = 0; steps < length; ++steps) {
        const AISuccessors* successors = contexts.find(context);
        if (successors == nullptr || successors->empty()) break;
        const std::string* chosen = draw_successor(*successors, rng);
        if (chosen == nullptr) break;
        if (has_separator && *chosen == separator) break;
        output += *chosen;
        move_context(context, *chosen, order);
    }
    return output;
}

}  // namespace kx_ai
