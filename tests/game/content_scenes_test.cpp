// The content's scene registry and its construction from game.cfg, on data folders the tests
// write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window/KInput.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/base/VySafeFileName.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "tests/core/engine/EngineFixture.h"

namespace {

// Each fixture test writes its cfg files first, builds a VyContent over them, and then makes the
// loading call it is about, since construction alone registers no scene. Scene tests call
// loadSceneList and compare names, parents and kinds; the flags are read back through the scene's
// custom properties. Settings tests call readRunningSettings and applyInputSettings, the second of
// which changes state outside the content. The path test needs neither engine nor data folder, and
// the data file test fills the scene list by hand with a small scene type of its own.
class ContentTest : public GameEngineTest {
protected:
    // The engine has to exist first, because the content is given its raw pointer. The folder
    // picks the files under data/<folder>/, while the name decides the content type, so a test can
    // make the two differ.
    std::unique_ptr<VyContent> makeContent(const char* folder = "main", const char* name = "main") {
        makeEngine();
        return std::make_unique<VyContent>(engine.get(), folder, name);
    }
};

// A missing or non-number property gives -1, which is neither 0 nor 1. A flag expected to be 0
// therefore has to be stored as the number 0; leaving it out fails the comparison.
float property(VyScene* scene, const char* name) {
    ENamedValue* value = scene->customProperties.findOrAdd(internString(name), false);
    if (!value || value->value.type != vtNumber)
        return -1.0f;
    return value->value.payload.number;
}

// Returns null both when the name is absent and when it holds something other than a scene. The
// payload is read as a pointer only after the type check.
VyScene* childProperty(VyScene* scene, const char* name) {
    ENamedValue* value = scene->customProperties.findOrAdd(internString(name), false);
    return value && value->value.type == vtScene ? static_cast<VyScene*>(value->value.payload.pointer) : nullptr;
}

// Names come from the path, not from the key before '=': "dia" registers as loc1_dia_a. Of the 18
// lines, "broken" has no '/' and is dropped, so 17 scenes join the root, 18 in all. A scene may
// have a folder of its own (loc1/door/door) or lie directly in its parent's (loc1/zz_box).
const char* const SCENE_LIST =
    "hud=data/main/common/hud/hud\n"
    "menu=data/main/common/menu/menu\n"
    "broken=no_slash_here\n"
    "loc1=data/scenes/loc1/loc1\n"
    "dia=data/scenes/loc1/dia_a/dia_a\n"
    "door=data/scenes/loc1/door/door\n"
    "zz=data/scenes/loc1/zz_box\n"
    "loc2=data/scenes/loc2/loc2\n"
    "ho=data/scenes/loc2/ho_desk/ho_desk\n"
    "mg=data/scenes/loc2/mg_lock/mg_lock\n"
    "mho=data/scenes/loc2/mho_chest/mho_chest\n"
    "hold=data/scenes/loc2/hold/hold\n"
    "hoard=data/scenes/loc2/hoard/hoard\n"
    "ho_whole=data/scenes/loc2/ho/ho\n"
    "dia_whole=data/scenes/loc2/dia/dia\n"
    "intro=data/cutscenes/intro/intro\n"
    "key=data/inventory/key/key\n"
    "iplus=data/inventory/inventory_plus/inventory_plus\n";

}  // namespace

