#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "source/core/base/VyBuiltInNames.h"
#include "source/core/base/VyStringTable.h"

// hashName by hand, with h = length, step = (length >> 5) | 1, and for each round while
// remaining >= step: remaining -= step; h ^= (h << 5) + (h >> 2) + (signed) next byte.
//   "a":  h = 1, step 1: 1 ^ (32 + 0 + 97) = 1 ^ 129 = 128.
//   "\xC3\xA9" (two bytes, both negative as signed): h = 2: 2 ^ (64 + 0 - 61) = 2 ^ 3 = 1;
//         then 1 ^ (32 + 0 - 87) = 1 ^ 0xFFFFFFC9 = 0xFFFFFFC8.
//   "ab": h = 2: 2 ^ (64 + 97) = 163; 163 ^ (5216 + 40 + 98) = 163 ^ 5354 = 5193.
// A text of 64 bytes has step 3 and hashes only its first 21 bytes (64 / 3).
TEST(HashName, GoldenValues) {
    EXPECT_EQ(hashName(""), 0u);
    EXPECT_EQ(hashName("a"), 128u);
    EXPECT_EQ(hashName("ab"), 5193u);
    EXPECT_EQ(hashName("\xC3\xA9"), 0xFFFFFFC8u);
    EXPECT_EQ(hashName("picked"), 2244580041u);
}

TEST(HashName, LongTextsHashOnlyAPrefix) {
    std::string a(64, 'x'), b(64, 'x');
    b[21] = 'y';  // beyond the 21 hashed bytes
    EXPECT_EQ(hashName(a.c_str()), hashName(b.c_str()));
    b[20] = 'y';
    EXPECT_NE(hashName(a.c_str()), hashName(b.c_str()));
    std::string c(63, 'x'), d(63, 'x');
    d[62] = 'y';  // below 64 bytes every byte counts
    EXPECT_NE(hashName(c.c_str()), hashName(d.c_str()));
}

class StringTableTest : public ::testing::Test {
protected:
    void SetUp() override { previous = setStringTable(&table); }
    void TearDown() override { setStringTable(previous); }
    VyStringTable table;
    VyStringTable* previous = nullptr;
};

TEST_F(StringTableTest, InterningTwiceGivesSamePointerAndOneEntry) {
    std::string text = "lantern";
    EInternedString first = internString(text.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, text.c_str());  // a copy owned by the table
    EXPECT_STREQ(first, "lantern");
    std::string again = "lantern";
    EXPECT_EQ(internString(again.c_str()), first);
    EXPECT_EQ(table.entryCount(), 1);
    EXPECT_EQ(findInternedString("lantern"), first);
    EXPECT_EQ(findInternedString("lamp"), nullptr);
    EXPECT_EQ(table.entryCount(), 1);
    EXPECT_EQ(internString(nullptr), nullptr);
}

