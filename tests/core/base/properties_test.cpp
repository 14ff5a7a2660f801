#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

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
    // Across the small first run and the pool's blocks after it: every value made stays where
    // it is, distinct and cleared, and holds what was written into it.
    std::vector<ENamedValue*> made;
    for (int i = 0; i < 250; i++) {
        ENamedValue* value = properties.findOrAdd(table.internString(("v" + std::to_string(i)).c_str()), true);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->value.type, vtUnset) << i;
        value->value.setNumber(static_cast<float>(i));
        made.push_back(value);
    }
    EXPECT_EQ(properties.entries().count(), 250);
    EXPECT_EQ(std::set<ENamedValue*>(made.begin(), made.end()).size(), made.size());
    for (int i = 0; i < 250; i++) {
        ENamedValue* found = properties.findOrAdd(table.internString(("v" + std::to_string(i)).c_str()), false);
        EXPECT_EQ(found, made[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(found->value.payload.number, static_cast<float>(i)) << i;
    }
    // Emptied, the table makes new values: a reference taken before still reads its old one.
    properties.removeAll();
    ENamedValue* again = properties.findOrAdd(table.internString("v0"), true);
    EXPECT_EQ(std::find(made.begin(), made.end(), again), made.end());
    EXPECT_EQ(made[0]->value.payload.number, 0.0f);
    EXPECT_EQ(made[7]->value.payload.number, 7.0f);
}

TEST(EPropertiesArray, ReservedRoomServesTheFirstValuesAndLaterOnesComeFromThePool) {
    VyStringTable table;
    // Reserved before the first value (exactly, too few, none), and asked for too late.
    const struct {
        int reserve;
        bool afterFirst;
    } cases[] = {{4, false}, {1, false}, {0, false}, {-3, false}, {4, true}};
    for (const auto& c : cases) {
        EPropertiesArray properties;
        std::vector<ENamedValue*> made;
        if (c.afterFirst)
            made.push_back(properties.add(table.internString("v0")));
        properties.reserve(c.reserve);
        for (int i = static_cast<int>(made.size()); i < 30; i++) {
            ENamedValue* value = properties.findOrAdd(table.internString(("v" + std::to_string(i)).c_str()), true);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->value.type, vtUnset) << c.reserve << " " << i;
            value->value.setNumber(static_cast<float>(i));
            made.push_back(value);
        }
        EXPECT_EQ(std::set<ENamedValue*>(made.begin(), made.end()).size(), made.size()) << c.reserve;
        ASSERT_EQ(properties.entries().count(), 30);
        for (int i = 0; i < 30; i++) {
            EXPECT_EQ(properties.entries()[i], made[static_cast<size_t>(i)]) << c.reserve << " " << i;
            EXPECT_EQ(made[static_cast<size_t>(i)]->value.payload.number, static_cast<float>(i));
        }
    }
}
