// The lantern's mechanism (match3_lamp): the demo started in it plays the classic board. Cogs,
// springs and lenses lie in the tray as the script laid them out; the tutorial's arrows lead the
// first three swaps, made by injected presses and drags; then every part cleared counts, and at
// the goal the works light up and the lantern room hears of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/window/KWindow.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyGame.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/game/VyContent.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/DemoGameTest.h"

namespace {

class Match3LampTest : public DemoGameTest {
protected:
    // The window pixel of a point of the scene.
    int windowX(float sceneX) {
        return static_cast<int>((sceneX - screenOffsetX) * static_cast<float>(game()->getWindow()->getWindowWidth()) /
                                screenWidth);
    }
    int windowY(float sceneY) {
        return static_cast<int>((sceneY - screenOffsetY) * static_cast<float>(game()->getWindow()->getWindowHeight()) /
                                screenHeight);
    }
    // The tray's sockets are 56 pixels; the top-left one's centre is (444, 204).
    static float cellX(int column) { return 444.0f + 56.0f * float(column); }
    static float cellY(int row) { return 204.0f + 56.0f * float(row); }
    // Presses a socket, drags 20 pixels down and lets go, as a player swaps it with the one below.
    void dragDown(int column, int row) {
        pressButton(windowX(cellX(column)), windowY(cellY(row)));
        runTicks(3);
        moveMouse(windowX(cellX(column)), windowY(cellY(row) + 20.0f));
        runTicks(3);
        releaseButton(windowX(cellX(column)), windowY(cellY(row) + 20.0f));
        moveMouse(windowX(1200.0f), windowY(100.0f));
        runTicks(250);
    }
    float number(VyScene* scene, const char* name) {
        VyScriptVariable* variable = scene->scriptContext->findVariable(internString(name));
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : -1.0f;
    }
    // The text an element of the scene shows.
    static std::string shown(VyScene* scene, const char* name) {
        ESceneElement* element = scene->findElementByText(name);
        if (!element)
            return "(no element)";
        const EValue& text = element->textValue;
        return text.type == vtText && text.payload.text ? text.payload.text : "";
    }
    static int brightness(std::uint32_t pixel) {
        return CapturedFrame::channel(pixel, 0) + CapturedFrame::channel(pixel, 1) + CapturedFrame::channel(pixel, 2);
    }
};

}  // namespace

