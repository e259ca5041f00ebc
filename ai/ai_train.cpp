// ai_train.cpp: training, counting every context of a text with its
// following character.
//
// Training is one pass over the text with one hash-table probe per position.
// The counting does not build the model's nested maps as it goes: each
// window of order + 1 bytes (context and successor) is a key of a flat
// open-addressing table, packed into two machine words while it is at most
// 16 bytes long and otherwise identified by a rolling hash and compared
// byte by byte. The model is built from the distinct windows at the end:
// sorted by their bytes, the windows of one context lie together, so each
// context is entered once, with room reserved for all its successors; map
// order is therefore byte order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/ai_model.hpp"

namespace kx_ai {
namespace {

// The text followed by its first min(length, k) characters, read in place:
// windows that cross the end of the text are read from a short copy of the
// text's end and beginning.
class WrappedText {
  public:
    WrappedText(std::string_view text, uint64_t k) : text_(text) {
        const uint64_t length = text.size();
        const uint64_t wrap = k > 0 ? std::min(length, k) : 0;
        size_ = length + wrap;
        tail_start_ = length >= k ? length - k : 0;
        tail_.assign(text.substr(tail_start_));
        tail_.append(text.substr(0, wrap));
    }
    uint64_t size() const { return size_; }
    unsigned char at(uint64_t p) const {
        return static_cast<unsigned char>(p < text_.size() ? text_[p] : text_[p - text_.size()]);
    }
    // The n bytes from position i (i + n <= size(), n <= k + 1).
    const char* window(uint64_t i, uint64_t n) const {
        return i + n <= text_.size() ? text_.data() + i : tail_.data() + (i - tail_start_);
    }
    const unsigned char* plain() const { return reinterpret_cast<const unsigned char*>(text_.data()); }
    uint64_t plain_size() const { return text_.size(); }