TEST_F(ContentTest, TheSceneListRegistersTreesWithTheirKinds) {
    writeData("data/game.cfg", "scenes.custom_system_scenes=1\nlazy_load=0\n");
    writeData("data/systemScenes.cfg", "hud\n");
    // The lazy list uses full names, so the door is loc1_door here. Its entry takes effect even
    // though lazy_load is 0 in game.cfg.
    writeData("data/lazyLoadedScenes.cfg", "loc1_door=1\nkey=1\n");
    writeData("data/main/scenes.cfg", SCENE_LIST);
    auto content = makeContent();
    content->loadSceneList();

    // "game" first, then every line with a '/' in file order.
    ASSERT_EQ(content->scenes.count(), 18);
    EXPECT_EQ(content->rootScene, content->scenes[0]);
    EXPECT_STREQ(content->rootScene->fullName, "game");
    EXPECT_STREQ(content->rootScene->folder, "data");

    // storedInParent tells whether the parent holds the child as a scene property under the
    // child's local name. Ordinary children such as loc1_door have a parent but no such property.
    struct Row {
        const char* fullName;
        const char* parent;
        // system, gameplay, zoom zone, mini game, ho, dia, plus, cutscene
        int kinds[8];
        bool location;
        bool lazy;
        bool storedInParent;
    };
    // The order has to match the columns of Row::kinds, since the check below pairs the two by
    // index.
    const char* const kindNames[8] = {"is_system", "is_gameplay", "is_zoom_zone", "is_mini_game",
                                      "is_ho",     "is_dia",      "is_plus",      "is_cutscene"};
    // One row for each of the 18 registered scenes. In loc2_mho_chest, for example, the ones stand
    // at indexes 1, 2 and 4: gameplay, zoom zone and ho.
    const Row rows[] = {
        {"game", nullptr, {1, 0, 0, 0, 0, 0, 0, 0}, true, false, false},
        {"hud", nullptr, {1, 0, 0, 0, 0, 0, 0, 0}, true, false, false},
        // Under the common folder but not in the custom list.
        {"menu", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}, true, false, false},
        {"loc1", nullptr, {0, 1, 0, 0, 0, 0, 0, 0}, true, false, false},
        {"loc1_dia_a", "loc1", {0, 1, 0, 0, 0, 1, 0, 0}, false, false, true},
        {"loc1_door", "loc1", {0, 1, 0, 0, 0, 0, 0, 0}, false, true, false},
        {"loc1_zz_box", "loc1", {0, 1, 1, 0, 0, 0, 0, 0}, false, false, true},
        {"loc2", nullptr, {0, 1, 0, 0, 0, 0, 0, 0}, true, false, false},
        {"loc2_ho_desk", "loc2", {0, 1, 0, 0, 1, 0, 0, 0}, false, false, true},
        {"loc2_mg_lock", "loc2", {0, 1, 0, 1, 0, 0, 0, 0}, false, false, true},
        // A zoom zone that is a hidden-object scene too; "ho" is a whole name or a prefix with '_'.
        {"loc2_mho_chest", "loc2", {0, 1, 1, 0, 1, 0, 0, 0}, false, false, true},
        {"loc2_hold", "loc2", {0, 1, 0, 0, 0, 0, 0, 0}, false, false, false},
        // "ho" begins the name but is not followed by '_': an ordinary child.
        {"loc2_hoard", "loc2", {0, 1, 0, 0, 0, 0, 0, 0}, false, false, false},
        // The whole names classify as their prefix forms do.
        {"loc2_ho", "loc2", {0, 1, 0, 0, 1, 0, 0, 0}, false, false, true},
        {"loc2_dia", "loc2", {0, 1, 0, 0, 0, 1, 0, 0}, false, false, true},
        {"intro", nullptr, {0, 1, 0, 0, 0, 0, 0, 1}, true, false, false},
        // Plus scenes are zoom zones, never locations, never lazy (the list asks in vain).
        {"key", nullptr, {0, 0, 1, 0, 0, 0, 1, 0}, false, false, false},
        {"inventory_plus", nullptr, {0, 0, 1, 0, 0, 0, 1, 0}, false, false, false},
    };
    for (const Row& row : rows) {
        VyScene* scene = content->findScene(row.fullName);
        // Stops the test here, because the checks that follow dereference the scene.
        ASSERT_NE(scene, nullptr) << row.fullName;
        if (row.parent) {
            ASSERT_NE(scene->parentScene, nullptr) << row.fullName;
            EXPECT_STREQ(scene->parentScene->fullName, row.parent) << row.fullName;
            // Compares two booleans, so a row with false also fails if the parent does hold the
            // scene.
            EXPECT_EQ(childProperty(scene->parentScene, scene->localName) == scene, row.storedInParent) << row.fullName;
        } else {
            EXPECT_EQ(scene->parentScene, nullptr) << row.fullName;
        }
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(property(scene, kindNames[k]), float(row.kinds[k])) << row.fullName << " " << kindNames[k];
        EXPECT_EQ(scene->isLocation, row.location) << row.fullName;
        EXPECT_EQ(scene->lazy, row.lazy) << row.fullName;
    }
    EXPECT_TRUE(content->findScene("menu")->isCommonNotSystem);
    EXPECT_FALSE(content->findScene("hud")->isCommonNotSystem);
    // The scene script path is the folder and the local name.
    EXPECT_STREQ(content->findScene("loc1_zz_box")->folder, "data/scenes/loc1");
    EXPECT_STREQ(content->findScene("loc1_zz_box")->localName, "zz_box");
    // The system scenes of the interface are kept.
    EXPECT_EQ(content->hudScene, content->findScene("hud"));
    // No line of the list registers a journal, so the field stays null.
    EXPECT_EQ(content->journalScene, nullptr);
}

