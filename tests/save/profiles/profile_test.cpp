// Profile variables: numbered names as array entries, clearing, and the two save forms.
#include <gtest/gtest.h>

#include <string>

#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/profiles/VyProfile.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptHarness.h"

namespace {

EValue* entryOf(VyProfile& profile, const char* base, int index) {
    VyScriptVariable* variable = profile.findOrCreateVariable(base);
    EArray<EValue*>* array = variable ? EValue::asArray(variable->value) : nullptr;
    return array && index < array->count() ? (*array)[index] : nullptr;
}

// Writes the profile as one record of a binary file of that version and reads it into target.
bool roundTripBinary(ScriptHarness& harness, const std::string& path, VyProfile& source, VyProfile& target,
                     std::int32_t version) {
    VySaveStream writer(harness.content());
    if (!writer.beginWrite(version) || !source.serializeBinary(&writer) || !writer.openWrite(path.c_str()) ||
        !writer.close())
        return false;
    VySaveStream reader(harness.content());
    if (!reader.openRead(path.c_str()))
        return false;
    const bool read = target.serializeBinary(&reader);
    reader.close();
    return read;
}

TEST(Profile, NumberedNamesAreEntriesOfTheirBaseArray) {
    ScriptHarness harness;
    VyProfile profile;
    VyScriptVariable* numbered = profile.findOrCreateVariable("#&a_05");
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(entryOf(profile, "#&a", 5), numbered->value);
    numbered->value->setNumber(7.0f);
    EXPECT_EQ(entryOf(profile, "#&a", 5)->payload.number, 7.0f);
    // Three characters are not a numbered name, nor are two digits without "_" before them; a
    // long base is not cut.
    profile.findOrCreateVariable("_12");
    EXPECT_EQ(profile.variables().find(harness.intern("")), nullptr);
    profile.findOrCreateVariable("#&b105");
    EXPECT_EQ(profile.variables().find(harness.intern("#&b")), nullptr);
    // Four are (a list written by another program may hold such a name).
    VyScriptVariable* shortOne = profile.findOrCreateVariable("c_12");
    EXPECT_EQ(entryOf(profile, "c", 12), shortOne->value);
    const std::string longBase(100, 'b');
    VyScriptVariable* longOne = profile.findOrCreateVariable((longBase + "_02").c_str());
    EXPECT_EQ(entryOf(profile, longBase.c_str(), 2), longOne->value);
    // The same name is the same variable.
    EXPECT_EQ(profile.findOrCreateVariable("#&a_05"), numbered);

    // A base of up to VyProfile::NUMBERED_BASE_LIMIT (255) characters is an array; a longer one is not, so that one
    // name in a damaged list ("d_00_00..._00", each base numbered again) cannot make thousands of variables, each with
    // a name almost as long.
    struct Case {
        std::string base;
        bool array;
    };
    std::string deep = "d";
    for (int i = 0; i < 2000; i++)
        deep += "_00";
    for (const Case& c : {Case{std::string(255, 'e'), true}, Case{std::string(256, 'f'), false}, Case{deep, false}}) {
        const int before = profile.variables().count();
        VyScriptVariable* variable = profile.findOrCreateVariable((c.base + "_07").c_str());
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(profile.variables().count() - before, c.array ? 2 : 1) << c.base.size();
        EXPECT_EQ(entryOf(profile, c.base.c_str(), 7) == variable->value, c.array) << c.base.size();
    }
}

TEST(Profile, ClearKeepsVariablesWithNoValues) {
    ScriptHarness harness;
    VyProfile profile;
    profile.setName(harness.intern("Ann"));
    profile.findOrCreateVariable("#&score")->value->setNumber(3.0f);
    const int count = profile.variables().count();
    profile.clear();
    EXPECT_EQ(profile.variables().count(), count);
    EXPECT_EQ(profile.findOrCreateVariable("#&score")->value->type, vtNone);
    EXPECT_EQ(profile.nameText(), nullptr);
}

TEST(Profile, BinaryRecordKeepsNumberedVariablesLinked) {
    ScriptHarness harness;
    ScratchFolder folder;
    VyProfile source;
    source.setName(harness.intern("Ann"));
    source.findOrCreateVariable("#&a_05")->value->setNumber(5.0f);
    source.findOrCreateVariable("#&flag")->value->setText(harness.intern("on"));
    VyProfile target;
    ASSERT_TRUE(roundTripBinary(harness, folder.at("p.sav"), source, target, SAVE_STREAM_VERSION));
    EXPECT_STREQ(target.nameText(), "Ann");
    EXPECT_STREQ(target.findOrCreateVariable("#&flag")->value->payload.text, "on");
    VyScriptVariable* numbered = target.findOrCreateVariable("#&a_05");
    EXPECT_EQ(numbered->value->payload.number, 5.0f);
    // After the read the array entry and the numbered variable are still one value.
    ASSERT_EQ(entryOf(target, "#&a", 5), numbered->value);
    numbered->value->setNumber(9.0f);
    EXPECT_EQ(entryOf(target, "#&a", 5)->payload.number, 9.0f);
}

TEST(Profile, OlderListsCarryLessOfTheRecord) {
    ScriptHarness harness;
    ScratchFolder folder;
    VyProfile source;
    source.setName(harness.intern("Ann"));
    source.findOrCreateVariable("#&score")->value->setNumber(4.0f);
    struct Case {
        std::int32_t version;
        const char* name;
        bool variables;
    };
    for (const Case& c : {Case{9, nullptr, false}, Case{29, "Ann", false}, Case{30, "Ann", true}}) {
        VyProfile target;
        ASSERT_TRUE(roundTripBinary(harness, folder.at("p.sav"), source, target, c.version)) << c.version;
        if (c.name)
            EXPECT_STREQ(target.nameText(), c.name) << c.version;
        else
            EXPECT_EQ(target.nameText(), nullptr) << c.version;
        EXPECT_EQ(target.variables().find(harness.intern("#&score")) != nullptr, c.variables) << c.version;
    }
}

// A record as another writer may have made it: a tag byte of no known kind between two
// variables is passed over; the record read stops at its end tag, and the next record (another
// profile) starts after it.
TEST(Profile, UnknownTagsBetweenVariablesArePassedOver) {
    ScriptHarness harness;
    ScratchFolder folder;
    VySaveStream writer(harness.content());
    ASSERT_TRUE(writer.beginWrite());
    auto variable = [&](const char* name, float number) {
        std::uint8_t tag = 'V';
        EInternedString text = harness.intern(name);
        EValue value;
        value.setNumber(number);
        return writer.serializeByte(tag) && writer.serializeString(text) && writer.serializeValue(value);
    };
    auto tag = [&](char kind) {
        std::uint8_t byte = static_cast<std::uint8_t>(kind);
        return writer.serializeByte(byte);
    };
    EInternedString ann = harness.intern("Ann");
    EInternedString bo = harness.intern("Bo");
    ASSERT_TRUE(writer.serializeString(ann) && variable("#&a", 1.0f) && tag('Q') && tag('\0') &&
                variable("#&b", 2.0f) && tag('X'));
    ASSERT_TRUE(writer.serializeString(bo) && variable("#&c", 3.0f) && tag('X'));
    const std::string path = folder.at("p.sav");
    ASSERT_TRUE(writer.openWrite(path.c_str()) && writer.close());
    VySaveStream reader(harness.content());
    ASSERT_TRUE(reader.openRead(path.c_str()));
    VyProfile first;
    VyProfile second;
    ASSERT_TRUE(first.serializeBinary(&reader));
    ASSERT_TRUE(second.serializeBinary(&reader));
    reader.close();
    EXPECT_EQ(first.findOrCreateVariable("#&a")->value->payload.number, 1.0f);
    EXPECT_EQ(first.findOrCreateVariable("#&b")->value->payload.number, 2.0f);
    EXPECT_STREQ(second.nameText(), "Bo");
    EXPECT_EQ(second.findOrCreateVariable("#&c")->value->payload.number, 3.0f);
}

TEST(Profile, XmlFormKeepsNamesAndVariables) {
    ScriptHarness harness;
    VyProfile source;
    source.setName(harness.intern("Bo"));
    source.findOrCreateVariable("#&a_02")->value->setNumber(2.0f);
    // A function the script's "hash" made is the script's, not the player's: it is not written.
    VyScriptContext* context = harness.context();
    source.findOrCreateVariable("#&key")->value->setPointer(vtFunction,
                                                            context->findOrCreateFunction(harness.intern("__hash__3")));
    source.findOrCreateVariable("#&handler")
        ->value->setPointer(vtFunction, context->findOrCreateFunction(harness.intern("on_open")));
    VyProfile unnamed;
    VySaveArchive archive(harness.content());
    ASSERT_TRUE(archive.beginWrite("unused"));
    archive.currentNode = archive.globalDocument.append_child("PROFIL");
    source.serializeXml(&archive);
    archive.currentNode = archive.globalDocument.append_child("PROFIL");
    unnamed.serializeXml(&archive);
    const std::string text = VySaveArchive::printDocument(archive.globalDocument);
    EXPECT_NE(text.find("PROFILES_VARS"), std::string::npos);
    EXPECT_NE(text.find("name=\"#&amp;a_02\""), std::string::npos);
    EXPECT_EQ(text.find("#&amp;key"), std::string::npos);
    EXPECT_NE(text.find("name=\"#&amp;handler\""), std::string::npos);
    // A profile without a name writes no "Name".
    EXPECT_EQ(text.find("<Name"), text.rfind("<Name"));

    archive.reading = 1;
    archive.writing = 0;
    archive.currentNode = archive.globalDocument.child("PROFIL");
    VyProfile target;
    target.serializeXml(&archive);
    EXPECT_STREQ(target.nameText(), "Bo");
    VyScriptVariable* numbered = target.findOrCreateVariable("#&a_02");
    EXPECT_EQ(numbered->value->payload.number, 2.0f);
    EXPECT_EQ(entryOf(target, "#&a", 2), numbered->value);

    // Read again from a record without "Name" (the list as another content left it after
    // deleting that player): the name goes; the variables the record does not hold keep theirs.
    archive.currentNode = archive.globalDocument.child("PROFIL").next_sibling("PROFIL");
    target.serializeXml(&archive);
    EXPECT_EQ(target.nameText(), nullptr);
    EXPECT_EQ(target.nameValue->type, vtText);
    EXPECT_EQ(numbered->value->payload.number, 2.0f);
}

}  // namespace
