#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "platform/game/KRandom.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/save/VySaveStream.h"
#include "source/save/ZipData.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/AllocationMeter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class SaveStreamTest : public ::testing::Test {
protected:
    // Writes a stream of the given version whose body is written by body; true when every
    // item and the file write succeeded.
    template <typename Body>
    bool write(const std::string& path, Body body, std::int32_t version = SAVE_STREAM_VERSION) {
        VySaveStream stream(harness.content());
        if (!stream.beginWrite(version))
            return false;
        bool ok = body(stream);
        return stream.openWrite(path.c_str()) && stream.close() && ok;
    }

    ScriptHarness harness;
    ScratchFolder folder;
};

TEST_F(SaveStreamTest, TypedItemsAndReferencesRoundTrip) {
    VyScene* hall = harness.addScene("hall");
    ESceneElement* lamp = harness.addElement("lamp", hall);
    VyInventoryItem key(harness.intern("key"));
    harness.content()->inventoryItems.append(&key);
    VyScriptContext* context = hall->scriptContext;
    VyScriptTask* quest = context->findOrCreateTask(harness.intern("quest"));
    VyScriptSignal* bell = context->findOrCreateSignal(harness.intern("bell"));
    VyScriptFunction* greet = context->findOrCreateFunction(harness.intern("greet"));
    const std::string longText(65535, 'x');

    // An array value holding a number, a null entry, a text and an array of an element.
    EValue listValue;
    listValue.setPointer(vtArray, context->newArray());
    EArray<EValue*>* list = EValue::asArray(&listValue);
    EValue one, word, innerValue, lampValue;
    one.setNumber(1.5f);
    word.setText(harness.intern("word"));
    lampValue.setPointer(vtElement, lamp);
    innerValue.setPointer(vtArray, context->newArray());
    storeArrayEntry(EValue::asArray(&innerValue), 0, &lampValue);
    storeArrayEntry(list, 0, &one);
    storeArrayEntry(list, 2, &word);
    storeArrayEntry(list, 3, &innerValue);

    const std::string path = folder.at("trip.sav");
    ASSERT_TRUE(write(path, [&](VySaveStream& s) {
        std::int32_t number = -123456;
        float real = 0.1f;
        std::int64_t time = 0x123456789ALL;
        std::uint8_t byte = 200;
        EInternedString none = nullptr, empty = harness.intern(""), text = harness.intern(longText.c_str());
        ESceneElement* element = lamp;
        VyScene* scene = hall;
        VyInventoryItemBase* item = &key;
        VyScriptTask* task = quest;
        VyScriptSignal* signal = bell;
        VyScriptFunction* function = greet;
        ESceneGroup* group = nullptr;
        return s.serializeInt(number) && s.serializeFloat(real) && s.serializeTime(time) && s.serializeByte(byte) &&
               s.serializeString(none) && s.serializeString(empty) && s.serializeString(text) &&
               s.serializeElementRef(element) && s.serializeSceneRef(scene) && s.serializeInventoryItemRef(item) &&
               s.serializeTaskRef(task) && s.serializeSignalRef(signal) && s.serializeFunctionRef(function) &&
               s.serializeGroupRef(group) && s.serializeValue(listValue);
    }));

    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    EXPECT_EQ(stream.version, SAVE_STREAM_VERSION);
    std::int32_t number = 0;
    float real = 0;
    std::int64_t time = 0;
    std::uint8_t byte = 0;
    EInternedString none = harness.intern("was"), empty = nullptr, text = nullptr;
    ESceneElement* element = nullptr;
    VyScene* scene = nullptr;
    VyInventoryItemBase* item = nullptr;
    VyScriptTask* task = nullptr;
    VyScriptSignal* signal = nullptr;
    VyScriptFunction* function = nullptr;
    // Reading never looks at what the target held before.
    ESceneGroup* group = reinterpret_cast<ESceneGroup*>(&number);
    EValue value;
    ASSERT_TRUE(
        stream.serializeInt(number) && stream.serializeFloat(real) && stream.serializeTime(time) &&
        stream.serializeByte(byte) && stream.serializeString(none) && stream.serializeString(empty) &&
        stream.serializeString(text) && stream.serializeElementRef(element) && stream.serializeSceneRef(scene) &&
        stream.serializeInventoryItemRef(item) && stream.serializeTaskRef(task) && stream.serializeSignalRef(signal) &&
        stream.serializeFunctionRef(function) && stream.serializeGroupRef(group) && stream.serializeValue(value));
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(number, -123456);
    EXPECT_EQ(real, 0.1f);
    EXPECT_EQ(time, 0x123456789ALL);
    EXPECT_EQ(byte, 200);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(empty, harness.intern(""));
    EXPECT_EQ(text, harness.intern(longText.c_str()));
    EXPECT_EQ(element, lamp);
    EXPECT_EQ(scene, hall);
    EXPECT_EQ(item, &key);
    EXPECT_EQ(task, quest);
    EXPECT_EQ(signal, bell);
    EXPECT_EQ(function, greet);
    EXPECT_EQ(group, nullptr);
    // A fresh array with exactly the stored entries, the null entry still null.
    ASSERT_EQ(value.type, vtArray);
    EArray<EValue*>* read = EValue::asArray(&value);
    ASSERT_NE(read, list);
    ASSERT_EQ(read->count(), 4);
    EXPECT_EQ((*read)[0]->payload.number, 1.5f);
    EXPECT_EQ((*read)[1], nullptr);
    EXPECT_EQ((*read)[2]->payload.text, harness.intern("word"));
    EArray<EValue*>* inner = EValue::asArray((*read)[3]);
    ASSERT_TRUE(inner && inner->count() == 1);
    EXPECT_EQ((*inner)[0]->payload.pointer, lamp);
}

