// Scene files in both forms: the text compiler, the record form byte for byte, the checked
// record walker, and which file a scene name finds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "tests/support/LogText.h"
#include "tests/support/ScriptHarness.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes compile(const std::string& text) {
    Bytes out;
    ESceneLoader::compileText(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<std::int32_t>(text.size()), &out);
    return out;
}

std::vector<ESceneRecord> walk(const Bytes& bytes, ESceneLoader* loader) {
    loader->setData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::vector<ESceneRecord> records;
    ESceneRecord record;
    while (loader->nextRecord(&record))
        records.push_back(record);
    return records;
}

std::vector<ESceneRecord> walk(const Bytes& bytes) {
    ESceneLoader loader;
    return walk(bytes, &loader);
}

// A record written out as "tag/layout: fields", numbers as %g, the string quoted.
template <typename Record>
std::string describe(const Record& record) {
    std::string text = std::string(1, record.tag) + "/" + std::to_string(record.layout) + ":";
    char number[32];
    for (int i = 0; i < record.fieldCount; i++) {
        if (record.types[i] == 'i')
            std::snprintf(number, sizeof(number), " %d", record.intAt(i));
        else if (record.types[i] == 'f')
            std::snprintf(number, sizeof(number), " %g", static_cast<double>(record.floatAt(i)));
        else {
            text += std::string(" '") + record.text + "'";
            continue;
        }
        text += number;
    }
    return text;
}

std::string compileOne(const std::string& line) {
    auto records = walk(compile(line + "\n"));
    if (records.empty())
        return "(none)";
    std::string text = describe(records[0]);
    for (std::size_t i = 1; i < records.size(); i++)
        text += " | " + describe(records[i]);
    return text;
}

Bytes header(char tag, unsigned char layout) {
    return {static_cast<unsigned char>(tag), 0, 0, 0, layout, 0, 0, 0};
}

void append(Bytes* bytes, const Bytes& more) {
    bytes->insert(bytes->end(), more.begin(), more.end());
}

Bytes word(std::uint32_t value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

Bytes floatWord(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return word(bits);
}

}  // namespace

