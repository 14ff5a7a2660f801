// End to end: the quiet harbour fixture game grown by a grid match-three scene of three boards
// ("match3", "match3_02", "match3_01"), started with the game. The real engine loads the scene
// and its level, places the starting figures of each board's table and draws them over the
// boards, by pixels; the scene's script hears the placements.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/game/VyContent.h"
#include "source/minigames/grid_match3/EField.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptContext.h"
#include "tests/minigames/grid_match3/LevelBytes.h"
#include "tests/minigames/grid_match3/GridScene.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TgaPicture.h"

namespace {

class GridGameTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(useFixtureGame("quiet_harbour"));
        // The grid scene joins the content and is where the game starts.
        writeData("data/main/scenes.cfg",
                  "quay=data/scenes/quay/quay\nzz_chest=data/scenes/quay/zz_chest\n"
                  "lighthouse=data/scenes/lighthouse/lighthouse\nmg_lens=data/scenes/lighthouse/mg_lens\n"
                  "slipway=data/scenes/slipway/slipway\ngrid_pool=data/scenes/grid_pool/grid_pool\n");
        writeData("data/game.cfg", "startup=grid_pool\n");
        writeData("data/templates.cfg", "grid_pool=NSMatch3::EMatch3\n");
        const std::string folder = "data/scenes/grid_pool/";
        writeData(folder + "board.tga", solidTgaPicture(16, 16, 0xFF000000u | BOARD_COLOUR));
        writeData(folder + "back.tga", solidTgaPicture(16, 16, 0xFF000000u));
        for (int i = 0; i < 3; i++)
            writeData(folder + "figure" + std::to_string(i) + ".tga",
                      solidTgaPicture(16, 16, 0xFF000000u | FIGURE_COLOURS[i]));
        // Boards of 240 x 240 at x 160, 512 and 864: the level's tables are 3 x 3, 4 x 4 and
        // 2 x 2, given to match3, match3_01 and match3_02 by name index.
        std::string scene = element("back", "back.tga", 1024, 768, 512, 384, 100);
        scene += element("match3", "board.tga", 240, 240, 160, 384, 50);
        scene += element("match3_02", "board.tga", 240, 240, 864, 384, 50);
        scene += element("match3_01", "board.tga", 240, 240, 512, 384, 50);
        for (int i = 0; i < 3; i++) {
            const std::string name = "figure_0" + std::to_string(i);
            scene += element(name.c_str(), ("figure" + std::to_string(i) + ".tga").c_str(), 40, 40, -200, 100, 10);
        }
        writeData(folder + "grid_pool.scene", scene);
        writeData(folder + "grid_pool.script", "fun e_m3_on_spawn %board %figure %replace {\n add #placed 1\n}\n");
        NSMatch3::EInfoTable a = m3test::filledTable(3, 3, 3);
        NSMatch3::EInfoTable b = m3test::filledTable(4, 4, 3);
        NSMatch3::EInfoTable c = m3test::filledTable(2, 2, 3);
        b.cell(1, 1).flags = 0;  // a hole: the board shows through
        writeData(folder + "grid_pool.m3bin", m3test::levelFile({a, b, c}));
    }
};

}  // namespace