TEST_F(SaveStreamTest, ReadingReplacesArraysAndResolvesByName) {
    VyScene* hall = harness.addScene("hall");
    VyScene* gone = harness.addScene("gone");
    ESceneElement* vase = harness.addElement("vase", gone);
    VyScriptFunction* ring = hall->scriptContext->findOrCreateFunction(harness.intern("ring"));
    const std::string path = folder.at("refs.sav");
    ASSERT_TRUE(write(path, [&](VySaveStream& s) {
        ESceneElement* element = vase;
        VyScene* scene = nullptr;
        VyScriptFunction* function = ring;
        EValue empty;
        empty.setPointer(vtArray, harness.context()->newArray());
        return s.serializeElementRef(element) && s.serializeSceneRef(scene) && s.serializeFunctionRef(function) &&
               s.serializeValue(empty);
    }));
    // The element's scene leaves the content; the function's scene forgets the function.
    harness.content()->scenes.remove(gone);
    hall->scriptContext->functions.remove(ring);

    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    ESceneElement* element = vase;
    // A null reference read clears what the target held.
    VyScene* scene = hall;
    VyScriptFunction* function = nullptr;
    EValue value;
    EArray<EValue*>* held = harness.context()->newArray();
    value.setPointer(vtArray, held);
    EValue kept;
    storeArrayEntry(held, 0, &kept);
    ASSERT_TRUE(stream.serializeElementRef(element));
    ASSERT_TRUE(stream.serializeSceneRef(scene));
    ASSERT_TRUE(stream.serializeFunctionRef(function));
    ASSERT_TRUE(stream.serializeValue(value));
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(scene, nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_NE(function, ring);
    EXPECT_EQ(function, hall->scriptContext->findOrCreateFunction(harness.intern("ring")));
    EXPECT_NE(EValue::asArray(&value), held);
    EXPECT_EQ(EValue::asArray(&value)->count(), 0);
    EXPECT_EQ(held->count(), 1);
    harness.content()->scenes.append(gone);
}

// Damage of every kind fails the first record it touches, never an earlier one.
TEST_F(SaveStreamTest, DamagedFilesFailAtTheirFirstBadRecord) {
    auto body = [](VySaveStream& s) {
        bool ok = true;
        for (std::int32_t i = 1; i <= 3; i++)
            ok = ok && s.serializeInt(i);
        return ok;
    };
    const std::string good = folder.at("good.sav");
    const std::string other = folder.at("other.sav");
    ASSERT_TRUE(write(good, body));
    ASSERT_TRUE(write(other, body));
    const std::string bytes = readBytes(good);
    ASSERT_EQ(bytes.size(), 6u * 5u);  // three header and three body records of 4 + 1 bytes

    // How many body items read before the first failure, or -1 when the header fails.
    auto itemsRead = [&](const std::string& fileBytes) {
        const std::string path = folder.at("damaged.sav");
        writeBytes(path, fileBytes);
        VySaveStream stream(harness.content());
        if (!stream.openRead(path.c_str()))
            return -1;
        int read = 0;
        for (std::int32_t value = 0; read < 3 && stream.serializeInt(value) && value == read + 1;)
            read++;
        return read;
    };
    std::string flipped = bytes;
    flipped[17] ^= 0x10;
    std::string inserted = bytes;
    inserted.insert(15, 1, '\0');
    // The second header number of another file: a valid record at its place, with another
    // number (the header numbers are random).
    std::string mixed = bytes.substr(0, 5) + readBytes(other).substr(5, 5) + bytes.substr(10);
    ASSERT_NE(readBytes(other).substr(5, 5), bytes.substr(5, 5));
    struct Case {
        const char* what;
        std::string fileBytes;
        int expected;
    } cases[] = {
        {"intact", bytes, 3},
        {"a flipped bit in the first body record", flipped, 0},
        {"a byte inserted before the body", inserted, 0},
        {"cut inside the third body record", bytes.substr(0, 28), 2},
        {"cut after the second body record", bytes.substr(0, 25), 2},
        {"header numbers that differ", mixed, -1},
        {"cut inside the header", bytes.substr(0, 12), -1},
        {"empty", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(itemsRead(c.fileBytes), c.expected) << c.what;
}

// Far into a long file, where the read has restored and checked many runs of bytes: a bit
// flipped in any record, or in its check byte, fails the read at that record and at no record
// before it, at every scrambling width. The body starts with a record of the longest length,
// so that the bytes are restored from odd places on, then alternates a number and a number
// value (two records, read together as a run when they check), every record 4 + 1 bytes.
TEST_F(SaveStreamTest, DamageFarIntoALongFileFailsAtItsRecord) {
    constexpr int ITEMS = 20000;  // 30,000 records, about 150,000 bytes
    std::vector<std::uint8_t> longRecord(SAVE_RECORD_LIMIT - 1, 0x5A);
    constexpr std::size_t ITEMS_START = 15 + SAVE_RECORD_LIMIT;
    auto body = [&](VySaveStream& s) {
        bool ok = s.serializeRecord(longRecord.data(), SAVE_RECORD_LIMIT - 1);
        for (std::int32_t i = 0; i < ITEMS && ok; i++) {
            if (i % 2 == 0) {
                std::int32_t number = i;
                ok = s.serializeInt(number);
            } else {
                EValue value;
                value.setNumber(static_cast<float>(i));
                ok = s.serializeValue(value);
            }
        }
        return ok;
    };
    const std::string good = folder.at("long.sav");
    ASSERT_TRUE(write(good, body));
    const std::string bytes = readBytes(good);
    ASSERT_EQ(bytes.size(), ITEMS_START + 5u * (ITEMS / 2 * 3));

    // The items read whole before the first failure.
    auto itemsRead = [&](const std::string& fileBytes) {
        const std::string path = folder.at("damaged.sav");
        writeBytes(path, fileBytes);
        VySaveStream stream(harness.content());
        std::vector<std::uint8_t> first(longRecord.size());
        if (!stream.openRead(path.c_str()) || !stream.serializeRecord(first.data(), SAVE_RECORD_LIMIT - 1))
            return -1;
        int read = 0;
        for (; read < ITEMS; read++) {
            if (read % 2 == 0) {
                std::int32_t number = -1;
                if (!stream.serializeInt(number) || number != read)
                    break;
            } else {
                EValue value;
                if (!stream.serializeValue(value) || value.type != vtNumber ||
                    value.payload.number != static_cast<float>(read))
                    break;
            }
        }
        return read;
    };
    // The item a record of the body belongs to: each pair of items is three records.
    auto itemOf = [&](std::size_t position) {
        const std::size_t record = (position - ITEMS_START) / 5;
        return static_cast<int>(record / 3 * 2 + (record % 3 == 0 ? 0 : 1));
    };
    for (const int lanes : {1, 8, 32}) {
        if (!saveScrambleLanesAvailable(lanes))
            continue;
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        limitSaveScrambleLanes(lanes);
        EXPECT_EQ(itemsRead(bytes), ITEMS);
        for (const std::size_t position :
             {ITEMS_START, std::size_t{98304}, std::size_t{131071}, std::size_t{131072}, std::size_t{131075},
              std::size_t{196607}, std::size_t{196608}, std::size_t{196610}, bytes.size() - 6, bytes.size() - 1}) {
            std::string damaged = bytes;
            damaged[position] ^= 0x04;
            EXPECT_EQ(itemsRead(damaged), itemOf(position)) << "a bit flipped at " << position;
        }
    }
    limitSaveScrambleLanes(32);
}

// A deferred write names its records' sizes in file order (a record longer than a run among
// them, between runs and last), and a read skips records of those sizes to the file's end,
// stopping at the first damaged one.
TEST_F(SaveStreamTest, RecordSizesOfADeferredWriteWalkItsFile) {
    std::vector<std::uint8_t> longRecord(20000, 0x33);
    std::vector<std::uint16_t> expected = {4, 4, 4};  // the header
    std::vector<std::uint16_t> sizes;
    auto body = [&](VySaveStream& s) {
        s.deferScrambling();
        bool ok = true;
        for (int i = 0; i < 3000 && ok; i++) {
            std::uint8_t byte = static_cast<std::uint8_t>(i);
            std::int32_t number = i;
            EInternedString text = internString(std::string(static_cast<std::size_t>(i % 40), 'k').c_str());
            ok = s.serializeByte(byte) && s.serializeInt(number) && s.serializeString(text);
            expected.insert(expected.end(), {1, 4, 4, static_cast<std::uint16_t>(i % 40)});
            if (i == 1700) {
                ok = ok && s.serializeRecord(longRecord.data(), static_cast<int>(longRecord.size()));
                expected.push_back(static_cast<std::uint16_t>(longRecord.size()));
            }
        }
        ok = ok && s.serializeRecord(longRecord.data(), static_cast<int>(longRecord.size()));
        expected.push_back(static_cast<std::uint16_t>(longRecord.size()));
        sizes = s.deferredRecordSizes();
        return ok;
    };
    const std::string good = folder.at("walked.sav");
    ASSERT_TRUE(write(good, body));
    ASSERT_EQ(sizes, expected);
    const std::string bytes = readBytes(good);

    // Whether the records from the header on skip to the file's end.
    auto skipsWhole = [&](const std::string& fileBytes, std::size_t records) {
        const std::string path = folder.at("skipped.sav");
        writeBytes(path, fileBytes);
        VySaveStream stream(nullptr);
        return stream.openRead(path.c_str()) && stream.skipRecords(sizes.data() + 3, records) &&
               stream.remainingBytes() == 0;
    };
    EXPECT_TRUE(skipsWhole(bytes, sizes.size() - 3));
    // A bit flipped in the middle fails the walk, and a walk of the records before it stops
    // short of the end; one flipped in the last record fails only that.
    std::string damaged = bytes;
    damaged[bytes.size() / 2] ^= 0x20;
    EXPECT_FALSE(skipsWhole(damaged, sizes.size() - 3));
    std::string lastDamaged = bytes;
    lastDamaged[bytes.size() - 2] ^= 0x01;
    EXPECT_FALSE(skipsWhole(lastDamaged, sizes.size() - 3));
    const std::string path = folder.at("skipped.sav");
    VySaveStream stream(nullptr);
    ASSERT_TRUE(stream.openRead(path.c_str()));
    EXPECT_TRUE(stream.skipRecords(sizes.data() + 3, sizes.size() - 4));
    EXPECT_EQ(stream.remainingBytes(), static_cast<std::int64_t>(longRecord.size() + 1));
}

// Texts of every length up to a little past two words, each followed by a number: a bit flipped
// anywhere in a text's bytes or in its check byte fails that text and no text before it, also
// for the last text, which ends the file; cut inside the last text, the texts before it read.
TEST_F(SaveStreamTest, EveryByteOfATextIsChecked) {
    constexpr int LONGEST = 17;
    std::vector<EInternedString> texts;
    for (int n = 0; n <= LONGEST; n++) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += static_cast<char>('a' + (n + i) % 26);
        texts.push_back(harness.intern(text.c_str()));
    }
    const std::string path = folder.at("texts.sav");
    ASSERT_TRUE(write(path, [&](VySaveStream& s) {
        bool ok = true;
        for (std::int32_t n = 0; n <= LONGEST; n++) {
            EInternedString text = texts[static_cast<std::size_t>(n)];
            ok = ok && s.serializeString(text) && s.serializeInt(n);
        }
        return ok;
    }));
    const std::string bytes = readBytes(path);

    // How many texts (with their numbers) read back whole before the first failure.
    auto textsRead = [&](const std::string& fileBytes) {
        const std::string damaged = folder.at("damaged_texts.sav");
        writeBytes(damaged, fileBytes);
        VySaveStream stream(harness.content());
        if (!stream.openRead(damaged.c_str()))
            return -1;
        int read = 0;
        for (std::int32_t n = 0; n <= LONGEST; n++) {
            EInternedString text = nullptr;
            std::int32_t number = -1;
            if (!stream.serializeString(text) || text != texts[static_cast<std::size_t>(n)] ||
                !stream.serializeInt(number) || number != n)
                break;
            read++;
        }
        return read;
    };
    ASSERT_EQ(textsRead(bytes), LONGEST + 1);
    // The header's three records, then per text its length, its bytes and its number.
    std::size_t position = 15;
    for (int n = 0; n <= LONGEST; n++) {
        const std::size_t textAt = position + 5;
        for (int b = 0; b <= n; b++) {
            std::string flipped = bytes;
            flipped[textAt + static_cast<std::size_t>(b)] ^= 0x01;
            EXPECT_EQ(textsRead(flipped), n) << "text of " << n << " bytes, byte " << b;
        }
        position = textAt + static_cast<std::size_t>(n) + 1 + 5;
    }
    ASSERT_EQ(position, bytes.size());
    const std::size_t lastTextAt = bytes.size() - 5 - (LONGEST + 1);
    EXPECT_EQ(textsRead(bytes.substr(0, lastTextAt + LONGEST / 2)), LONGEST);

    // A short text that ends the file, with fewer bytes after it than two words.
    const std::string endPath = folder.at("text_at_end.sav");
    EInternedString word = harness.intern("abc");
    ASSERT_TRUE(write(endPath, [&](VySaveStream& s) { return s.serializeString(word); }));
    const std::string endBytes = readBytes(endPath);
    auto endRead = [&](const std::string& fileBytes) {
        writeBytes(endPath, fileBytes);
        VySaveStream stream(harness.content());
        EInternedString text = nullptr;
        return stream.openRead(endPath.c_str()) && stream.serializeString(text) && text == word;
    };
    EXPECT_TRUE(endRead(endBytes));
    for (std::size_t b = endBytes.size() - 4; b < endBytes.size(); b++) {
        std::string flipped = endBytes;
        flipped[b] ^= 0x01;
        EXPECT_FALSE(endRead(flipped)) << "byte " << b;
    }
    EXPECT_FALSE(endRead(endBytes.substr(0, endBytes.size() - 1)));
}

TEST_F(SaveStreamTest, LimitsOfRecordsAndValues) {
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.beginWrite());
    std::string tooLong(65536, 'y');
    EInternedString text = harness.intern(tooLong.c_str());
    EXPECT_FALSE(stream.serializeString(text));
    std::uint8_t big[SAVE_RECORD_LIMIT] = {};
    EXPECT_FALSE(stream.serializeRecord(big, SAVE_RECORD_LIMIT));
    EXPECT_TRUE(stream.serializeRecord(big, SAVE_RECORD_LIMIT - 1));

    // Arrays nested deeper than the limit are refused rather than recursed into.
    EValue values[SAVE_VALUE_DEPTH_LIMIT + 1];
    for (int i = 0; i < SAVE_VALUE_DEPTH_LIMIT; i++) {
        values[i].setPointer(vtArray, harness.context()->newArray());
        storeArrayEntry(EValue::asArray(&values[i]), 0, &values[i + 1]);
    }
    EXPECT_FALSE(stream.serializeValue(values[0]));
    EXPECT_TRUE(stream.serializeValue(values[1]));
}

namespace {

// The hostile body of the test below read again: what went wrong, empty when nothing did.
std::string hostileReadFaults(VyContent* content, const std::string& path) {
    VySaveStream stream(content);
    if (!stream.openRead(path.c_str()))
        return "not opened";
    EValue block, indexing, array;
    block.setNumber(4.0f);
    std::string faults;
    if (!stream.serializeValue(block) || !stream.serializeValue(indexing))
        faults += "a kind without payload stopped the read; ";
    if (block.type != vtNone || block.payload.word != 0u || indexing.type != vtNone)
        faults += "a kind without payload was kept; ";
    if (stream.serializeValue(array))
        faults += "the huge count was taken; ";
    return faults;
}

// The read in a child of its own, whose allocations the test caps.
int readHostileStream(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return 2;
    ScriptHarness harness;
    const std::string faults = hostileReadFaults(harness.content(), args[0]);
    if (!faults.empty())
        std::fprintf(stderr, "%s\n", faults.c_str());
    return faults.empty() ? 0 : 1;
}

[[maybe_unused]] const bool hostileReaderRegistered = registerChildRole("hostile-stream-reader", readHostileStream);

}  // namespace

// Hand-made bodies: a count the file cannot hold, and kinds whose payload cannot travel.
TEST_F(SaveStreamTest, HostileCountsAndKindsAreRefusedOrCleared) {
    const std::string path = folder.at("hostile.sav");
    ASSERT_TRUE(write(path, [](VySaveStream& s) {
        std::int32_t arrayKind = vtArray, hugeCount = 0x7FFFFFF0;
        std::int32_t blockKind = vtBlock, indexingKind = vtIndexing;
        return s.serializeInt(blockKind) && s.serializeInt(indexingKind) && s.serializeInt(arrayKind) &&
               s.serializeInt(hugeCount);
    }));
    // A count taken unchecked would be refused all the same once the bytes run out, but only
    // after an array of gigabytes was grown. So the read runs first in a child whose single
    // allocations are capped at 64 MB, where such a count ends the child at once (the address
    // sanitizer's report), and here only when it passed there.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string("ASAN_OPTIONS=") + (inherited ? std::string(inherited) + ":" : "") +
                                "max_allocation_size_mb=64:allocator_may_return_null=0";
    const pid_t child = spawnChildRole("hostile-stream-reader", {path}, "", -1, {options});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the capped read ended with status " << status;

    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    EValue block, indexing, array;
    block.setNumber(4.0f);
    EXPECT_TRUE(stream.serializeValue(block));
    EXPECT_TRUE(stream.serializeValue(indexing));
    EXPECT_EQ(block.type, vtNone);
    EXPECT_EQ(block.payload.word, 0u);
    EXPECT_EQ(indexing.type, vtNone);
    EXPECT_FALSE(stream.serializeValue(array));
}

namespace {

// Reads each file's values one after another until one fails, with the heap watched and capped
// at the bound above (a read past it ends the child at once); prints what each took.
int readBoundedStream(const std::vector<std::string>& args) {
    ScriptHarness harness;
    for (const std::string& path : args) {
        const std::size_t fileSize = std::filesystem::file_size(path);
        std::fprintf(stderr, "reading %s\n", path.c_str());
        allocationMeter::start(SAVE_READ_MEMORY_MULTIPLE * fileSize + SAVE_READ_MEMORY_FIXED);
        {
            VySaveStream stream(harness.content());
            if (stream.openRead(path.c_str())) {
                EValue value;
                while (stream.serializeValue(value)) {
                }
            }
        }
        allocationMeter::stop();
        std::fprintf(stderr, "read of %zu bytes held at most %zu bytes (%.1f times)\n", fileSize,
                     allocationMeter::peak(), double(allocationMeter::peak()) / double(fileSize));
    }
    return 0;
}

[[maybe_unused]] const bool boundedReaderRegistered = registerChildRole("bounded-stream-reader", readBoundedStream);

}  // namespace

// The heap a read takes stays below SAVE_READ_MEMORY_MULTIPLE times the bytes of its file (plus
// a fixed part), however its arrays nest: each nested array's count is checked against the bytes
// that the arrays around it have not claimed for their own entries, not against the same bytes
// again at every level (62 levels of counts, each claiming what the file has left, asked for a
// gigabyte from 4 megabytes). Values and arrays take about 8 times their bytes (the file is held
// twice); a reference to a task that does not exist makes it, some 18 times its bytes. The
// files are read in a child whose heap is capped at the bound.
TEST_F(SaveStreamTest, AReadTakesMemoryBoundedByItsBytesHoweverArraysNest) {
    if (!allocationMeter::available())
        GTEST_SKIP() << "the heap is watched through the address sanitizer's allocation hooks";
    std::uint8_t filler[SAVE_RECORD_LIMIT - 1] = {};
    const std::int32_t arrayKind = vtArray;
    // Arrays in arrays, each counting as many entries as the rest of the file could hold by
    // itself, each entry present; then bytes of no value.
    constexpr int LEVELS = 62;
    constexpr int FILLERS = 4;
    constexpr std::int64_t HEADER = 15, LEVEL = 12;
    constexpr std::int64_t NESTED_SIZE = HEADER + LEVELS * LEVEL + FILLERS * SAVE_RECORD_LIMIT;
    ASSERT_TRUE(write(folder.at("nested.sav"), [&](VySaveStream& s) {
        bool ok = true;
        for (int level = 0; level < LEVELS; level++) {
            std::int32_t kind = arrayKind;
            std::int32_t count = static_cast<std::int32_t>((NESTED_SIZE - (HEADER + level * LEVEL + 10)) / 2);
            std::uint8_t present = 1;
            ok = ok && s.serializeInt(kind) && s.serializeInt(count) && s.serializeByte(present);
        }
        for (int i = 0; i < FILLERS; i++)
            ok = ok && s.serializeRecord(filler, sizeof filler);
        return ok;
    }));
    ASSERT_EQ(std::filesystem::file_size(folder.at("nested.sav")), std::uintmax_t(NESTED_SIZE));
    // A valid file of many small values: an array of 10,000 arrays, and one of 4,000 references
    // to tasks of as many names (each read makes its task).
    ASSERT_TRUE(write(folder.at("wide.sav"), [&](VySaveStream& s) {
        std::int32_t kind = arrayKind, count = 10000, empty = 0;
        bool ok = s.serializeInt(kind) && s.serializeInt(count);
        for (int i = 0; i < count; i++) {
            std::uint8_t present = 1;
            ok = ok && s.serializeByte(present) && s.serializeInt(kind) && s.serializeInt(empty);
        }
        return ok;
    }));
    ASSERT_TRUE(write(folder.at("tasks.sav"), [&](VySaveStream& s) {
        std::int32_t kind = arrayKind, count = 4000, taskKind = vtTask;
        bool ok = s.serializeInt(kind) && s.serializeInt(count);
        EInternedString scene = harness.scene()->fullName;
        for (int i = 0; i < count; i++) {
            std::uint8_t present = 1;
            EInternedString name = harness.intern(("t" + std::to_string(i)).c_str());
            ok = ok && s.serializeByte(present) && s.serializeInt(taskKind) && s.serializeString(scene) &&
                 s.serializeString(name);
        }
        return ok;
    }));
    const pid_t child = spawnChildRole("bounded-stream-reader",
                                       {folder.at("nested.sav"), folder.at("wide.sav"), folder.at("tasks.sav")}, "");
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the reads ended with status " << status << " (" << ALLOCATION_CAP_EXCEEDED << ": one went past the bound)";
}

// ---- Tasks in the binary stream -----------------------------------------------------------

class TaskStreamTest : public SaveStreamTest {
protected:
    void SetUp() override {
        door = harness.addElement("door");
        box = harness.addElement("box");
        lamp = harness.addElement("lamp");
        harness.load("task quest {\n}\n");
        quest = harness.context()->findOrCreateTask(harness.intern("quest"));
    }

    ESceneElement* door = nullptr;
    ESceneElement* box = nullptr;
    ESceneElement* lamp = nullptr;
    VyScriptTask* quest = nullptr;
};

TEST_F(TaskStreamTest, StateAndSubTasksByStreamVersion) {
    struct Case {
        std::int32_t version;
        float expectedCompleted;  // -1: the field is not in the stream
        float expectedEnabled;
        bool subTasks;
    } cases[] = {
        {9, -1, -1, false},
        {10, -1, -1, true},
        {18, 1, -1, true},
        {37, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        quest->subTasks.removeAll();
        // A completed task whose first sub-task is temporarily disabled (saved as enabled).
        quest->setState(TASK_COMPLETED);
        quest->findOrCreateSubTask(door)->setState(TASK_DISABLED);
        quest->subTasks[0]->temporarilyDisabled = true;
        quest->findOrCreateSubTask(box)->setState(TASK_SETTLED);
        quest->setState(TASK_DISABLED);
        quest->temporarilyDisabled = true;
        quest->isCompletedValue.setNumber(1.0f);
        const std::string path = folder.at("task.sav");
        ASSERT_TRUE(write(
            path, [&](VySaveStream& s) { return quest->serializeBinary(&s); }, c.version));

        // Read back into the task made fresh: no sub-tasks, state 1, flags cleared.
        quest->subTasks.removeAll();
        quest->temporarilyDisabled = false;
        quest->setState(TASK_DISABLED);
        quest->isCompletedValue.setNumber(-1.0f);
        quest->isEnabledValue.setNumber(-1.0f);
        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.openRead(path.c_str()));
        EXPECT_EQ(stream.version, c.version);
        ASSERT_TRUE(quest->serializeBinary(&stream));
        if (c.version < 10) {
            EXPECT_EQ(quest->state, TASK_DISABLED);
            EXPECT_EQ(quest->isCompletedValue.payload.number, -1.0f);
            EXPECT_TRUE(quest->subTasks.isEmpty());
            continue;
        }
        EXPECT_EQ(quest->state, TASK_ENABLED);
        // Without the field, is_completed keeps what the state change left.
        EXPECT_EQ(quest->isCompletedValue.payload.number, c.expectedCompleted);
        // Without the field, setState made is_enabled 1 for state 2.
        EXPECT_EQ(quest->isEnabledValue.payload.number, c.expectedEnabled < 0 ? 1.0f : c.expectedEnabled);
        ASSERT_EQ(quest->subTasks.count(), 2);
        EXPECT_EQ(quest->subTasks[0]->element, door);
        EXPECT_EQ(quest->subTasks[0]->state, TASK_ENABLED);
        EXPECT_EQ(quest->subTasks[1]->element, box);
        EXPECT_EQ(quest->subTasks[1]->state, TASK_SETTLED);
    }
}

TEST_F(TaskStreamTest, ExistingSubTasksAreMatchedByElement) {
    quest->findOrCreateSubTask(door)->setState(TASK_ENABLED);
    quest->findOrCreateSubTask(box)->setState(TASK_COMPLETED);
    const std::string path = folder.at("task.sav");
    ASSERT_TRUE(write(path, [&](VySaveStream& s) { return quest->serializeBinary(&s); }));
    // The live task now lists the elements in another order, plus one the save lacks.
    quest->subTasks.removeAll();
    VyScriptTask* boxTask = quest->findOrCreateSubTask(box);
    VyScriptTask* lampTask = quest->findOrCreateSubTask(lamp);
    lampTask->setState(TASK_ENABLED);
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    ASSERT_TRUE(quest->serializeBinary(&stream));
    ASSERT_EQ(quest->subTasks.count(), 3);
    EXPECT_EQ(quest->subTasks[0], boxTask);
    EXPECT_EQ(boxTask->state, TASK_COMPLETED);
    EXPECT_EQ(lampTask->state, TASK_ENABLED);
    EXPECT_EQ(quest->subTasks[2]->element, door);
    EXPECT_EQ(quest->subTasks[2]->state, TASK_ENABLED);
}

TEST_F(TaskStreamTest, AStateOutsideTheSixIsDamage) {
    const std::string path = folder.at("task.sav");
    ASSERT_TRUE(write(path, [](VySaveStream& s) {
        std::int32_t state = 9;
        return s.serializeInt(state);
    }));
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.openRead(path.c_str()));
    EXPECT_FALSE(quest->serializeBinary(&stream));
    EXPECT_NE(quest->state, 9);
}

}  // namespace

