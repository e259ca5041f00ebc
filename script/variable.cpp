// variable.cpp: construction, release and the text form of Variable.
#include "script/variable.hpp"

#include <algorithm>
#include <stdexcept>

#include "script/number_rules.hpp"
#include "script/script_limits.hpp"

using corvel_script::kMaxTextFormBytes;
using corvel_script::kMaxTextFormDepth;

template <typename T>
Variable Variable::holding(VarType kind, T Payload::*member, T payload) {
    Variable r;
    new (&(r.payload_.*member)) T(std::move(payload));
    r.kind_ = kind;
    return r;
}

Variable Variable::ofRaw(std::vector<uint8_t> bytes) { return holding(VarType::RAW, &Payload::bytes, std::move(bytes)); }

Variable Variable::newArray(Array elements) {
    return holding(VarType::ARRAY, &Payload::array, ArrayRef::make(std::move(elements)));
}

Variable Variable::newTable(Table entries) {
    return holding(VarType::TABLE, &Payload::table, TableRef::make(std::move(entries)));
}

void Variable::makeArray() { *this = newArray(); }
void Variable::makeTable() { *this = newTable(); }

void Variable::copyPayload(const Variable& other) {
    switch (other.kind_) {
        case VarType::STRING: new (&payload_.text) std::string(other.payload_.text); break;
        case VarType::RAW: new (&payload_.bytes) std::vector<uint8_t>(other.payload_.bytes); break;
        case VarType::ARRAY: new (&payload_.array) ArrayRef(other.payload_.array); break;
        case VarType::TABLE: new (&payload_.table) TableRef(other.payload_.table); break;
        default: payload_.word = other.payload_.word; break;
    }
}

void Variable::destroyBytes() noexcept { payload_.bytes.~vector(); }

// A copy first, so that the old value is released only after the new one is
// in place, and a failed copy changes nothing.
void Variable::assignCopy(const Variable& other) {
    Variable copy(other);
    *this = std::move(copy);
}

// The structure is walked without recursion and without allocating, so
// that releasing it cannot exhaust the stack, nor fail when memory has run
// out (which is when a script's huge structure is most often released). The
// container being emptied is `current`; the element entered is moved out of
// it, and the place it leaves holds the way back up (the container above
// `current`) until that element is done. Elements are taken from the back of
// a list and the front of a map, so that place is the one taken next when
// the walk comes back. Only containers that nothing else refers to are
// entered, and such a container cannot be inside itself.
void Variable::releasePayload() noexcept {
    if (!holdsContainer() || !releaseMayNest()) {
        destroyPayload();
        return;
    }
    Variable current(std::move(*this));
    Variable above;  // INT 0 while current is the container first released
    for (;;) {
        if (Variable* element = current.nextToRelease()) {
            if (element->holdsContainer() && element->releaseMayNest()) {
                Variable entered(std::move(*element));
                moveInto(*element, above);
                moveInto(above, current);
                moveInto(current, entered);
            } else {
                current.dropNextToRelease();  // frees nothing that holds a container of its own
            }
            continue;
        }
        current.destroyPayload();  // an empty container
        current.makePlain(VarType::INT, 0);
        if (above.isPlain()) return;
        moveInto(current, above);
        moveInto(above, *current.nextToRelease());
        current.dropNextToRelease();
    }
}

void Variable::moveInto(Variable& to, Variable& from) noexcept {
    to.kind_ = from.kind_;
    to.takeFrom(from);
}

Variable* Variable::nextToRelease() noexcept {
    if (kind_ == VarType::ARRAY) {
        Array& list = *payload_.array;
        return list.empty() ? nullptr : &list.back();
    }
    Table& map = *payload_.table;
    return map.empty() ? nullptr : &map.begin()->second;
}

void Variable::dropNextToRelease() noexcept {
    if (kind_ == VarType::ARRAY)
        payload_.array->pop_back();
    else
        payload_.table->erase(payload_.table->begin());
}

// True when this is the last reference to a container that itself holds
// containers: only then can releasing it recurse.
bool Variable::releaseMayNest() const {
    auto nests = [](const Variable& v) { return v.holdsContainer(); };
    if (kind_ == VarType::ARRAY) {
        const ArrayRef& list = payload_.array;
        return list && list.use_count() == 1 && std::any_of(list->begin(), list->end(), nests);
    }
    const TableRef& map = payload_.table;
    return map && map.use_count() == 1 &&
           std::any_of(map->begin(), map->end(), [&](const auto& entry) { return nests(entry.second); });
}

namespace {

// Writes text forms into one string. Containers already being written (a
// container inside itself) and containers beyond the depth limit are written
// as "[...]" or "{...}".
class TextWriter {
  public:
    std::string take() { return std::move(out_); }

    void write(const Variable& v, int depth) {
        switch (v.type()) {
            case VarType::INT:
                append(corvel_script::formatInt(v.intValue()));
                break;
            case VarType::FLOAT:
                append(corvel_script::formatFloat(v.floatValue()));
                break;
            case VarType::STRING:
                append(v.stringValue());
                break;
            case VarType::BOOL:
                append(v.boolValue() ? "true" : "false");
                break;
            case VarType::ARRAY:
                writeArray(*v.arrayRef(), depth);
                break;
            case VarType::TABLE:
                writeTable(*v.tableRef(), depth);
                break;
            case VarType::RAW:
            case VarType::POINTER:
                append("[unconvertible type]");
                break;
        }
    }

  private:
    void append(std::string_view text) {
        if (text.size() > kMaxTextFormBytes - out_.size())
            throw std::runtime_error("Text form of the value is too long");
        out_.append(text);
    }

    bool enter(const void* container, int depth) {
        if (depth >= kMaxTextFormDepth) return false;
        if (std::find(path_.begin(), path_.end(), container) != path_.end()) return false;
        path_.push_back(container);
        return true;
    }

    void writeArray(const Variable::Array& list, int depth) {
        if (!enter(&list, depth)) {
            append("[...]");
            return;
        }
        append("[");
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0) append(", ");
            write(list[i], depth + 1);
        }
        append("]");
        path_.pop_back();
    }

    void writeTable(const Variable::Table& map, int depth) {
        if (!enter(&map, depth)) {
            append("{...}");
            return;
        }
        append("{");
        bool first = true;
        for (const auto& [key, element] : map) {
            if (!first) append(", ");
            first = false;
            append(key);
            append(": ");
            write(element, depth + 1);
        }
        append("}");
        path_.pop_back();
    }

    std::string out_;
    std::vector<const void*> path_;
};

}  // namespace

std::string Variable::toString() const {
    TextWriter writer;
    writer.write(*this, 0);
    return writer.take();
}
