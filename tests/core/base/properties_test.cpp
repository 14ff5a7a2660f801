#include <gtest/gtest.h>

#include <cstring>

#include "source/core/base/EPropertiesArray.h"
#include "source/core/base/EValue.h"
#include "source/core/base/VyStringTable.h"

TEST(EValue, PayloadHoldsAWholePointerAndClearsWhole) {
    static_assert(sizeof(EValue) == 16);
    static_assert(offsetof(EValue, type) == 8);
    EValue value;
    EXPECT_EQ(value.type, vtUnset);
    EXPECT_EQ(value.payload.word, 0u);
    int target = 0;
    value.setPointer(vtElement, &target);
    EXPECT_EQ(value.payload.pointer, &target);
    value.setNumber(2.5f);
    EXPECT_EQ(value.type, vtNumber);
    EXPECT_EQ(value.payload.number, 2.5f);
    // Setting a number after a pointer leaves no pointer bits behind.
    uint32_t high = 0;
    std::memcpy(&high, reinterpret_cast<const char*>(&value.payload) + 4, 4);
    EXPECT_EQ(high, 0u);
    value.clear();
    EXPECT_EQ(value.payload.word, 0u);
    EXPECT_EQ(value.type, vtUnset);
}

TEST(EPropertiesArray, FindOrAddFindsAddsInOrderAndNeverAddsOnLookup) {
    VyStringTable table;
    EPropertiesArray properties;
    EInternedString width = table.internString("width");
    EInternedString height = table.internString("height");

    EXPECT_EQ(properties.findOrAdd(width, false), nullptr);
    EXPECT_EQ(properties.entries().count(), 0);

    ENamedValue* w = properties.findOrAdd(width, true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->name, width);
    EXPECT_EQ(w->value.type, vtUnset);
    EXPECT_EQ(w->value.payload.word, 0u);
    w->value.setNumber(3.0f);

    ENamedValue* h = properties.findOrAdd(height, true);
    EXPECT_NE(h, w);
    EXPECT_EQ(properties.findOrAdd(width, true), w);
    EXPECT_EQ(properties.findOrAdd(width, false), w);
    EXPECT_EQ(properties.findOrAdd(width, false)->value.payload.number, 3.0f);
    ASSERT_EQ(properties.entries().count(), 2);
    EXPECT_EQ(properties.entries()[0], w);
    EXPECT_EQ(properties.entries()[1], h);
}

TEST(EPropertiesArray, ManyEntriesKeepTheirAddresses) {
    VyStringTable table;
    EPropertiesArray properties;
    ENamedValue* first = properties.findOrAdd(table.internString("v0"), true);
    for (int i = 1; i < 250; i++)
        properties.findOrAdd(table.internString(("v" + std::to_string(i)).c_str()), true);
    EXPECT_EQ(properties.entries().count(), 250);
    EXPECT_EQ(properties.findOrAdd(table.internString("v0"), false), first);
    EXPECT_EQ(properties.findOrAdd(table.internString("v249"), false), properties.entries()[249]);
}