namespace {

// Saves in a deep state folder: a path longer than the old 259-character limit is written whole
// by the stream and by the XML writer, never cut into the name of another file.
TEST(SavePaths, LongPathsAreWrittenWhole) {
    ScriptHarness harness;
    ScratchFolder folder;
    const std::string deep = folder.path() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    std::filesystem::create_directories(deep);
    const std::string binary = deep + "/profile_game.sav";
    const std::string xml = deep + "/global.sav";
    ASSERT_GT(binary.size(), 259u);
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.beginWrite());
    std::int32_t number = 5;
    ASSERT_TRUE(stream.serializeInt(number));
    ASSERT_TRUE(stream.openWrite(binary.c_str()) && stream.close());
    EXPECT_TRUE(std::filesystem::exists(binary));
    ASSERT_TRUE(ZipData(xml.c_str(), "<Save />", nullptr).writeFile());
    EXPECT_TRUE(std::filesystem::exists(xml));
    // Nothing else appeared anywhere below the scratch folder.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
}

}  // namespace

namespace {

// The file format never changes: a small save of every item kind and a scene's records, with
// texts of lengths around every word boundary, is written byte for byte as it always was (the
// header's number comes from the seeded generator). A faster scrambler or record path that
// changed one byte would make every earlier save unreadable.
TEST(SaveStreamBytes, ASmallSaveKeepsItsExactBytes) {
    ScriptHarness harness;
    ScratchFolder folder;
    VyScene* hall = harness.addScene("hall");
    ESceneElement* lamp = harness.addElement("lamp", hall);
    harness.addElement("desk", hall);
    lamp->savedState = true;
    lamp->frameTo = 7;
    lamp->forcedPosition = true;
    lamp->forcedX = 12.5f;
    lamp->forcedY = -3.25f;
    lamp->forcedRgba = true;
    lamp->forcedRed = 0.5f;
    lamp->visible = false;
    lamp->customAlpha = 0.75f;
    lamp->textValue.setText(harness.intern("a lamp"));
    lamp->customProperties.findOrAdd(harness.intern("weight"), true)->value.setNumber(3.0f);
    VyScriptContext* context = hall->scriptContext;
    context->findOrCreateVariable("#door")->value->setText(harness.intern("open"));
    VyScriptTask* quest = context->findOrCreateTask(harness.intern("quest"));
    quest->setState(TASK_ENABLED);
    quest->properties.findOrAdd(harness.intern("stage"), true)->value.setNumber(2.0f);
    VyScriptSignal* bell = context->findOrCreateSignal(harness.intern("bell"));
    bell->countdown = 40;

    seedRandom(20261215);
    const std::string path = folder.at("pinned.sav");
    VySaveStream stream(harness.content());
    ASSERT_TRUE(stream.beginWrite());
    std::int32_t number = -123456;
    float real = 0.1f;
    std::int64_t time = 0x123456789ALL;
    std::uint8_t byte = 200;
    bool ok = stream.serializeInt(number) && stream.serializeFloat(real) && stream.serializeTime(time) &&
              stream.serializeByte(byte);
    for (int length : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33}) {
        std::string text;
        for (int i = 0; i < length; i++)
            text += static_cast<char>('a' + (i * 7 + length) % 26);
        EInternedString interned = harness.intern(text.c_str());
        ok = ok && stream.serializeString(interned);
    }
    EInternedString none = nullptr;
    EValue elementValue;
    elementValue.setPointer(vtElement, lamp);
    ok = ok && stream.serializeString(none) && stream.serializeValue(elementValue) && hall->serializeBinary(&stream);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());

    const std::string bytes = readBytes(path);
    std::string hex;
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    const std::string pinned =
        "2282069c3a3758410d26bf9b0b5e7b384fccc672bb7effc3ed92ee6d0fcab1846a924d6f7c5e2226022986628029675e"
        "719ade5e5c7731cd5d97d400e4f5fff82cc7113dd8838c3aa97c8e151ccb79ee57e5382b6a33852f93f7e526782a49c6"
        "810640226c7a599b7baa768a4fce177d2c146df10423d8743dee46bb305a5a22d3082b60b342409d0a45b2ef2f87231d"
        "5d18f597601d2d8767674923b3d99d66aaef3e5315b1402b6baf9708494933dd03b3de9a2d24fbbb404dc7359ab2d177"
        "370360725f07ef3a1bfd07eabd2a6bbafcc6027a21f47d18b28ef6de58589f5fbed4ae6f4baafe5ae26ebc8537b40cc1"
        "4da986fc20b949f8c01e121a2d21e88e09857782645255d70a3104ee5e82953e7a1e7f4093a20ebda65b59a2b05ec197"
        "20046df29a84a0e6d7f365811037e832d081b10b65b0d4387dacbf5e09de5f653fe79ba66e6c7c824fd6732ef428924b"
        "484f1fe5b7184c49b45d5aac1b83b52a5ae78795f72b4fc7c5e2921402476c87c30b0b38185004e581c7d0a640f2c4aa"
        "e76639d7c56ec6e4e4595e81f67f5d4e1702b455295a9a0de61ea34c8e91a1f5ffa614c585a35428a019c1f69439a906"
        "f5446bd8de29aa6d856cdd6d284c1aa50fceee2d78bdf5322fe6303ee783a1cc8bf7e49a38a32b95f0e6c7956c00874f"
        "a3d763d9225eb2f5a1c1b61c23c02b905ec9285a955c48285ec71b5cae56a0a956db81d6d5a39233b822658a7fa65164"
        "38a4b8f40b6f38383859d09c0d3f5e5e2c4c927fc7454f6b1eb26e7f97c1d926d197d88ffe6acc751beac33890ba6955"
        "c5fc81e2186142c072c513dfddd6fc61933ad122080c4f2f29123d6549d4b3c7b74306be4873a370d64d0b8591ed6f7e"
        "03ae83518788c196eddd13f54be7aa8a783ae20c2ed05776f55dd18a6f709e90148bd89691f2bd7bf578284bcf51fd4f"
        "6d397aec445d5501828a5d08f738974de0";
    EXPECT_EQ(hex, pinned);
}

}  // namespace

