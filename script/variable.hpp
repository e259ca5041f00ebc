// variable.hpp: Variable, the one value type of CorvelScript, and VarType,
// its kinds.
//
// Ints, floats, strings, raw bytes, bools and pointers are held by value;
// arrays and tables are held through a SharedRef, so copying a Variable that
// holds one shares the list or map instead of copying it.
//
// A Variable is its kind and a union of the payloads. The kind is the one
// record of which payload is alive: it changes only together with the
// payload, in the members below. Ints, floats, bools and pointers share one
// 64-bit word, so copying or overwriting such a value is two stores, with
// nothing to release: the stack machine moves these all the time.
#pragma once

#include <bit>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "script/shared_ref.hpp"

// The numbers are fixed: other code relies on them. They are not the
// Corvel.setVar type codes.
enum class VarType : int32_t {
    INT = 0,
    FLOAT = 1,
    STRING = 2,
    RAW = 3,
    BOOL = 4,
    POINTER = 5,
    ARRAY = 6,
    TABLE = 7,
};

struct Variable {
    using Array = std::vector<Variable>;
    using Table = std::unordered_map<std::string, Variable>;
    using ArrayRef = SharedRef<Array>;
    using TableRef = SharedRef<Table>;

    Variable() noexcept { payload_.word = 0; }
    explicit Variable(std::string text) : kind_(VarType::STRING) { new (&payload_.text) std::string(std::move(text)); }

    static Variable ofInt(int32_t v) { return plain(VarType::INT, intWord(v)); }
    static Variable ofFloat(float v) { return plain(VarType::FLOAT, floatWord(v)); }
    static Variable ofBool(bool v) { return plain(VarType::BOOL, v ? 1 : 0); }
    static Variable ofPointer(void* address) { return plain(VarType::POINTER, reinterpret_cast<uintptr_t>(address)); }
    static Variable ofRaw(std::vector<uint8_t> bytes);
    // A new array or table that nothing else shares.
    static Variable newArray(Array elements = {});
    static Variable newTable(Table entries = {});

    // Copies share arrays and tables. Releasing the last reference to a
    // deeply nested structure walks it with a work list instead of
    // recursing, so no nesting depth can exhaust the stack.
    Variable(const Variable& other) : kind_(other.kind_) {
        if (other.isPlain()) payload_.word = other.payload_.word;
        else copyPayload(other);
    }
    // The source is left as INT 0.
    Variable(Variable&& other) noexcept : kind_(other.kind_) { takeFrom(other); }
    // The old value is released only after the new one is in place, so a
    // value may be assigned from inside the container it replaces, or to
    // itself.
    Variable& operator=(const Variable& other) {
        if (isPlain() && other.isPlain()) makePlain(other.kind_, other.payload_.word);
        else assignCopy(other);
        return *this;
    }
    Variable& operator=(Variable&& other) noexcept {
        if (this == &other) return *this;
        Variable old(std::move(*this));  // other may live inside old's container
        kind_ = other.kind_;
        takeFrom(other);
        return *this;  // old is released last
    }
    ~Variable() {
        if (!isPlain()) releasePayload();
    }

