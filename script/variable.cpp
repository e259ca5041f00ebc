// variable.cpp: construction, release and the text form of Variable.
#include "script/variable.hpp"

#include <algorithm>
#include <stdexcept>

#include "script/number_rules.hpp"
#include "script/script_limits.hpp"

using corvel_script::kMaxTextFormBytes;
using corvel_script::kMaxTextFormDepth;

Variable Variable::newArray(Array elements) { return holding(ArrayRef::make(std::move(elements))); }

Variable Variable::newTable(Table entries) { return holding(TableRef::make(std::move(entries))); }

void Variable::makeArray() { *this = newArray(); }
void Variable::makeTable() { *this = newTable(); }

// A copy first, so that the old value is released only after the new one is
// in place.
void Variable::assignCopy(const Variable& other) {
    Variable copy(other);
    *this = std::move(copy);
}

namespace {

// Containers whose last reference is being dropped, released one at a time:
// before a container is freed, the references its elements hold are moved
// out into the list, so freeing it never reaches a nested container.
class ReleaseList {
  public:
    void take(Variable& v) {
        if (auto* list = std::get_if<Variable::ArrayRef>(&v.value); list && *list)
            arrays_.push_back(std::move(*list));
        else if (auto* map = std::get_if<Variable::TableRef>(&v.value); map && *map)
            tables_.push_back(std::move(*map));
    }

    void drain() {
        while (!arrays_.empty() || !tables_.empty()) {
            if (!arrays_.empty()) {
                Variable::ArrayRef list = std::move(arrays_.back());
                arrays_.pop_back();
                if (list.use_count() == 1)
                    for (Variable& element : *list) take(element);
            } else {
                Variable::TableRef map = std::move(tables_.back());
                tables_.pop_back();
                if (map.use_count() == 1)
                    for (auto& entry : *map) take(entry.second);
            }
        }
    }

  private:
    std::vector<Variable::ArrayRef> arrays_;
    std::vector<Variable::TableRef> tables_;
};

bool holdsContainer(const Variable& v) { return v.holdsContainer(); }

// True when this is the last reference to a container that itself holds
// containers: only then can releasing it recurse.
bool releaseMayNest(const Variable& v) {
    if (auto* list = std::get_if<Variable::ArrayRef>(&v.value)) {
        if (!*list || list->use_count() != 1) return false;
        return std::any_of((*list)->begin(), (*list)->end(), holdsContainer);
    }
    if (auto* map = std::get_if<Variable::TableRef>(&v.value)) {
        if (!*map || map->use_count() != 1) return false;
        return std::any_of((*map)->begin(), (*map)->end(),
                           [](const auto& entry) { return holdsContainer(entry.second); });
    }
    return false;
}

}  // namespace

void Variable::releaseContainer() noexcept {
    if (!releaseMayNest(*this)) return;
    ReleaseList list;
    list.take(*this);
    list.drain();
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