namespace {

std::uint8_t referenceFold(std::uint32_t word) {
    return static_cast<std::uint8_t>(word ^ (word >> 8) ^ (word >> 16) ^ (word >> 24));
}

// The file holds the header's three numbers, then exactly these records, scrambled as written
// out byte by byte here: the key of the byte at file position q is (q + 0x297A2D39) x
// 0x2C1B3C6D, its key byte c the exclusive or of the key's bytes, and the byte is (b ^ c)
// turned left by (c ^ c >> 4) & 7; the unscrambled check byte after a record at p is the
// exclusive or of p's bytes and the record's scrambled bytes.
void expectByteByByteScrambling(const std::string& file, const std::vector<std::vector<std::uint8_t>>& records) {
    std::size_t position = 15;
    for (const auto& record : records) {
        ASSERT_LE(position + record.size() + 1, file.size());
        std::uint8_t check = referenceFold(static_cast<std::uint32_t>(position));
        for (std::size_t i = 0; i < record.size(); i++) {
            const std::uint32_t key = (static_cast<std::uint32_t>(position + i) + 0x297A2D39u) * 0x2C1B3C6Du;
            const unsigned c = referenceFold(key);
            const unsigned shift = (c ^ (c >> 4)) & 7u;
            const unsigned t = record[i] ^ c;
            const auto expected = static_cast<std::uint8_t>(((t << shift) | (t >> (8 - shift))) & 0xFFu);
            const auto written = static_cast<std::uint8_t>(file[position + i]);
            ASSERT_EQ(written, expected) << "record of " << record.size() << " bytes at " << position << ", byte " << i;
            check ^= written;
        }
        ASSERT_EQ(static_cast<std::uint8_t>(file[position + record.size()]), check) << "at " << position;
        position += record.size() + 1;
    }
    EXPECT_EQ(position, file.size());
}

// Records of every size class, far more than one scrambling run, each checked against the
// scrambling written out byte by byte. Read back whole, at every scrambling width the
// processor has.
TEST(SaveStreamBytes, LongStreamsMatchTheByteByByteScrambling) {
    ScriptHarness harness;
    ScratchFolder folder;
    std::vector<std::vector<std::uint8_t>> records;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    const int sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 300, 5000, 65535};
    for (int round = 0; round < 40; round++) {
        for (int size : sizes) {
            if (size == 65535 && round % 10)
                continue;
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
            for (auto& b : bytes)
                b = next();
            records.push_back(std::move(bytes));
        }
    }
    // Every scrambling width this machine has writes and reads the same bytes.
    for (const int lanes : {1, 8, 32}) {
        if (!saveScrambleLanesAvailable(lanes))
            continue;
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        limitSaveScrambleLanes(lanes);
        const std::string path = folder.at("long.sav");
        {
            VySaveStream stream(harness.content());
            ASSERT_TRUE(stream.beginWrite());
            for (auto& record : records)
                ASSERT_TRUE(stream.serializeRecord(record.data(), static_cast<int>(record.size())));
            ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
        }
        expectByteByByteScrambling(readBytes(path), records);

        VySaveStream stream(harness.content());
        ASSERT_TRUE(stream.openRead(path.c_str()));
        for (const auto& record : records) {
            std::vector<std::uint8_t> read(record.size() + 1, 0xEE);
            ASSERT_TRUE(stream.serializeRecord(read.data(), static_cast<int>(record.size())));
            read.pop_back();
            ASSERT_EQ(read, record);
        }
        std::uint8_t beyond = 0;
        EXPECT_FALSE(stream.serializeByte(beyond));
        EXPECT_TRUE(stream.close());
    }
    limitSaveScrambleLanes(32);
}

