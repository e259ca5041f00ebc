// shared_ref.hpp: SharedRef, the reference by which values share an array's
// list or a table's map: copies refer to one object, which lives as long as
// any of them does.
//
// The count is a plain integer, not an atomic one. std::shared_ptr switches
// its count to atomic operations as soon as the process has started any
// thread, which a game does as soon as it renders a scene, plays a sound or
// starts an AI job; from then on every copy and release of an array or table
// value in a script cost a locked instruction. A plain count is sound because script values never
// cross threads: scripts, the bridge and every native script function run on
// the thread of the Lua state; the AI pool, the image band workers and the
// sound threads never see a script value (ai/, graphics/ and platform/ do
// not include script headers); and the one other thread that reads one,
// gsub's regex matcher (script/gsub.cpp), reads its replacement table
// without copying or releasing any value while the calling thread waits for
// it in pthread_join, which orders their memory accesses. Whoever hands a
// value to another thread must keep to the same rule: no copy or release of
// a value on two threads at a time.
#pragma once

#include <cstddef>
#include <utility>

template <typename T>
class SharedRef {
  public:
    SharedRef() = default;

    // A new object that nothing else shares yet.
    template <typename... Args>
    static SharedRef make(Args&&... args) {
        SharedRef r;
        r.box_ = new Box{1, T(std::forward<Args>(args)...)};
        return r;
    }

    SharedRef(const SharedRef& other) noexcept : box_(other.box_) {
        if (box_) ++box_->count;
    }
    SharedRef(SharedRef&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    SharedRef& operator=(const SharedRef& other) noexcept {
        SharedRef(other).swap(*this);
        return *this;
    }
    SharedRef& operator=(SharedRef&& other) noexcept {
        SharedRef(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedRef() {
        if (box_ && --box_->count == 0) delete box_;
    }

    void swap(SharedRef& other) noexcept { std::swap(box_, other.box_); }

    T& operator*() const { return box_->value; }
    T* operator->() const { return &box_->value; }
    T* get() const { return box_ ? &box_->value : nullptr; }
    explicit operator bool() const { return box_ != nullptr; }
    // How many references share the object (0 for an empty reference).
    size_t use_count() const { return box_ ? box_->count : 0; }

    friend bool operator==(const SharedRef& a, const SharedRef& b) { return a.box_ == b.box_; }

  private:
    struct Box {
        size_t count;
        T value;
    };
    Box* box_ = nullptr;
};
