// variable.cpp: construction, release and the text form of Variable.
#include "script/variable.hpp"

#include <algorithm>
#include <stdexcept>

#include "script/number_rules.hpp"
#include "script/script_limits.hpp"

using corvel_script::kMaxTextFormBytes;
using corvel_script::kMaxTextFormDepth;

Variable Variable::newArray(Array elements) { return holding(std::make_shared<Array>(std::move(elements))); }

Variable Variable::newTable(Table entries) { return holding(std::make_shared<Table>(std::move(entries))); }

void Variable::makeArray() { *this = newArray(); }
void Variable::makeTable() { *this = newTable(); }

Variable::Variable(Variable&& other) noexcept : value(std::move(other.value)) { other.value = int32_t{0}; }

// Copy and move go through a temporary, so that the old value is released
// by the destructor (without recursion) and self-assignment is harmless.
Variable& Variable::operator=(const Variable& other) {
    Variable copy(other);
    swap(copy);
    return *this;
}

Variable& Variable::operator=(Variable&& other) noexcept {
    Variable moved(std::move(other));
    swap(moved);
    return *this;
}

namespace {

bool holdsContainer(const Variable& v) {
    return v.type() == VarType::ARRAY || v.type() == VarType::TABLE;
}

// Containers whose last reference is being dropped, released one at a time:
// before a container is freed, the references its elements hold are moved
// out into the list, so freeing it never reaches a nested container.
class ReleaseList {
  public:
    void take(Variable& v) {
        if (auto* list = std::get_if<std::shared_ptr<Variable::Array>>(&v.value); list && *list)
            arrays_.push_back(std::move(*list));
        else if (auto* map = std::get_if<std::shared_ptr<Variable::Table>>(&v.value); map && *map)
            tables_.push_back(std::move(*map));
    }

    void drain() {
        while (!arrays_.empty() || !tables_.empty()) {
            if (!arrays_.empty()) {
                std::shared_ptr<Variable::Array> list = std::move(arrays_.back());
                arrays_.pop_back();
                if (list.use_count() == 1)
                    for (Variable& element : *list) take(element);
            } else {
                std::shared_ptr<Variable::Table> map = std::move(tables_.back());
                tables_.pop_back();
                if (map.use_count() == 1)
                    for (auto& entry : *map) take(entry.second);
            }
        }
    }

  private:
    std::vector<std::shared_ptr<Variable::Array>> arrays_;
    std::vector<std::shared_ptr<Variable::Table>> tables_;
};

// True when this is the last reference to a container that itself holds
// containers: only then can releasing it recurse.
bool releaseMayNest(const Variable& v) {
    if (auto* list = std::get_if<std::shared_ptr<Variable::Array>>(&v.value)) {
        if (!*list || list->use_count() != 1) return false;
        return std::any_of((*list)->begin(), (*list)->end(), holdsContainer);
    }
    if (auto* map = std::get_if<std::shared_ptr<Variable::Table>>(&v.value)) {
        if (!*map || map->use_count() != 1) return false;
        return std::any_of((*map)->begin(), (*map)->end(),
                           [](const auto& entry) { return holdsContainer(entry.second); });
    }
    return false;
}

}  // namespace

Variable::~Variable() {
    if (!holdsContainer(*this) || !releaseMayNest(*this)) return;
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