TEST_F(ContentTest, AnInventoryFolderNamedInsideTheContentMakesPlusScenes) {
    // The inventory folder is the content's own ("data/<content>/inventory/"), as the item list
    // reads it; a close-up kept there is a plus scene and a zoom zone, never a location.
    writeData("data/game.cfg", "scenes.paths.inventory=inventory/\n");
    // loc1 is the control: it lies outside the inventory folder and has to keep is_plus at 0.
    writeData("data/main/scenes.cfg",
              "loc1=data/scenes/loc1/loc1\n"
              "lamp=data/main/inventory/lamp/lamp\n");
    auto content = makeContent();
    content->loadSceneList();
    VyScene* lamp = content->findScene("lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(property(lamp, "is_plus"), 1.0f);
    EXPECT_EQ(property(lamp, "is_zoom_zone"), 1.0f);
    EXPECT_FALSE(lamp->isLocation);
    EXPECT_EQ(property(content->findScene("loc1"), "is_plus"), 0.0f);
}

TEST_F(ContentTest, CommonScenesAreSystemScenesWithoutACustomListOrItsFile) {
    struct Case {
        const char* gameCfg;
        // The text of "data/systemScenes.cfg"; null: no such file.
        const char* list;
        bool hudIsSystem;
        bool menuIsSystem;
        // Under the common folder, left out by the custom list.
        bool menuCommonOnly;
    };
    // A missing list file and an empty one differ. With the custom setting on, no file leaves
    // every common scene a system scene, while a file that names nothing leaves none. With the
    // setting at 0 or absent, the file is ignored even when it names hud.
    const Case cases[] = {
        {"scenes.custom_system_scenes=1\n", nullptr, true, true, false},
        {"scenes.custom_system_scenes=0\n", "hud\n", true, true, false},
        {"", "hud\n", true, true, false},
        {"scenes.custom_system_scenes=1\n", "hud\n", true, false, true},
        // A list that names nothing makes no common scene a system scene.
        {"scenes.custom_system_scenes=1\n", "", false, false, true},
        {"scenes.custom_system_scenes=1\n", "; none\n", false, false, true},
        // Another common folder and another gameplay folder.
        {"scenes.custom_system_scenes=1\nscenes.paths.common=ui/\n", "hud\n", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gameCfg) + " list: " + (c.list ? c.list : "(none)"));
        writeData("data/game.cfg", c.gameCfg);
        // The data folder is kept between rounds, so a null list has to delete the file; otherwise
        // a list written earlier would still be read.
        if (c.list)
            writeData("data/systemScenes.cfg", c.list);
        else
            std::remove((dataFolder() + "/data/systemScenes.cfg").c_str());
        writeData("data/main/scenes.cfg", "hud=data/main/common/hud/hud\nmenu=data/main/common/menu/menu\n");
        auto content = makeContent();
        content->loadSceneList();
        // The root scene and the two lines of the list.
        ASSERT_EQ(content->scenes.count(), 3);
        EXPECT_EQ(content->findScene("hud")->isSystem, c.hudIsSystem);
        EXPECT_EQ(content->findScene("menu")->isSystem, c.menuIsSystem);
        EXPECT_EQ(content->findScene("menu")->isCommonNotSystem, c.menuCommonOnly);
        // The content was built on this round's engine pointer, so it goes before the next round
        // calls makeEngine again.
        content.reset();
    }

    // A different common folder: "ui/" after the second '/' is common, "common/" is not.
    writeData("data/game.cfg", "scenes.paths.common=ui/\nscenes.paths.gameplay=data/places/\n");
    writeData("data/main/scenes.cfg", "a=data/main/ui/a/a\nb=data/main/common/b/b\nc=data/places/c/c\n");
    auto content = makeContent();
    content->loadSceneList();
    // The loop left a systemScenes.cfg that names only hud. It has no effect on this scene,
    // because this game.cfg does not turn the custom list on.
    EXPECT_TRUE(content->findScene("a")->isSystem);
    EXPECT_FALSE(content->findScene("b")->isSystem);
    EXPECT_TRUE(content->findScene("c")->isGameplay);
}