TEST_F(Match3LampTest, TheTutorialLeadsTheFirstSwapsAndTheGoalMendsTheWorks) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    auto* lamp = dynamic_cast<VyScenesMatch3*>(content->findScene("match3_lamp"));
    ASSERT_NE(lamp, nullptr) << "scenes named match3_ are classic match-three scenes";
    // Started in the scene as the stair's "goto match3_lamp" will take the player there.
    content->gotoScene(lamp, nullptr);
    runUntil([&] { return content->mainScene == lamp && content->transitionState == 0 && lamp->configured; }, 600);
    ASSERT_TRUE(lamp->configured);
    runTicks(5);
    ASSERT_TRUE(lamp->tutorial);
    EXPECT_EQ(lamp->kinds.size(), 17u);
    // Beside the tray, the parts fitted so far out of the goal.
    EXPECT_EQ(shown(lamp, "progress_count"), "0/150");
    ESceneElement* label = lamp->findElementByText("progress_label");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->visible);

    // The scene is wider than the screen: the figures lie in their sockets all the same.
    CapturedFrame frame = nextFrame();
    ASSERT_FALSE(frame.empty());
    expectColour(sceneAt(frame, cellX(0), cellY(0) - 13.0f), 0xD4, 0xA5, 0x3C, "a cog's brass", 16);
    expectColour(sceneAt(frame, cellX(2), cellY(0) + 4.0f), 0x4F, 0x9A, 0xD8, "a lens", 16);
    expectColour(sceneAt(frame, cellX(1) + 12.0f, cellY(0) - 16.0f), 0x3D, 0x4A, 0x58, "a spring's body", 16);
    expectColour(sceneAt(frame, cellX(3), cellY(0) - 12.0f), 0xD9, 0x80, 0x4E, "a bolt's head", 16);
    // The first arrow lies over the two sockets to swap; the second waits behind the tray.
    EXPECT_GT(brightness(sceneAt(frame, 668.0f, 400.0f)), 600) << "the first arrow";
    EXPECT_LT(brightness(sceneAt(frame, 612.0f, 568.0f)), 400) << "no second arrow yet";
    // Only the first step's sockets answer.
    pressButton(windowX(cellX(0)), windowY(cellY(0)));
    runTicks(2);
    releaseButton(windowX(cellX(0)), windowY(cellY(0)));
    runTicks(2);
    EXPECT_EQ(lamp->firstSelected, nullptr);

    // The first swap lines up five lenses in row 4: the one moved in shines, and the first arrow
    // goes.
    dragDown(4, 3);
    EXPECT_EQ(lamp->tutorialFigures[0], nullptr);
    EXPECT_GE(number(lamp, "#parts_cleared"), 5.0f);
    EXPECT_EQ(shown(lamp, "progress_count"), std::to_string(int(number(lamp, "#parts_cleared"))) + "/150");
    // The steps still open, as the arrows show them (falls may have made a step's match).
    static const int STEP_CELLS[3][2] = {{4, 3}, {3, 6}, {5, 5}};
    for (int step = 1; step < 3 && lamp->tutorial; step++) {
        if (!lamp->tutorialFigures[step])
            continue;
        frame = nextFrame();
        EXPECT_GT(brightness(sceneAt(frame, cellX(STEP_CELLS[step][0]), cellY(STEP_CELLS[step][1]) + 28.0f)), 600)
            << "arrow " << step + 1;
        dragDown(STEP_CELLS[step][0], STEP_CELLS[step][1]);
        EXPECT_EQ(lamp->tutorialFigures[step], nullptr) << step;
    }
    runTicks(5);
    EXPECT_FALSE(lamp->tutorial);
    for (VyScenesMatch3::Cell& cell : lamp->cells)
        EXPECT_TRUE(cell.enabled) << cell.column << "," << cell.row;

    // Parts go on counting; at the goal the works are mended.
    frame = nextFrame();
    const int before = brightness(sceneAt(frame, 640.0f, 160.0f));
    ASSERT_LT(number(lamp, "#parts_cleared"), 150.0f);
    EXPECT_EQ(number(lamp, "#mended"), 0.0f);
    // The rest taken away as matches take them, row by row from the bottom, as they come.
    for (int round = 0; round < 20 && number(lamp, "#parts_cleared") < 150.0f; round++) {
        for (VyScenesMatch3::Cell& cell : lamp->cells)
            if (cell.figure && !cell.figure->destroying && !cell.figure->moving)
                lamp->destroyFigure(cell.figure, false, 0);
        runTicks(150);
    }
    runTicks(100);
    EXPECT_GE(number(lamp, "#parts_cleared"), 150.0f);
    EXPECT_EQ(number(lamp, "#mended"), 1.0f);
    ASSERT_NE(content->rootScene, nullptr);
    VyScriptVariable* repaired =
        content->rootScene->scriptContext->findVariable(internString("##lamp_mechanism_repaired"));
    ASSERT_NE(repaired, nullptr);
    EXPECT_EQ(repaired->value->payload.number, 1.0f);
    frame = nextFrame();
    EXPECT_GT(brightness(sceneAt(frame, 640.0f, 160.0f)), before + 60) << "the tray's rim lights up";
    // The count says so.
    EXPECT_FALSE(lamp->findElementByText("progress_count")->visible);
    ASSERT_EQ(label->textKeyValue.type, vtText);
    EXPECT_STREQ(label->textKeyValue.payload.text, "m3_mended");

    // With nothing left on the board, the hint leads back down the stair.
    runTicks(300);
    clickScene(1060.0f, 723.0f);
    runFrames(3);
    VyScriptVariable* hinted = content->hudScene->scriptContext->findVariable(internString("#hint_element"));
    ASSERT_NE(hinted, nullptr);
    ASSERT_EQ(hinted->value->type, vtElement) << "the hint names nothing";
    EXPECT_STREQ(static_cast<ESceneElement*>(hinted->value->payload.pointer)->name, "portal_lighthouse_base");
}
