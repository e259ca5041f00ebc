// Variable as a value: copies, moves and assignments between every pair of
// kinds, the sharing of arrays and tables, and assignments from inside the
// container being replaced (run under the sanitizers, a release too early
// is a use after free).
#include <gtest/gtest.h>

#include <variant>

#include "script/script_engine.hpp"

namespace {

int marker = 0;

// One value of each kind, in VarType order.
std::vector<Variable> oneOfEachKind() {
    return {Variable::ofInt(-7),
            Variable::ofFloat(2.5f),
            Variable(std::string(40, 's')),  // longer than a string holds in place
            Variable::ofRaw({1, 2, 3}),
            Variable::ofBool(true),
            Variable::ofPointer(&marker),
            Variable::newArray({Variable::ofInt(1), Variable(std::string("a"))}),
            Variable::newTable({{"k", Variable::ofInt(2)}})};
}

// The kind and the payload, for comparing values of every kind.
std::string describe(const Variable& v) {
    std::string kind = ScriptEngine::typeName(v.type()) + ":";
    switch (v.type()) {
        case VarType::RAW: return kind + std::to_string(v.rawValue().size());
        case VarType::POINTER: return kind + (v.pointerValue() == &marker ? "marker" : "other");
        case VarType::ARRAY: return kind + std::to_string(reinterpret_cast<uintptr_t>(v.arrayRef().get()));
        case VarType::TABLE: return kind + std::to_string(reinterpret_cast<uintptr_t>(v.tableRef().get()));
        default: return kind + v.toString();
    }
}

TEST(VariableValue, CopiesAndMovesOfEveryKind) {
    std::vector<Variable> sources = oneOfEachKind();
    for (const Variable& source : sources) {
        SCOPED_TRACE(describe(source));
        Variable copy(source);
        EXPECT_EQ(describe(copy), describe(source));
        Variable moved(std::move(copy));
        EXPECT_EQ(describe(moved), describe(source));
        EXPECT_EQ(describe(copy), "int:0");  // a moved-from value is INT 0
        for (Variable& target : oneOfEachKind()) {
            target = source;
            EXPECT_EQ(describe(target), describe(source));
            Variable again(source);
            Variable other = oneOfEachKind()[static_cast<size_t>(target.type()) ^ 1];
            other = std::move(again);
            EXPECT_EQ(describe(other), describe(source));
            EXPECT_EQ(describe(again), "int:0");
        }
        Variable self(source);
        Variable& alias = self;
        self = alias;
        EXPECT_EQ(describe(self), describe(source));
        self = std::move(alias);
        EXPECT_EQ(describe(self), describe(source));
    }
}

TEST(VariableValue, ArraysAndTablesAreShared) {
    Variable list = Variable::newArray();
    Variable copy = list;
    EXPECT_EQ(list.arrayRef().use_count(), 2u);
    copy.arrayRef()->push_back(Variable::ofInt(3));
    EXPECT_EQ(list.toString(), "[3]");
    copy = Variable::ofInt(0);
    EXPECT_EQ(list.arrayRef().use_count(), 1u);

    Variable map = Variable::newTable();
    Variable held = map;
    (*held.tableRef())["x"] = Variable::ofBool(false);
    EXPECT_EQ(map.toString(), "{x: false}");
    EXPECT_TRUE(ScriptEngine::variablesEqual(map, held));
}

TEST(VariableValue, AssignedFromInsideTheContainerItReplaces) {
    // The value holds the only reference to the outer array, whose element
    // is assigned to it: the element must be taken before the array goes.
    Variable v = Variable::newArray({Variable::newArray({Variable::ofInt(1), Variable::ofInt(2)})});
    v = (*v.arrayRef())[0];
    EXPECT_EQ(v.toString(), "[1, 2]");
    v = Variable::newArray({Variable(std::string(40, 'e'))});
    v = std::move((*v.arrayRef())[0]);
    EXPECT_EQ(v.toString(), std::string(40, 'e'));
    v = Variable::newTable({{"in", Variable::newTable({{"k", Variable::ofInt(5)}})}});
    v = v.tableRef()->at("in");
    EXPECT_EQ(v.toString(), "{k: 5}");
}

TEST(VariableValue, PayloadsAreReadOnlyAsTheirKind) {
    std::vector<Variable> values = oneOfEachKind();
    EXPECT_THROW(values[0].floatValue(), std::bad_variant_access);
    EXPECT_THROW(values[2].intValue(), std::bad_variant_access);
    EXPECT_THROW(values[4].intValue(), std::bad_variant_access);
    EXPECT_THROW(values[6].tableRef(), std::bad_variant_access);
    EXPECT_THROW(values[7].arrayRef(), std::bad_variant_access);
    EXPECT_THROW(values[1].stringValue(), std::bad_variant_access);
    // Setting a plain value replaces any kind.
    for (Variable& v : values) {
        v.setFloat(-0.5f);
        EXPECT_EQ(describe(v), "float:-0.500000");
        v.setBool(false);
        EXPECT_EQ(describe(v), "bool:false");
        v.setInt(9);
        EXPECT_EQ(describe(v), "int:9");
    }
}

}  // namespace