TEST_F(StringTableTest, EmptyTextIsInternable) {
    EInternedString empty = internString("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    EXPECT_EQ(internString(std::string().c_str()), empty);
}

TEST_F(StringTableTest, AddStringEntersPointerItselfAndNewestWins) {
    static const char older[] = "twin";
    static const char newer[] = "twin";
    EXPECT_EQ(table.addString(older), older);
    EXPECT_EQ(table.addString(newer), newer);
    EXPECT_EQ(table.entryCount(), 2);
    EXPECT_EQ(table.findString("twin")->text, newer);
}

TEST_F(StringTableTest, BuiltInNamesAreTheConstantsThemselvesAddedOnce) {
    table.addBuiltInNames();
    table.addBuiltInNames();
    EXPECT_EQ(table.entryCount(), BUILT_IN_NAME_COUNT);
    EXPECT_EQ(internString(std::string("picked").c_str()), builtInNames[BN_picked]);
    EXPECT_EQ(internString(std::string("bundle_get_progress").c_str()), builtInNames[BN_bundle_get_progress]);
    EXPECT_EQ(table.entryCount(), BUILT_IN_NAME_COUNT);
}

TEST(BuiltInNames, ListIsCompleteAndInOrder) {
    ASSERT_EQ(BUILT_IN_NAME_COUNT, 639);
    EXPECT_STREQ(builtInNames[0], "picked");
    EXPECT_STREQ(builtInNames[1], "used");
    EXPECT_STREQ(builtInNames[BN_BACKDROP], "BACKDROP");
    EXPECT_STREQ(builtInNames[BN_if], "if");
    EXPECT_STREQ(builtInNames[608], "bundle_get_progress");
    EXPECT_STREQ(builtInNames[638], "isAllowedMatch");
    for (int i = 0; i < BUILT_IN_NAME_COUNT; i++)
        for (int j = i + 1; j < BUILT_IN_NAME_COUNT; j++)
            ASSERT_STRNE(builtInNames[i], builtInNames[j]) << i << " " << j;
}

TEST_F(StringTableTest, CollidingLongTextsAreToldApartByTheChain) {
    std::string a = std::string(33, 'k') + std::string(67, 'A');
    std::string b = std::string(33, 'k') + std::string(67, 'B');
    ASSERT_EQ(hashName(a.c_str()), hashName(b.c_str()));
    EInternedString ia = internString(a.c_str());
    EInternedString ib = internString(b.c_str());
    EXPECT_NE(ia, ib);
    EXPECT_EQ(a, ia);
    EXPECT_EQ(b, ib);
    EXPECT_EQ(internString(a.c_str()), ia);
}

TEST_F(StringTableTest, LongTextsFitTheirBlocks) {
    EInternedString small = internString("small");
    std::string fits(65534, 'f');  // 65,535 bytes with its terminator: a fresh block
    EInternedString f = internString(fits.c_str());
    ASSERT_EQ(table.buffer().count(), 2);
    EXPECT_EQ(f, table.buffer()[1]->text);
    EXPECT_EQ(fits, f);
    std::string huge(70000, 'h');  // too long for any normal block: a block of its own
    EInternedString h = internString(huge.c_str());
    ASSERT_EQ(table.buffer().count(), 3);
    EXPECT_GE(table.buffer()[2]->capacity, 70001);
    EXPECT_EQ(huge, h);
    EXPECT_EQ(internString(huge.c_str()), h);
    std::string limit(65535, 'l');  // one byte too many for a normal block
    EXPECT_EQ(limit, internString(limit.c_str()));
    EXPECT_EQ(table.buffer().count(), 4);
    // Short texts still go into the first block with room.
    EInternedString later = internString("later");
    EXPECT_EQ(later, small + 6);
    EXPECT_EQ(fits, f);
    EXPECT_EQ(huge, h);
}

TEST(StringBuffer, TextsGoIntoTheFirstBlockWithRoomWhateverTheOrder) {
    // A plain model of the rule (every block, oldest first) against the buffer, over texts that
    // leave gaps of every size behind and fill them again later.
    EStringBuffer buffer;
    std::vector<int> used;
    std::vector<int> capacity;
    std::uint32_t seed = 777;
    for (int step = 0; step < 4000; step++) {
        seed = seed * 1103515245u + 12345u;
        const int pick = static_cast<int>((seed >> 16) % 100);
        const int length = pick < 90   ? static_cast<int>((seed >> 8) % 48)
                           : pick < 99 ? 2000 + static_cast<int>(seed % 9000)
                                       : 70000;
        const int n = length + 1;
        int block = -1;
        for (std::size_t i = 0; i < used.size() && block < 0; i++) {
            if (used[i] + n < capacity[i])
                block = static_cast<int>(i);
        }
        if (block < 0) {
            used.push_back(0);
            capacity.push_back(n < STRING_BUFFER_BLOCK_SIZE ? STRING_BUFFER_BLOCK_SIZE : n + 1);
            block = static_cast<int>(used.size()) - 1;
        }
        const std::string text(static_cast<std::size_t>(length), static_cast<char>('a' + step % 26));
        const char* copy = buffer.storeString(text.c_str());
        ASSERT_EQ(buffer.count(), static_cast<int>(used.size())) << "step " << step;
        ASSERT_EQ(copy, buffer[block]->text + used[static_cast<std::size_t>(block)]) << "step " << step;
        EXPECT_EQ(text, copy);
        used[static_cast<std::size_t>(block)] += n;
    }
}

// The "$" name asked for beside a text must always be what interning "$" + text gives, however
// the two came into the table: together (one stored copy), the "$" name first, the text first,
// or a newer entry of either added later.
TEST_F(StringTableTest, DollarTwinIsAlwaysTheInternedDollarName) {
    auto ask = [](const std::string& name, EInternedString* twin) {
        const std::string file = name + ".png";
        const char* texts[2] = {name.c_str(), file.c_str()};
        const size_t lengths[2] = {name.size(), file.size()};
        EInternedString out[2] = {};
        internStrings(texts, lengths, 2, out, twin);
        EXPECT_EQ(out[1], internString(file.c_str()));
        return out[0];
    };
    const std::string longName(300, 'n');
    static const char newerDollar[] = "$older_dollar";
    static const char newerName[] = "door";
    static const char newerPairDollar[] = "$pair";
    struct Case {
        const char* what;
        std::string name;
        std::function<void()> before;   // run before the first ask
        std::function<void()> between;  // run between the first and the second ask
    };
    const std::vector<Case> cases = {
        {"both new", "door", nullptr, nullptr},
        {"long name", longName, nullptr, nullptr},
        {"empty name", "", nullptr, nullptr},
        {"dollar name first", "older_dollar", [] { internString("$older_dollar"); }, nullptr},
        {"name first", "older_name", [] { internString("older_name"); }, nullptr},
        {"newer dollar entry", "older_dollar", nullptr, [] { getStringTable()->addString(newerDollar); }},
        {"newer name entry", "door", nullptr, [] { getStringTable()->addString(newerName); }},
        {"newer dollar entry of a pair", "pair", nullptr, [] { getStringTable()->addString(newerPairDollar); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            c.before();
        for (int round = 0; round < 2; round++) {
            EInternedString twin = nullptr;
            EInternedString name = ask(c.name, &twin);
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name, internString(c.name.c_str()));
            EXPECT_STREQ(name, c.name.c_str());
            EXPECT_EQ(twin, internString(("$" + c.name).c_str()));
            EXPECT_STREQ(twin, ("$" + c.name).c_str());
            if (round == 0 && c.between)
                c.between();
        }
    }
    // A name that is also its file ("gate" gives both): one text twice in one call.
    for (int round = 0; round < 2; round++) {
        const char* texts[2] = {"gate", "gate"};
        const size_t lengths[2] = {4, 4};
        EInternedString out[2] = {};
        EInternedString twin = nullptr;
        internStrings(texts, lengths, 2, out, &twin);
        EXPECT_EQ(out[0], internString("gate"));
        EXPECT_EQ(out[1], out[0]);
        EXPECT_EQ(twin, internString("$gate"));
    }
    EXPECT_EQ(internString("$older_dollar"), newerDollar);
    EXPECT_EQ(internString("door"), newerName);
    EXPECT_EQ(internString("$pair"), newerPairDollar);
}

// Many names asked for together with their "$" names: the index grows under them, and every
// name and "$" name stays what plain interning gives.
TEST_F(StringTableTest, DollarTwinsSurviveTheIndexGrowing) {
    constexpr int kNames = 5000;
    std::vector<EInternedString> names(kNames), twins(kNames);
    for (int i = 0; i < kNames; i++) {
        const std::string name = "element_" + std::to_string(i);
        const char* text = name.c_str();
        const size_t length = name.size();
        internStrings(&text, &length, 1, &names[i], &twins[i]);
    }
    for (int i = 0; i < kNames; i++) {
        const std::string name = "element_" + std::to_string(i);
        ASSERT_EQ(names[i], internString(name.c_str())) << i;
        ASSERT_EQ(twins[i], internString(("$" + name).c_str())) << i;
    }
    EXPECT_EQ(table.entryCount(), 2 * kNames);
}

// Names met a moment ago are found again quickly; that must hold across the index growing
// under them: each of the last names interned is still found as its own entry (a
// configuration key or an element's name looked up right after a scene added many names).
TEST_F(StringTableTest, RecentNamesAreFoundAsThemselvesAfterTheIndexGrows) {
    constexpr int kNames = 5000;
    constexpr int kLookBack = 64;
    std::vector<std::string> texts;
    for (int i = 0; i < kNames; i++) {
        texts.push_back("key_" + std::to_string(i));
        ASSERT_NE(internString(texts.back().c_str()), nullptr);
        for (int j = std::max(0, i - kLookBack); j <= i; j++) {
            VyStringTableEntry* entry = table.findString(texts[size_t(j)].c_str());
            ASSERT_NE(entry, nullptr) << "after " << i << " names, name " << j;
            ASSERT_STREQ(entry->text, texts[size_t(j)].c_str()) << "after " << i << " names";
        }
    }
}

// Texts given with their lengths may be parts of a longer text ("door" of "door:door.png|2"):
// only their own bytes are interned, stored terminated, whether new or found, alone, with a "$"
// name beside them or as the third text of a call.
TEST_F(StringTableTest, TextsWithLengthsNeedNoTerminator) {
    const std::string longName(200, 'w');  // its "$" name is built on the heap
    const std::string record = "door:door.png|2;" + longName + "|x";
    const char* at = record.c_str();
    struct Part {
        const char* text;
        size_t length;
    };
    const Part name = {at, 4}, file = {at + 5, 8}, third = {at + 5, 4}, longPart = {at + 16, longName.size()};
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        const char* longText = longPart.text;
        const size_t longLength = longPart.length;
        EInternedString longTwin = nullptr;
        EInternedString alone = nullptr;
        internStrings(&longText, &longLength, 1, &alone, &longTwin);
        EXPECT_EQ(alone, internString(longName.c_str()));
        EXPECT_EQ(longTwin, internString(("$" + longName).c_str()));
        for (bool withTwin : {true, false}) {
            const Part first = withTwin ? name : longPart;
            const char* texts[3] = {first.text, file.text, third.text};
            const size_t lengths[3] = {first.length, file.length, third.length};
            EInternedString out[3] = {};
            EInternedString twin = nullptr;
            internStrings(texts, lengths, 3, out, withTwin ? &twin : nullptr);
            EXPECT_EQ(out[0], internString(std::string(first.text, first.length).c_str()));
            EXPECT_EQ(std::string(out[0]), std::string(first.text, first.length));
            EXPECT_STREQ(out[1], "door.png");
            EXPECT_EQ(out[1], internString("door.png"));
            EXPECT_STREQ(out[2], "door");
            if (withTwin) {
                EXPECT_STREQ(twin, "$door");
                EXPECT_EQ(twin, internString("$door"));
            }
        }
    }
    EXPECT_EQ(findInternedString(record.c_str()), nullptr);
    EXPECT_EQ(findInternedString("door:door.png|2"), nullptr);
}

TEST_F(StringTableTest, ThreadsInterningTheSameNewTextsGetOnePointerEach) {
    constexpr int kThreads = 4;
    constexpr int kTexts = 2000;
    std::vector<std::vector<EInternedString>> results(kThreads, std::vector<EInternedString>(kTexts));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            ready++;
            while (ready < kThreads) {
            }
            for (int i = 0; i < kTexts; i++) {
                int k = (t % 2) ? kTexts - 1 - i : i;
                results[t][k] = internString(("name_" + std::to_string(k)).c_str());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kTexts; i++)
        for (int t = 1; t < kThreads; t++)
            ASSERT_EQ(results[t][i], results[0][i]) << i;
    EXPECT_EQ(table.entryCount(), kTexts);
}

TEST(StringTableInstall, ProcessTableServesWhenNoneIsInstalled) {
    VyStringTable* process = getStringTable();
    EInternedString name = internString("process_wide");
    VyStringTable fresh;
    VyStringTable* previous = setStringTable(&fresh);
    EXPECT_EQ(previous, process);
    EXPECT_EQ(findInternedString("process_wide"), nullptr);
    setStringTable(previous);
    EXPECT_EQ(findInternedString("process_wide"), name);
}