// The typed items write their records straight into the buffer (a text's length and bytes
// together): numbers, bytes, times and texts of every length class, null texts among them,
// interleaved over many scrambling runs, make exactly the records of their plain bytes, and
// read back, at every scrambling width the processor has. Long texts first fill the buffer's
// first step to within a few bytes, so that a small item makes it grow in the middle of a run.
TEST(SaveStreamBytes, TypedItemsMatchTheByteByByteScrambling) {
    ScriptHarness harness;
    ScratchFolder folder;
    auto textOf = [](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; i++)
            text += static_cast<char>('a' + (i * 7 + length) % 26);
        return text;
    };
    // An item: a number (kind 'i'), a byte ('b'), a time ('t'), a null text ('n') or a text.
    struct Item {
        char kind;
        std::int64_t number;
        std::string text;
    };
    std::vector<Item> items;
    std::size_t written = 15;  // the header
    auto addText = [&](std::size_t length) {
        items.push_back({'s', 0, textOf(length)});
        written += length + 6;
    };
    while (written + 65541 < SAVE_BUFFER_STEP - 64)
        addText(65535);
    while (written + 306 < SAVE_BUFFER_STEP - 64)
        addText(300);
    for (int round = 0; round < 40; round++) {
        items.push_back({'i', round * 77777 - 5, {}});
        items.push_back({'b', round, {}});
        items.push_back({'t', 0x1234567890ll + round, {}});
        items.push_back({'n', 0, {}});
        for (std::size_t length : {0, 1, 3, 4, 5, 8, 15, 16, 17, 40, 300, 5000, 9000})
            addText(length);
    }
    auto littleEndian = [](std::uint64_t value, int bytes) {
        std::vector<std::uint8_t> record;
        for (int i = 0; i < bytes; i++)
            record.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return record;
    };
    std::vector<std::vector<std::uint8_t>> records;
    for (const Item& item : items) {
        switch (item.kind) {
        case 'i': records.push_back(littleEndian(static_cast<std::uint64_t>(item.number), 4)); break;
        case 'b': records.push_back(littleEndian(static_cast<std::uint64_t>(item.number), 1)); break;
        case 't': records.push_back(littleEndian(static_cast<std::uint64_t>(item.number), 8)); break;
        case 'n': records.push_back(littleEndian(0xFFFFFFFFu, 4)); break;
        default:
            records.push_back(littleEndian(item.text.size(), 4));
            records.emplace_back(item.text.begin(), item.text.end());
        }
    }
    // A write that leaves the scrambling to its close (deferScrambling) makes the same bytes.
    for (const auto& [lanes, deferred] : {std::pair{1, false}, std::pair{8, false}, std::pair{32, false},
                                          std::pair{1, true}, std::pair{8, true}, std::pair{32, true}}) {
        if (!saveScrambleLanesAvailable(lanes))
            continue;
        SCOPED_TRACE(std::to_string(lanes) + " lanes" + (deferred ? ", deferred" : ""));
        limitSaveScrambleLanes(lanes);
        const std::string path = folder.at("typed.sav");
        for (const bool writing : {true, false}) {
            VySaveStream stream(harness.content());
            if (writing && deferred)
                stream.deferScrambling();
            ASSERT_TRUE(writing ? stream.beginWrite() : stream.openRead(path.c_str()));
            for (const Item& item : items) {
                bool ok = false;
                switch (item.kind) {
                case 'i': {
                    std::int32_t number = writing ? static_cast<std::int32_t>(item.number) : 0;
                    ok = stream.serializeInt(number) && number == item.number;
                    break;
                }
                case 'b': {
                    std::uint8_t byte = writing ? static_cast<std::uint8_t>(item.number) : 0;
                    ok = stream.serializeByte(byte) && byte == item.number;
                    break;
                }
                case 't': {
                    std::int64_t time = writing ? item.number : 0;
                    ok = stream.serializeTime(time) && time == item.number;
                    break;
                }
                case 'n': {
                    EInternedString none = nullptr;
                    ok = stream.serializeString(none) && none == nullptr;
                    break;
                }
                default: {
                    EInternedString text = writing ? harness.intern(item.text.c_str()) : nullptr;
                    ok = stream.serializeString(text) && text && item.text == text;
                }
                }
                ASSERT_TRUE(ok) << "item " << (&item - items.data());
            }
            if (writing) {
                // The finished bytes handed out before the close are the file it writes.
                std::size_t size = 0;
                const std::uint8_t* finished = stream.finishedBytes(size);
                ASSERT_NE(finished, nullptr);
                const std::string handedOut(reinterpret_cast<const char*>(finished), size);
                ASSERT_TRUE(stream.openWrite(path.c_str()) && stream.close());
                const auto written = readBytes(path);
                EXPECT_TRUE(handedOut == written);
                expectByteByByteScrambling(written, records);
            } else {
                EXPECT_TRUE(stream.close());
            }
        }
    }
    limitSaveScrambleLanes(16);
}

}  // namespace