    void swap(Variable& other) noexcept {
        Variable held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    // Turns this value into a new empty array / table.
    void makeArray();
    void makeTable();

    // Replace the value by an int, float or bool.
    void setInt(int32_t v) { replaceByPlain(VarType::INT, intWord(v)); }
    void setFloat(float v) { replaceByPlain(VarType::FLOAT, floatWord(v)); }
    void setBool(bool v) { replaceByPlain(VarType::BOOL, v ? 1 : 0); }

    // The text form: "%f" for floats, elements and entries for containers.
    std::string toString() const;

    // The kind of the value held.
    VarType type() const { return kind_; }

    // Payload access: the value must be of the kind named, else
    // std::bad_variant_access is thrown.
    int32_t intValue() const { return static_cast<int32_t>(static_cast<uint32_t>(word(VarType::INT))); }
    float floatValue() const { return std::bit_cast<float>(static_cast<uint32_t>(word(VarType::FLOAT))); }
    bool boolValue() const { return word(VarType::BOOL) != 0; }
    void* pointerValue() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(word(VarType::POINTER))); }
    const std::string& stringValue() const { return expect(VarType::STRING).payload_.text; }
    std::string& stringValue() {
        expect(VarType::STRING);
        return payload_.text;
    }
    const std::vector<uint8_t>& rawValue() const { return expect(VarType::RAW).payload_.bytes; }
    const ArrayRef& arrayRef() const { return expect(VarType::ARRAY).payload_.array; }
    const TableRef& tableRef() const { return expect(VarType::TABLE).payload_.table; }

    bool isNumeric() const {
        VarType t = type();
        return t == VarType::INT || t == VarType::FLOAT || t == VarType::BOOL;
    }
    bool holdsContainer() const { return kind_ == VarType::ARRAY || kind_ == VarType::TABLE; }
    // An int, float, bool or pointer: nothing to release, copied as a word.
    bool isPlain() const { return ((1u << static_cast<unsigned>(kind_)) & kPlainKinds) != 0; }

  private:
    static constexpr unsigned kPlainKinds = (1u << static_cast<unsigned>(VarType::INT)) |
                                            (1u << static_cast<unsigned>(VarType::FLOAT)) |
                                            (1u << static_cast<unsigned>(VarType::BOOL)) |
                                            (1u << static_cast<unsigned>(VarType::POINTER));

    static uint64_t intWord(int32_t v) { return static_cast<uint32_t>(v); }
    static uint64_t floatWord(float v) { return std::bit_cast<uint32_t>(v); }
    static Variable plain(VarType kind, uint64_t word) {
        Variable r;
        r.kind_ = kind;
        r.payload_.word = word;
        return r;
    }

    const Variable& expect(VarType kind) const {
        if (kind_ != kind) throw std::bad_variant_access();
        return *this;
    }
    uint64_t word(VarType kind) const { return expect(kind).payload_.word; }

    // Sets a plain value over a plain one (nothing to release).
    void makePlain(VarType kind, uint64_t word) {
        kind_ = kind;
        payload_.word = word;
    }
    void replaceByPlain(VarType kind, uint64_t word) {
        if (!isPlain()) Variable released(std::move(*this));  // leaves this INT 0
        makePlain(kind, word);
    }

    // Copy or move the source's payload into this value, whose kind is
    // already the source's and whose payload is not alive. takeFrom leaves
    // the source INT 0.
    void copyPayload(const Variable& other);
    void takeFrom(Variable& other) noexcept {
        switch (other.kind_) {
            case VarType::STRING: new (&payload_.text) std::string(std::move(other.payload_.text)); break;
            case VarType::RAW: new (&payload_.bytes) std::vector<uint8_t>(std::move(other.payload_.bytes)); break;
            case VarType::ARRAY: new (&payload_.array) ArrayRef(std::move(other.payload_.array)); break;
            case VarType::TABLE: new (&payload_.table) TableRef(std::move(other.payload_.table)); break;
            default: payload_.word = other.payload_.word; break;
        }
        other.destroyPayload();
        other.makePlain(VarType::INT, 0);
    }
    void assignCopy(const Variable& other);
    // Ends the payload of a value of another kind than plain; a container's
    // last reference to a structure of containers is released without
    // recursion and without allocating.
    void releasePayload() noexcept;
    bool releaseMayNest() const;
    // Moves from's payload into to, which holds a plain value; from is left INT 0.
    static void moveInto(Variable& to, Variable& from) noexcept;
    // The element of this array or table released next (none when it is
    // empty), and its removal.
    Variable* nextToRelease() noexcept;
    void dropNextToRelease() noexcept;
    // Never inlined: inlined after a move, GCC 12 warns falsely that the
    // moved-from vector frees memory that is not on the heap.
    [[gnu::noinline]] void destroyBytes() noexcept;
    void destroyPayload() noexcept {
        switch (kind_) {
            case VarType::STRING: payload_.text.~basic_string(); break;
            case VarType::RAW: destroyBytes(); break;
            case VarType::ARRAY: payload_.array.~ArrayRef(); break;
            case VarType::TABLE: payload_.table.~TableRef(); break;
            default: break;
        }
    }

    union Payload {
        uint64_t word;  // INT, FLOAT and BOOL in the low 32 bits, POINTER
        std::string text;
        std::vector<uint8_t> bytes;
        ArrayRef array;
        TableRef table;
        Payload() {}
        ~Payload() {}
    };
    VarType kind_ = VarType::INT;
    Payload payload_;

    // A value of a kind other than plain, made from its payload.
    template <typename T>
    static Variable holding(VarType kind, T Payload::*member, T payload);
};

inline void swap(Variable& a, Variable& b) noexcept { a.swap(b); }