TEST_F(ContentTest, SceneLookupsNeverAddNames) {
    writeData("data/main/scenes.cfg", "loc1=data/scenes/loc1/loc1\n");
    auto content = makeContent();
    content->loadSceneList();
    EXPECT_EQ(content->findScene(nullptr), nullptr);
    EXPECT_EQ(content->findScene("never_written_scene_name"), nullptr);
    // Has to follow the lookup above: it shows that the failed search left the name out of the
    // string table.
    EXPECT_EQ(findInternedString("never_written_scene_name"), nullptr);
    // Index 0 is the root scene "game", so the first line of the list is at 1.
    EXPECT_EQ(content->findScene("loc1"), content->scenes[1]);
}

TEST_F(ContentTest, GeneratedContentsRegisterTheCommonTreesThenTheTreesOfTheirScenes) {
    writeData("data/content.cfg", "main=main\ncommon=shared\n");
    // The folder "sub" does not show in the panel's name: it registers as menu_panel, a child of
    // menu.
    writeData("data/gen/scenes.cfg",
              "a=data/shared/menu\n"
              "b=data/shared/menu/sub/panel\n"
              "c=data/scenes/loc1/loc1\n"
              "d=data/scenes/loc1/zz_a/zz_a\n"
              "e=data/scenes/loc2/loc2\n"
              "f=data/scenes/loc3/loc3\n"
              "g=data/scenes/loc3/zz_b/zz_b\n");
    // makeContent does not run init, so this test prepares the engine and builds the content
    // itself.
    makeEngine().init();
    VyContent content(engine.get(), "gen", "gen");
    content.generated = true;
    // zz_b names a child: its whole tree (loc3) comes; loc2 is not asked for.
    content.generatedSceneNames = {"zz_b", "loc1"};
    // The generated flag and the wanted names have to be set before this call, which picks the
    // trees by them.
    content.loadSceneList();
    std::string order;
    for (VyScene* scene : content.scenes)
        order += std::string(scene->fullName) + " ";
    // Trees follow the order of the wanted names, not of the file: zz_b brings loc3 and its child
    // first, then loc1 brings loc1_zz_a, though loc1 stands earlier in the file. The loop adds a
    // space after each name, hence the one at the end.
    EXPECT_EQ(order, "game menu menu_panel loc3 loc3_zz_b loc1 loc1_zz_a ");
}

