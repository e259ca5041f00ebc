// ai_ordered_map.hpp: AIOrderedMap, the hash map under every text model.
//
// Entries live in one vector in the order they were first inserted, which is
// the map's fixed iteration order; a hash index over the keys gives direct
// look-ups. Keeping the entries in a vector lets generation draw a uniformly
// chosen entry by its position without building a list of all keys first,
// and makes walking a small successor map a scan over contiguous memory.
//
// The index is an open-addressing table of entry positions (linear probing,
// at most half full): each slot holds a position plus one (0 marks a free
// slot) in its low 40 bits and the top 24 bits of the key's hash, so that
// most mismatches are rejected without touching the entry. Positions, not
// pointers, make copies and moves of the map plain vector copies and moves.
// Small maps (most successor maps) keep no index and are searched linearly.
// Keys are byte strings; there is no removal short of clear().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx_ai {

template <class Value>
class AIOrderedMap {
  public:
    using Entry = std::pair<std::string, Value>;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        slots_.clear();
    }
    // Room for n entries without moving entries or rebuilding the index.
    void reserve(size_t n) {
        entries_.reserve(n);
        if (n > kLinearLimit && slot_count_for(n) > slots_.size()) rebuild_index(slot_count_for(n));
    }

    // Entries in map order.
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    const Entry& entry(size_t position) const { return entries_[position]; }

    const Value* find(std::string_view key) const {
        size_t at = position_of(key);
        return at == npos ? nullptr : &entries_[at].second;
    }
    Value* find(std::string_view key) {
        size_t at = position_of(key);
        return at == npos ? nullptr : &entries_[at].second;
    }

    // The value under key, made as Value{} at the end of the order when new.
    Value& operator[](std::string_view key) {
        size_t at = position_of(key);
        if (at != npos) return entries_[at].second;
        return append_new(key, Value{});
    }

    // Appends an entry whose key the caller knows to be absent.
    Value& append_new(std::string_view key, Value value) {
        if (entries_.size() >= kPositionMask) throw std::length_error("too many entries in a text model map");
        const size_t needed = entries_.size() + 1;
        if (needed > kLinearLimit && slot_count_for(needed) > slots_.size()) {
            rebuild_index(slot_count_for(needed) * 2);
        }
        entries_.emplace_back(std::string(key), std::move(value));
        if (!slots_.empty()) place(hash_of(entries_.back().first), entries_.size() - 1);
        return entries_.back().second;
    }

  private:
    static constexpr size_t kLinearLimit = 8;
    static constexpr size_t npos = static_cast<size_t>(-1);
    static constexpr uint64_t kPositionMask = (uint64_t{1} << 40) - 1;

    static uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
    // The smallest power of two at least twice n.
    static size_t slot_count_for(size_t n) {
        size_t slots = 16;
        while (slots < 2 * n) slots *= 2;
        return slots;
    }

    void place(uint64_t hash, size_t position) {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = ((hash >> 40) << 40) | (position + 1);
    }

    void rebuild_index(size_t slot_count) {
        std::vector<uint64_t> fresh(slot_count, 0);
        slots_.swap(fresh);
        for (size_t i = 0; i < entries_.size(); ++i) place(hash_of(entries_[i].first), i);
    }

    size_t position_of(std::string_view key) const {
        if (slots_.empty()) {
            for (size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == key) return i;
            }
            return npos;
        }
        const uint64_t hash = hash_of(key);
        const uint64_t tag = hash >> 40;
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            if (slot == 0) return npos;
            if ((slot >> 40) == tag) {
                const size_t position = static_cast<size_t>((slot & kPositionMask) - 1);
                if (entries_[position].first == key) return position;
            }
        }
    }

    std::vector<Entry> entries_;
    std::vector<uint64_t> slots_;  // the index; empty while the map is small
};

}  // namespace kx_ai