TEST(SceneFileText, LinesCompileToTheRecordsOfTheirLayouts) {
    struct Case {
        const char* line;
        const char* record;
    } cases[] = {
        // "K" with one number takes the second layout: frame 0 is implied by the layout.
        {"K 5", "K/1: 5"},
        {"K 12 0.25", "K/0: 12 0.25"},
        {"K -3 -1.5", "K/0: -3 -1.5"},
        // "C" with and without its two integers.
        {"C crop_frame", "C/1: 'crop_frame'"},
        {"C crop_frame:2:3", "C/0: 'crop_frame' 2 3"},
        // Counts, negative numbers; the sign of "v" is the scene's business, not the file's.
        {"X 3", "X/0: 3"},
        {"Q -4", "Q/0: -4"},
        {"v 10", "v/0: 10"},
        // A number field that starts with a letter fails; without another layout it is 0,
        // and so are the fields after it.
        {"X abc", "X/0: 0"},
        {"p 0.5 1", "p/0: 0.5 1 0 0"},
        {"y x 4", "y/0: 0 0"},
        {"W -", "W/0: 0"},
        // Only a leading digit (or "-" and a digit) makes a number; the rest of the token
        // counts digit by digit.
        {"q 1a", "q/0: 59"},
        {"u 2.75", "u/0: 2.75"},
        // The picture of "I" is the whole body, blanks included; other strings are one word.
        {"I my pictures/a b.png", "I/0: 'my pictures/a b.png'"},
        {"O door:door_open.png  extra", "O/0: 'door:door_open.png'"},
        {"   O  key.png|2", "O/0: 'key.png|2'"},
        {"F 110111111", "F/0: '110111111'"},
        // Unknown tags and tags without a body make nothing.
        {"% comment", "(none)"},
        {"O", "(none)"},
        {"O   ", "(none)"},
        {"G 1 1 255 128 0 1 0 1.5 1 7 1 2", "G/0: 1 1 255 128 0 1 0 1.5 1 7 1 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compileOne(c.line), c.record) << c.line;
}

TEST(SceneFileText, LineEndsAndLongLines) {
    // CR, LF and CR LF end lines; empty lines are nothing; the last line needs no line end.
    auto records = walk(compile("O a\r\nX 2\r\rK 5\n\n  \nK 1 7"));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(describe(records[0]), "O/0: 'a'");
    EXPECT_EQ(describe(records[1]), "X/0: 2");
    EXPECT_EQ(describe(records[2]), "K/1: 5");
    EXPECT_EQ(describe(records[3]), "K/0: 1 7");

    // A body keeps 255 characters; a string keeps what a signed length byte can say (127),
    // so the record form reads back whole.
    const std::string longName(300, 'n');
    auto longRecords = walk(compile("I " + longName + "\nm 3"));
    ASSERT_EQ(longRecords.size(), 2u);
    EXPECT_EQ(std::string(longRecords[0].text), std::string(127, 'n'));
    EXPECT_EQ(describe(longRecords[1]), "m/0: 3");

    // What follows the 255th body character is dropped, the line end still ends the line.
    auto cut = walk(compile("W " + std::string(253, '1') + " 99\nH 2"));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(describe(cut[1]), "H/0: 2");
    // The 255th body character is the last one kept: a number that ends on it is whole, one
    // that ends a character later loses its last digit.
    EXPECT_EQ(compileOne("K 1" + std::string(252, ' ') + "75"), "K/0: 1 75");
    EXPECT_EQ(compileOne("K 1" + std::string(253, ' ') + "75"), "K/0: 1 7");
}

TEST(SceneFileRecords, ByteForByteAndBack) {
    const Bytes bytes = compile("O ab\nK 5\nC g:2:-3\nI x\np 1.5 1 0 0.25\nc abcdef");
    Bytes expected;
    append(&expected, header('O', 0));
    append(&expected, {2, 'a', 'b', 0});
    append(&expected, header('K', 1));
    append(&expected, floatWord(5.0f));
    append(&expected, header('C', 0));
    append(&expected, {1, 'g', 0, 0});
    append(&expected, word(2));
    append(&expected, word(0xFFFFFFFDu));
    append(&expected, header('I', 0));
    append(&expected, {1, 'x', 0, 0});
    append(&expected, header('p', 0));
    append(&expected, floatWord(1.5f));
    append(&expected, word(1));
    append(&expected, word(0));
    append(&expected, floatWord(0.25f));
    append(&expected, header('c', 0));
    append(&expected, {6, 'a', 'b', 'c', 'd', 'e', 'f', 0});
    EXPECT_EQ(bytes, expected);

    // Read back: every record with its layout and fields; an empty string pads to 4 bytes.
    auto records = walk(bytes);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(describe(records[2]), "C/0: 'g' 2 -3");
    EXPECT_EQ(describe(records[4]), "p/0: 1.5 1 0 0.25");
    EXPECT_EQ(records[5].offset, static_cast<std::int32_t>(bytes.size()) - 16);
    EXPECT_EQ(compile("t "), Bytes{});

    // A tag the table does not know is its 8-byte header alone.
    Bytes unknown = header('#', 3);
    append(&unknown, compile("X 4\n"));
    auto withUnknown = walk(unknown);
    ASSERT_EQ(withUnknown.size(), 2u);
    EXPECT_FALSE(withUnknown[0].known);
    EXPECT_EQ(describe(withUnknown[1]), "X/0: 4");
}

TEST(SceneFileRecords, ABadRecordEndsTheWalkWithALogLine) {
    const Bytes good = compile("O a\nX 2\n");
    struct Case {
        const char* what;
        Bytes tail;
        bool atEnd;  // the bad record is the last bytes of the data
        const char* reason;
    } cases[] = {
        {"negative length",
         [] {
             Bytes b = header('O', 0);
             append(&b, {0x90, 'a', 0, 0});
             return b;
         }(),
         false, "a bad string"},
        {"string past the end",
         [] {
             Bytes b = header('O', 0);
             append(&b, {100, 'a', 'b', 0});
             return b;
         }(),
         false, "a bad string"},
        {"padding past the end",
         [] {
             Bytes b = header('c', 0);
             append(&b, {2, 'a', 'b'});
             return b;
         }(),
         true, "a bad string"},
        {"short header", Bytes{'X', 0, 0}, true, "the data ends"},
        {"short field",
         [] {
             Bytes b = header('p', 0);
             append(&b, floatWord(1.0f));
             append(&b, {1, 0});
             return b;
         }(),
         true, "the data ends"},
        {"unknown layout",
         [] {
             Bytes b = header('K', 2);
             append(&b, floatWord(1.0f));
             return b;
         }(),
         false, "an unknown layout"},
    };
    for (const Case& c : cases) {
        clearLogBuffer();
        Bytes bytes = good;
        append(&bytes, c.tail);
        if (!c.atEnd)
            append(&bytes, compile("Y 1\n"));  // never reached
        ESceneLoader loader;
        auto records = walk(bytes, &loader);
        ASSERT_EQ(records.size(), 2u) << c.what;
        EXPECT_EQ(describe(records[1]), "X/0: 2") << c.what;
        EXPECT_TRUE(loader.stoppedAtBadRecord()) << c.what;
        EXPECT_TRUE(logHas(std::string(c.reason) + " in the record at byte " + std::to_string(good.size())))
            << c.what << ": " << logText();
        // The walk stays ended.
        ESceneRecord record;
        EXPECT_FALSE(loader.nextRecord(&record)) << c.what;
    }
    clearLogBuffer();
    ESceneLoader clean;
    EXPECT_EQ(walk(good, &clean).size(), 2u);
    EXPECT_FALSE(clean.stoppedAtBadRecord());
    EXPECT_FALSE(logHas("in the record at byte"));
}

// The content loader's thread opens scene files while the main thread may be reading a path
// from the platform's shared path buffer: resolving an include path must not write there.
TEST(SceneFileFind, AnIncludePathLeavesTheSharedPathBufferAlone) {
    ScriptHarness harness;
    harness.mountFiles({{"data/hall/sub/deep.scene", "O deep"}});
    const char* held = makeDataPath("data/held.png");
    const std::string before = held;
    ESceneLoader loader;
    EInternedString folder = nullptr;
    ASSERT_TRUE(loader.openScene("data/hall", "../hall/sub/deep", &folder));
    EXPECT_STREQ(folder, "data/hall/sub");
    EXPECT_EQ(std::string(held), before);
}

TEST(SceneFileFind, RecordFormWinsThenTextThenTemplate) {
    ScriptHarness harness;
    Bytes record = compile("O from_records\n");
    harness.mountFiles({
        {"data/hall/both.scene", "O from_text\n"},
        {"data/hall/both.sceneb", std::string(record.begin(), record.end())},
        {"data/hall/plain.scene", "O plain_text"},
        {"data/hall/sub/deep.scene", "O deep"},
        {"data/sibling/near.scene", "O sibling"},
        {"data/templates/shared.scene", "O from_template\n"},
        {"data/templates/plain.scene", "O not_this_one\n"},
    });
    struct Case {
        const char* folder;
        const char* name;
        const char* firstElement;  // null: nothing found
        const char* folderAfter;
        bool recordForm;
    } cases[] = {
        {"data/hall", "both", "from_records", "data/hall", true},
        {"data/hall", "plain", "plain_text", "data/hall", false},
        {"data/hall", "shared", "from_template", "data/hall", false},
        {"data/hall", "sub/deep.scene", "deep", "data/hall/sub", false},
        {"data/hall/sub", "../../sibling/near", "sibling", "data/sibling", false},
        {"data/hall", "missing", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        ESceneLoader loader;
        EInternedString folder = nullptr;
        const bool found = loader.openScene(c.folder, c.name, &folder);
        ASSERT_EQ(found, c.firstElement != nullptr) << c.name;
        if (!found)
            continue;
        EXPECT_EQ(loader.readRecordForm(), c.recordForm) << c.name;
        EXPECT_STREQ(folder, c.folderAfter) << c.name;
        ESceneRecord first;
        ASSERT_TRUE(loader.nextRecord(&first)) << c.name;
        EXPECT_STREQ(first.text, c.firstElement) << c.name;
    }
}

TEST(SceneFileRecords, TheSceneWalkReadsWhatNextRecordReads) {
    // The scene's walk reads strings in place and fixed layouts from a size table; record for
    // record it must agree with the copying reader, also where a string lacks its terminator,
    // sits at the very end or is bad, and where short data leaves no room for the fast path.
    Bytes unterminated = header('O', 0);
    append(&unterminated, {3, 'a', 'b', 'c', 'd', 0, 0, 0});  // 'd' where the NUL belongs
    append(&unterminated, compile("H 2\n"));
    Bytes noTerminator = header('P', 0);
    append(&noTerminator, {2, 'p', 'q', 'r'});  // 'r' where the NUL belongs
    append(&noTerminator, compile("W 3\n"));
    Bytes endString = compile("X 1\nK 0 2\n");
    append(&endString, header('I', 0));
    append(&endString, {1, 'z', 0, 0});
    Bytes badLength = compile("O a\nK 7\n");
    append(&badLength, header('t', 0));
    append(&badLength, {0x81, 0, 0, 0});
    Bytes unknownBetween = compile("O a\n");
    append(&unknownBetween, header('#', 1));
    append(&unknownBetween, compile("C grp:1:2\nC other\nF 101\nD 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"));
    const std::string longName(127, 'n');
    const Bytes cases[] = {
        compile("O ab:pictures/ab.png\nI pictures/ab.png\nW 40\nH 30\nU 0.5\nV 0.75\nP root\nF 110111111\n"
                "X 3\nK 0 1.5\nK 50 2.25\nK 100 1.5\nq 1\nQ 4\nu -20\nv -15\nT 2 1 1 2 1 1 0 5\n"
                "G 1 0 255 255 255 0 0 0 0 0 0 0\na 1 2 3 4 5 6 7 8 1 2 3 4\ny 2 3\nM 1 0\n"),
        compile("O " + longName + "\nt " + longName + "\nL x\nc y\ns 2\n"),
        compile("O \nO a\nI b\n"),
        unterminated,
        noTerminator,
        endString,
        badLength,
        unknownBetween,
        Bytes{'X', 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0},
        Bytes{},
    };
    int caseIndex = 0;
    for (const Bytes& bytes : cases) {
        ESceneLoader copying;
        std::vector<std::string> expected;
        for (const ESceneRecord& record : walk(bytes, &copying))
            expected.push_back(describe(record) + " @" + std::to_string(record.offset));
        ESceneLoader viewing;
        viewing.setData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        std::vector<std::string> seen;
        std::int32_t lastEnd = 0;
        viewing.walkRecords([&](const auto& view) {
            seen.push_back(describe(view) + " @" + std::to_string(view.offset));
            EXPECT_EQ(view.offset, lastEnd) << caseIndex;
            EXPECT_EQ(viewing.position, view.end) << caseIndex;
            lastEnd = view.end;
        });
        EXPECT_EQ(seen, expected) << caseIndex;
        EXPECT_EQ(viewing.stoppedAtBadRecord(), copying.stoppedAtBadRecord()) << caseIndex;
        ESceneLoader stepping;
        stepping.setData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        std::vector<std::string> stepped;
        ESceneRecordView view;
        while (stepping.nextView(&view))
            stepped.push_back(describe(view) + " @" + std::to_string(view.offset));
        EXPECT_EQ(stepped, expected) << caseIndex;
        caseIndex++;
    }
}