TEST_F(ContentTest, ConstructionReadsTheContentSettings) {
    struct TypeCase {
        const char* name;
        int code;
    };
    // Type names are matched whole: "mainly" begins with "main" but gets 0, as the unknown "bonus"
    // does.
    for (const TypeCase& c : {TypeCase{"se", 20}, TypeCase{"ce", 30}, TypeCase{"main", 10}, TypeCase{"bonus", 0},
                              TypeCase{"mainly", 0}, TypeCase{"", 0}}) {
        EXPECT_EQ(EContentType(c.name).code, c.code) << c.name;
    }
    EXPECT_EQ(EContentType(nullptr).code, 0);
    // The name has 37 characters and is cut to 32.
    EXPECT_EQ(std::strlen(EContentType("a_content_name_longer_than_thirty_two").typeName), 32u);

    struct SettingsCase {
        const char* gameCfg;
        bool lazy, single, xml;
        int neighbours;
        float multiplier;
        // The engine's mouse flag and keyboard cursor speed.
        bool mouse;
        float cursorSpeed;
    };
    // The first row gives the defaults. The switches need a positive number, not exactly 1:
    // single_scene=2 turns it on and -1 leaves it off. The particle multiplier is held between 0
    // and 1, so 3 becomes 1, -2 becomes 0 and 0.25 stays. disable_mouse=0.5 is enough to turn the
    // mouse off, so the value is not cut to a whole number first.
    const SettingsCase cases[] = {
        {"", false, false, false, 1, 1.0f, true, 1.0f},
        {"lazy_load=1\nsingle_scene=2\nserialization.xml=1\nnumber_of_neighbors=4\nparticle_multiplier=3\n"
         "disable_mouse=1\ncursor_speed=2.5\n",
         true, true, true, 4, 1.0f, false, 2.5f},
        {"lazy_load=0\nsingle_scene=-1\nserialization.xml=0\nparticle_multiplier=-2\ndisable_mouse=0\n", false, false,
         false, 1, 0.0f, true, 1.0f},
        {"particle_multiplier=0.25\ndisable_mouse=0.5\n", false, false, false, 1, 0.25f, false, 1.0f},
    };
    for (const SettingsCase& c : cases) {
        writeData("data/game.cfg", c.gameCfg);
        auto content = makeContent("main", "main");
        content->readRunningSettings();
        EXPECT_EQ(content->lazyLoad, c.lazy) << c.gameCfg;
        EXPECT_EQ(content->singleScene, c.single) << c.gameCfg;
        EXPECT_EQ(content->xmlSaveMode, c.xml) << c.gameCfg;
        EXPECT_EQ(content->neighbourCount, c.neighbours) << c.gameCfg;
        EXPECT_FLOAT_EQ(content->particleMultiplier, c.multiplier) << c.gameCfg;
        content->applyInputSettings();
        EXPECT_EQ(mouseEnabled, c.mouse) << c.gameCfg;
        EXPECT_FLOAT_EQ(pointerSpeed, c.cursorSpeed) << c.gameCfg;
        // These two live outside the content, so destroying it would not restore them. Without the
        // reset, the second row would leave the mouse off and the speed at 2.5 for whatever runs
        // next.
        mouseEnabled = true;
        pointerSpeed = 1.0f;
        EXPECT_EQ(content->contentType->code, 10);
        // The unload helper joins the manager's table unread.
        ASSERT_NE(content->unloadHelper, nullptr);
        EXPECT_STREQ(content->unloadHelper->getPath(), "data/main/unload_helper.cfg");
        EXPECT_FALSE(content->unloadHelper->isLoaded());
        content.reset();
    }
}