TEST_F(GridGameTest, ThreeBoardsLoadTheirTablesAndDrawTheirFigures) {
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    VyContent* content = runUntilContentSettles();
    ASSERT_NE(content, nullptr);
    auto* scene = dynamic_cast<NSMatch3::EMatch3*>(content->mainScene);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->boards.count(), 3);
    const int sizes[3] = {3, 4, 2};
    const char* names[3] = {"match3", "match3_01", "match3_02"};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(scene->boards[i]->boardElement->name, names[i]);
        EXPECT_EQ(scene->boards[i]->columns, sizes[i]);
    }
    VyScriptVariable* placed = scene->scriptContext->findVariable(internString("#placed"));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->value->payload.number, float(9 + 15 + 4));

    runTicks(10);
    CapturedFrame frame;
    onFrameDrawn([&] { frame = captureFrame(); });
    runFrames(1);
    onFrameDrawn(nullptr);
    ASSERT_FALSE(frame.empty());
    auto at = [&](float x, float y) {
        return frame.at(static_cast<int>(x * static_cast<float>(frame.width) / screenWidth),
                        static_cast<int>(y * static_cast<float>(frame.height) / screenHeight));
    };
    auto expectRgb = [](std::uint32_t pixel, std::uint32_t rgb, const std::string& what) {
        EXPECT_NEAR(CapturedFrame::channel(pixel, 0), int((rgb >> 16) & 0xFF), 8) << what;
        EXPECT_NEAR(CapturedFrame::channel(pixel, 1), int((rgb >> 8) & 0xFF), 8) << what;
        EXPECT_NEAR(CapturedFrame::channel(pixel, 2), int(rgb & 0xFF), 8) << what;
    };
    // Each cell's centre shows the figure of (row + column) modulo 3.
    const float centres[3] = {160.0f, 512.0f, 864.0f};
    for (int i = 0; i < 3; i++) {
        const int n = sizes[i];
        const float cell = 240.0f / float(n);
        for (int r = 0; r < n; r++) {
            for (int c = 0; c < n; c++) {
                const float x = centres[i] - 120.0f + cell * (float(c) + 0.5f);
                const float y = 384.0f - 120.0f + cell * (float(r) + 0.5f);
                const std::string what = std::string(names[i]) + " cell " + std::to_string(c) + "," + std::to_string(r);
                if (i == 1 && r == 1 && c == 1)
                    expectRgb(at(x, y), BOARD_COLOUR, what + " (a hole)");
                else
                    expectRgb(at(x, y), FIGURE_COLOURS[(r + c) % 3], what);
            }
        }
        // Between the figures (40 pixels in cells of 60 or more) the board shows.
        expectRgb(at(centres[i] - 120.0f + 4.0f, 384.0f - 120.0f + 4.0f), BOARD_COLOUR, names[i]);
    }
    // The prototypes themselves lie off the screen; beside the boards the backdrop is black.
    expectRgb(at(336.0f, 100.0f), 0x000000, "the backdrop");
}

TEST_F(GridGameTest, EnteringFiguresAreClippedToTheirFieldAndTheLightWaveBrightensThem) {
    VyGame* game = boot();
    ASSERT_NE(game, nullptr);
    VyContent* content = runUntilContentSettles();
    auto* scene = content ? dynamic_cast<NSMatch3::EMatch3*>(content->mainScene) : nullptr;
    ASSERT_NE(scene, nullptr);
    // The top-left figure of the first board enters its field from 40 pixels to the left: the
    // part outside the field is not drawn. (A field in move state 4 waits for the rules' move,
    // which holds it entering.)
    NSMatch3::EField* entering = scene->boards[0]->fieldAt(0, 0);
    entering->entering = true;
    entering->moveState = 4;
    entering->moveX = -40.0f;
    // The top-left figure of the second board is lit by the wave: after the four ticks below its
    // counter is 30 of a 40-tick period, half way up the rise, so the second draw has half alpha.
    NSMatch3::EField* lit = scene->boards[1]->fieldAt(0, 0);
    lit->lightPeriod = 40.0f;
    lit->lightCounter = 34.0f;
    // Ticks place the figures; a frame draws what they left.
    runTicks(4);
    CapturedFrame frame;
    onFrameDrawn([&] { frame = captureFrame(); });
    runFrames(1);
    onFrameDrawn(nullptr);
    ASSERT_FALSE(frame.empty());
    auto at = [&](float x, float y) {
        return frame.at(static_cast<int>(x * static_cast<float>(frame.width) / screenWidth),
                        static_cast<int>(y * static_cast<float>(frame.height) / screenHeight));
    };
    // The figure spans x 20 to 60; its field begins at the board's edge, x 40.
    const std::uint32_t outside = at(30.0f, 304.0f);
    const std::uint32_t inside = at(50.0f, 304.0f);
    EXPECT_LT(CapturedFrame::channel(outside, 0), 16) << "clipped away: the black backdrop";
    EXPECT_NEAR(CapturedFrame::channel(inside, 0), 0xE0, 8) << "inside the field: the figure";
    // Drawn a second time, additively: brighter than its own colour.
    const std::uint32_t bright = at(512.0f - 120.0f + 30.0f, 384.0f - 120.0f + 30.0f);
    EXPECT_GE(CapturedFrame::channel(bright, 0), 0xF4);
    EXPECT_GT(CapturedFrame::channel(bright, 1), 0x30 + 10);
    // Half of the figure's own green (0x31) again; at full alpha it would be about 0x62.
    EXPECT_NEAR(CapturedFrame::channel(bright, 1), 0x4A, 6);
    EXPECT_GT(lit->lightCounter, 0.0f);
}
