// variable.hpp: Variable, the one value type of CorvelScript, and VarType,
// its kinds.
//
// Ints, floats, strings, raw bytes, bools and pointers are held by value;
// arrays and tables are held through a SharedRef, so copying a Variable that
// holds one shares the list or map instead of copying it.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "script/shared_ref.hpp"

// The numbers are fixed: they are the positions of the kinds in
// Variable::Value, and other code relies on them. They are not the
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
    // One alternative per kind, in VarType order, so the alternative held is
    // the kind: nothing else records it, and nothing can fall out of step.
    using Value = std::variant<int32_t, float, std::string, std::vector<uint8_t>, bool, void*, ArrayRef, TableRef>;

    Value value = int32_t{0};

    Variable() = default;
    explicit Variable(std::string text) : value(std::in_place_type<std::string>, std::move(text)) {}

    static Variable ofInt(int32_t v) { return holding(v); }
    static Variable ofFloat(float v) { return holding(v); }
    static Variable ofBool(bool v) { return holding(v); }
    static Variable ofRaw(std::vector<uint8_t> bytes) { return holding(std::move(bytes)); }
    static Variable ofPointer(void* address) { return holding(address); }
    // A new array or table that nothing else shares.
    static Variable newArray(Array elements = {});
    static Variable newTable(Table entries = {});

    // Copies share arrays and tables. Releasing the last reference to a
    // deeply nested structure walks it with a work list instead of
    // recursing, so no nesting depth can exhaust the stack.
    Variable(const Variable&) = default;
    // The source is left as INT 0.
    Variable(Variable&& other) noexcept : value(std::move(other.value)) { other.value.emplace<int32_t>(0); }
    // The old value is released only after the new one is in place, so a
    // value may be assigned from inside the container it replaces, or to
    // itself.
    Variable& operator=(const Variable& other) {
        if (type() == other.type() && isNumeric()) value = other.value;  // no release, no allocation
        else assignCopy(other);
        return *this;
    }
    Variable& operator=(Variable&& other) noexcept {
        if (this == &other) return *this;
        if (!holdsContainer()) {
            value = std::move(other.value);
            other.value.emplace<int32_t>(0);
            return *this;
        }
        Variable old(std::move(*this));  // other may live inside old's container
        value = std::move(other.value);
        other.value.emplace<int32_t>(0);
        return *this;  // old is released last
    }
    ~Variable() {
        if (holdsContainer()) releaseContainer();
    }

    void swap(Variable& other) noexcept { value.swap(other.value); }

    // Turns this value into a new empty array / table.
    void makeArray();
    void makeTable();

    // The text form: "%f" for floats, elements and entries for containers.
    std::string toString() const;

    // The kind of the value held.
    VarType type() const { return static_cast<VarType>(value.index()); }

    // Payload access; the caller has checked type().
    int32_t intValue() const { return std::get<int32_t>(value); }
    float floatValue() const { return std::get<float>(value); }
    bool boolValue() const { return std::get<bool>(value); }
    void* pointerValue() const { return std::get<void*>(value); }
    const std::string& stringValue() const { return std::get<std::string>(value); }
    std::string& stringValue() { return std::get<std::string>(value); }
    const std::vector<uint8_t>& rawValue() const { return std::get<std::vector<uint8_t>>(value); }
    const ArrayRef& arrayRef() const { return std::get<ArrayRef>(value); }
    const TableRef& tableRef() const { return std::get<TableRef>(value); }

    bool isNumeric() const {
        VarType t = type();
        return t == VarType::INT || t == VarType::FLOAT || t == VarType::BOOL;
    }
    bool holdsContainer() const { return type() == VarType::ARRAY || type() == VarType::TABLE; }

  private:
    void assignCopy(const Variable& other);
    // Called on destruction of an array or table value: when this is the
    // last reference to a container that holds containers, frees the whole
    // structure without recursion (otherwise the plain release is enough).
    void releaseContainer() noexcept;

    template <typename Payload>
    static Variable holding(Payload payload) {
        Variable r;
        r.value.emplace<Payload>(std::move(payload));
        return r;
    }
};

// type() reads the alternative's position as the kind, so the positions
// must be the VarType numbers.
template <VarType kind, typename Payload>
inline constexpr bool kHeldAt =
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(kind), Variable::Value>, Payload>;
static_assert(std::variant_size_v<Variable::Value> == 8 && kHeldAt<VarType::INT, int32_t> &&
              kHeldAt<VarType::FLOAT, float> && kHeldAt<VarType::STRING, std::string> &&
              kHeldAt<VarType::RAW, std::vector<uint8_t>> && kHeldAt<VarType::BOOL, bool> &&
              kHeldAt<VarType::POINTER, void*> && kHeldAt<VarType::ARRAY, Variable::ArrayRef> &&
              kHeldAt<VarType::TABLE, Variable::TableRef>);

inline void swap(Variable& a, Variable& b) noexcept { a.swap(b); }