TEST(ContentPaths, ProfileNamesCannotLeaveTheStateFolder) {
    struct Case {
        const char* name;
        const char* safe;
    };
    // Dots are escaped only at the start of a name; later ones stay, as in "a.b". In "../../etc"
    // the second pair of dots is kept, because the separators around it become %2F. '%' is escaped
    // too, so "a%2Fb" turns into "a%252Fb" and cannot meet the result for "a/b".
    const Case cases[] = {
        {"Anna", "Anna"}, {"Anna Lee 2", "Anna Lee 2"},  {"../../etc", "%2E%2E%2F..%2Fetc"}, {".hidden", "%2Ehidden"},
        {"a.b", "a.b"},   {"a/b\\c:d", "a%2Fb%5Cc%3Ad"}, {"tab\there", "tab%09here"},        {"100%", "100%25"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileName(c.name), c.safe) << c.name;
    // Distinct names stay distinct: "%2F" typed by the player is not "/".
    EXPECT_NE(safeFileName("a%2Fb"), safeFileName("a/b"));

    // The size matters to the last check: "/state/SE/profile_" is 18 characters, and with a name
    // of 60 that makes 78, already more than fits.
    char path[64];
    // The player's name is escaped before it enters the path, then joined to the content name with
    // '_'. The flag picks the SE or CE folder.
    ASSERT_TRUE(VyContent::makeTaskDataPath(path, sizeof(path), "/state", false, "../x", "main"));
    EXPECT_STREQ(path, "/state/SE/profile_%2E%2E%2Fx_main/tasks_data.sav");
    ASSERT_TRUE(VyContent::makeTaskDataPath(path, sizeof(path), "/state", true, "Anna", "ce"));
    EXPECT_STREQ(path, "/state/CE/profile_Anna_ce/tasks_data.sav");
    // A path that does not fit is refused whole, never cut into another path.
    EXPECT_FALSE(
        VyContent::makeTaskDataPath(path, sizeof(path), "/state", false, std::string(60, 'n').c_str(), "main"));
    // The buffer still held the Anna path from the call before, so this shows that a refusal
    // clears it.
    EXPECT_STREQ(path, "");
}

namespace {

// A scene that needs one data file of its own name.
class FileScene : public VyScene {
public:
    // Only the full name is set here, and the file path below is made from it.
    FileScene(VyContent* content, const char* name) : VyScene(content) { fullName = internString(name); }
    // The base runs first and the scene's own file is appended after whatever it adds. The lists
    // expected below hold one path per scene, so the base has to add none for these bare scenes.
    void collectDataFiles(std::vector<std::string>* files) override {
        VyScene::collectDataFiles(files);
        files->push_back(std::string("data/") + fullName + ".bin");
    }
};

}  // namespace

TEST_F(ContentTest, DataFilesAreTheScenesAndInXmlSavesTheShippedTaskDocument) {
    // The document is found by the content's type name, not by its folder.
    writeData("data/bonus/tasks_data.xml", "<Content/>\n");
    struct Case {
        const char* gameCfg;
        const char* name;
        bool listed;
    };
    // The document is listed only when XML saves are on and a file exists under the type name. The
    // second row has the setting but no data/other/tasks_data.xml.
    const Case cases[] = {
        {"serialization.xml=0\n", "bonus", false},
        {"serialization.xml=1\n", "other", false},
        {"serialization.xml=1\n", "bonus", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gameCfg) + c.name);
        writeData("data/game.cfg", c.gameCfg);
        auto content = makeContent("bonus_folder", c.name);
        // The scenes are appended directly and loadSceneList is not called, so there is no root
        // scene to add files of its own.
        content->scenes.append(new FileScene(content.get(), "loc1"));
        content->scenes.append(new FileScene(content.get(), "loc2"));
        // The entry already present shows that collecting appends to the caller's list and does
        // not clear it.
        std::vector<std::string> files{"kept"};
        content->collectDataFiles(&files);
        std::vector<std::string> expected{"kept", "data/loc1.bin", "data/loc2.bin"};
        if (c.listed)
            expected.push_back("data/bonus/tasks_data.xml");
        EXPECT_EQ(files, expected);
        // The path is interned only when the document is listed. The row that lists it comes last,
        // so the two before it run while no row has yet added the name.
        EXPECT_EQ(findInternedString("data/bonus/tasks_data.xml") != nullptr, c.listed);
        content.reset();
    }
}
