// Script values that name an element of a scene that is then unloaded: every later read finds
// no element instead of the freed one.
#include <gtest/gtest.h>

#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A lazily loaded scene "level" whose element door the scene's init hands to the root scene's
// holders; the root scene's functions read them back.
struct UnloadedLevel {
    ScriptHarness harness;
    VyScene* level = nullptr;

    UnloadedLevel() {
        harness.mountFiles({{"data/level/level.scene", "O door\n"},
                            {"data/level/level.script", "init {\n set ##keep $door\n set ##kept[2] $door\n}\n"}});
        harness.content()->contentReady = true;
        harness.content()->lazyLoad = true;
        level = harness.addScene("level");
        harness.content()->lazyLoad = false;
        harness.addElement("lamp");
        harness.load(
            "fun grab {\n set $lamp.holder ##keep\n set #near ##keep\n}\n"
            "fun read_keep {\n set #v ##keep.x\n}\n"
            "fun read_array {\n set #w ##kept[2].x\n}\n"
            "fun read_property {\n set #p $lamp.holder.x\n}\n"
            "fun read_near {\n set #n #near.y\n}\n"
            "fun show_keep {\n hide ##keep\n}\n");
    }
    void call(const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    }
};

TEST(ElementLifetime, HoldersOfAnUnloadedElementReadNoElement) {
    UnloadedLevel game;
    game.level->loadTree();
    ASSERT_TRUE(game.level->loaded);
    ASSERT_NE(game.harness.variable("##keep"), nullptr);
    ASSERT_EQ(game.harness.variable("##keep")->type, vtElement);
    // While the scene is loaded, each holder reads the element.
    game.call("grab");
    game.call("read_keep");
    ASSERT_NE(game.harness.variable("#v"), nullptr);
    EXPECT_EQ(game.harness.variable("#v")->type, vtNumber);

    game.level->unloadTree();
    ASSERT_FALSE(game.level->loaded);
    game.harness.variable("#v")->clear();
    for (const char* function : {"read_keep", "read_array", "read_property", "read_near", "show_keep"})
        game.call(function);
    for (const char* name : {"#v", "#w", "#p", "#n"}) {
        const EValue* value = game.harness.variable(name);
        EXPECT_TRUE(!value || value->isNone()) << name;
    }
    // The holders themselves name no element any more.
    EXPECT_TRUE(game.harness.variable("##keep")->isNone());
}

}  // namespace