  private:
    std::string_view text_;
    std::string tail_;
    uint64_t tail_start_ = 0;
    uint64_t size_ = 0;
};

// A distinct window in the counting table: its key (the packed bytes, or
// the rolling hash in lo), where it first occurs and how often it occurs.
struct Slot {
    uint64_t hi = 0, lo = 0;
    uint64_t first = 0;  // position of the window's first occurrence
    int64_t count = 0;   // 0: the slot is free
};

uint64_t mix(uint64_t hi, uint64_t lo) {
    uint64_t h = lo ^ (hi * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// A window of up to 16 bytes, shifted in a byte at a time: lo holds the last
// eight bytes, hi the ones before them.
class PackedWindow {
  public:
    explicit PackedWindow(uint64_t n) : wide_(n > 8) {
        lo_mask_ = n >= 8 ? ~0ULL : (1ULL << (8 * n)) - 1;
        hi_mask_ = n >= 16 ? ~0ULL : n > 8 ? (1ULL << (8 * (n - 8))) - 1 : 0;
    }
    void push(unsigned char b) {
        if (wide_) hi_ = ((hi_ << 8) | (lo_ >> 56)) & hi_mask_;
        lo_ = ((lo_ << 8) | b) & lo_mask_;
    }
    void drop(unsigned char) {}
    uint64_t hi() const { return hi_; }
    uint64_t lo() const { return lo_; }
    // Equal keys are equal windows.
    bool same(const WrappedText&, uint64_t, uint64_t) const { return true; }
    // The keys hold the bytes highest first: their order is the byte order.
    static bool less(const WrappedText&, uint64_t, const Slot& a, const Slot& b) {
        return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
    }
    // All but the last byte (the successor) alike.
    static bool same_context(const WrappedText&, uint64_t, const Slot& a, const Slot& b) {
        return a.hi == b.hi && (a.lo >> 8) == (b.lo >> 8);
    }
    // The window's n bytes, from its key.
    static const char* bytes(const WrappedText&, uint64_t n, const Slot& slot, char* buffer) {
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t from_end = n - 1 - i;
            const uint64_t word = from_end < 8 ? slot.lo : slot.hi;
            buffer[i] = static_cast<char>(static_cast<unsigned char>(word >> (8 * (from_end % 8))));
        }
        return buffer;
    }

  private:
    bool wide_;
    uint64_t lo_mask_, hi_mask_;
    uint64_t hi_ = 0, lo_ = 0;
};

// A longer window, known by a polynomial rolling hash; equal hashes are
// confirmed by comparing the bytes.
class HashedWindow {
  public:
    explicit HashedWindow(uint64_t n) : n_(n) {
        // kBase^(n - 1) by squaring; the arithmetic wraps modulo 2^64.
        uint64_t base = kBase;
        for (uint64_t e = n - 1; e != 0; e >>= 1) {
            if (e & 1) top_power_ *= base;
            base *= base;
        }
    }
    void push(unsigned char b) { hash_ = hash_ * kBase + b; }
    void drop(unsigned char b) { hash_ -= b * top_power_; }
    uint64_t hi() const { return 0; }
    uint64_t lo() const { return hash_; }
    bool same(const WrappedText& s, uint64_t earlier, uint64_t now) const {
        return std::memcmp(s.window(earlier, n_), s.window(now, n_), n_) == 0;
    }
    static bool less(const WrappedText& s, uint64_t n, const Slot& a, const Slot& b) {
        return std::memcmp(s.window(a.first, n), s.window(b.first, n), n) < 0;
    }
    static bool same_context(const WrappedText& s, uint64_t n, const Slot& a, const Slot& b) {
        return std::memcmp(s.window(a.first, n), s.window(b.first, n), n - 1) == 0;
    }
    static const char* bytes(const WrappedText& s, uint64_t n, const Slot& slot, char*) {
        return s.window(slot.first, n);
    }

  private:
    static constexpr uint64_t kBase = 0x100000001B3ULL;
    uint64_t n_;
    uint64_t top_power_ = 1;  // kBase^(n - 1), the weight of a window's first byte
    uint64_t hash_ = 0;
};

// Distinct windows and their counts: linear probing, at most half full.
class CountTable {
  public:
    CountTable() : slots_(1024), mask_(1023) {}

    template <class Window>
    void add(const Window& w, const WrappedText& s, uint64_t position) {
        const uint64_t hi = w.hi(), lo = w.lo();
        for (uint64_t at = mix(hi, lo) & mask_;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.count == 0) {
                slot = Slot{hi, lo, position, 1};
                if (++used_ * 2 > slots_.size()) grow();
                return;
            }
            if (slot.hi == hi && slot.lo == lo && w.same(s, slot.first, position)) {
                ++slot.count;
                return;
            }
        }
    }

    // The used slots, by their windows' bytes.
    template <class Window>
    std::vector<Slot> sorted(const WrappedText& s, uint64_t n) const {
        std::vector<Slot> used;
        used.reserve(used_);
        for (const Slot& slot : slots_) {
            if (slot.count != 0) used.push_back(slot);
        }
        std::sort(used.begin(), used.end(),
                  [&s, n](const Slot& a, const Slot& b) { return Window::less(s, n, a, b); });
        return used;
    }

  private:
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.count == 0) continue;
            uint64_t at = mix(slot.hi, slot.lo) & mask_;
            while (slots_[at].count != 0) at = (at + 1) & mask_;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    uint64_t mask_;
    uint64_t used_ = 0;
};

// Counts the windows of n bytes at positions 0 .. positions - 1.
template <class Window>
void count_windows(const WrappedText& s, uint64_t n, uint64_t positions, CountTable& table) {
    Window w(n);
    for (uint64_t p = 0; p + 1 < n; ++p) w.push(s.at(p));
    // Windows that end inside the text need no wrap test.
    const uint64_t plain_end = std::min(positions, s.plain_size() >= n ? s.plain_size() - n + 1 : 0);
    const unsigned char* t = s.plain();
    uint64_t i = 0;
    for (; i < plain_end; ++i) {
        w.push(t[i + n - 1]);
        table.add(w, s, i);
        w.drop(t[i]);
    }
    for (; i < positions; ++i) {
        w.push(s.at(i + n - 1));
        table.add(w, s, i);
        w.drop(s.at(i));
    }
}

template <class Window>
AIModel count_and_build(const WrappedText& s, uint64_t k, uint64_t positions) {
    const uint64_t n = k + 1;
    CountTable table;
    count_windows<Window>(s, n, positions, table);
    const std::vector<Slot> windows = table.sorted<Window>(s, n);

    // Runs of windows that share their first k bytes are one context.
    size_t context_count = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        context_count += i == 0 || !Window::same_context(s, n, windows[i - 1], windows[i]);
    }

    AIModel model;
    model.contexts.reserve(context_count);
    char buffer[16];
    for (size_t begin = 0; begin < windows.size();) {
        size_t end = begin + 1;
        while (end < windows.size() && Window::same_context(s, n, windows[begin], windows[end])) ++end;
        const char* first = Window::bytes(s, n, windows[begin], buffer);
        AISuccessors& successors = model.contexts.append_new(std::string_view(first, k), AISuccessors{});
        successors.reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            const char* window = Window::bytes(s, n, windows[i], buffer);
            successors.append_new(std::string_view(window + k, 1), windows[i].count);
        }
        begin = end;
    }
    return model;
}

}  // namespace

AIModel ai_train_model(std::string_view text, int32_t order) {
    const uint64_t k = order > 0 ? static_cast<uint64_t>(order) : 0;
    const WrappedText s(text, k);
    if (s.size() <= k) return AIModel{};
    const uint64_t positions = s.size() - k;
    if (k + 1 <= 16) return count_and_build<PackedWindow>(s, k, positions);
    return count_and_build<HashedWindow>(s, k, positions);
}

}  // namespace kx_ai
