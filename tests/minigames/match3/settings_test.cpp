// Reading the board from "#mg_match3Properties": waiting for "created", the errors that leave
// the scene unconfigured, the kinds, fields, special kind indexes and the spawn bag.
#include <gtest/gtest.h>

#include "platform/system/KSystem.h"

#include "source/SceneObjects/scenes/SceneTypeResolver.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/game/VyMinigameSceneKinds.h"
#include "tests/minigames/match3/Match3Fixture.h"
#include "tests/support/LogText.h"

namespace {

// Spawns 4000 figures into the first cell from the bag after seeding the draws alike, and counts
// the spawns of each kind.
template <std::size_t Kinds>
void countSpawns(VyScenesMatch3* scene, int (&counts)[Kinds]) {
    win32::srand(7);
    VyScenesMatch3::Cell* spawner = scene->cellAt(0, 0);
    for (int i = 0; i < 4000; i++) {
        scene->spawn(spawner);
        ASSERT_TRUE(spawner->hasFigure);
        counts[spawner->figure->color]++;
        scene->freeFigure(spawner->figure);
    }
}

TEST_F(Match3Test, WaitsForCreatedThenBuildsTheBoardAtTheNextTick) {
    Match3Board board;
    board.figures = {"0123", "1230"};
    board.created = false;
    run(settingsText(board));
    tick(3);
    EXPECT_FALSE(scene->configured);
    EXPECT_TRUE(scene->cells.empty());

    run("set #mg_match3Properties.created 1\n");
    tick();
    ASSERT_TRUE(scene->configured);
    EXPECT_EQ(scene->columns, 10);
    EXPECT_EQ(scene->rows, 10);
    EXPECT_FLOAT_EQ(scene->cellWidth, 40.0f);
    EXPECT_FLOAT_EQ(scene->cellHeight, 40.0f);
    EXPECT_EQ(scene->figures.size(), 104u);
    VyScenesMatch3::Cell* cell = scene->cellAt(2, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_FLOAT_EQ(cell->left, 180.0f);
    EXPECT_FLOAT_EQ(cell->top, 140.0f);
    EXPECT_FLOAT_EQ(cell->centreX, 200.0f);
    EXPECT_FLOAT_EQ(cell->centreY, 160.0f);
    EXPECT_EQ(colorAt(0, 0), 0);
    EXPECT_EQ(colorAt(3, 0), 3);
    EXPECT_EQ(colorAt(3, 1), 0);
    EXPECT_EQ(colorAt(4, 1), -1);
    EXPECT_FLOAT_EQ(scene->movingSpeed, 20.0f);
    EXPECT_FLOAT_EQ(scene->hintTime, 200.0f);
}

// The board holds the content's elements and its script's values: it goes with the content, and
// the reloaded content's settings build a new one.
TEST_F(Match3Test, UnloadingTheContentFreesTheBoardAndAReloadBuildsANewOne) {
    Match3Board board;
    board.figures = {"0123", "1230"};
    configure(board);
    ASSERT_TRUE(scene->configured);
    scene->unloadContent();
    EXPECT_FALSE(scene->configured);
    EXPECT_TRUE(scene->cells.empty());
    EXPECT_EQ(scene->table, nullptr);
    tick(2);
    EXPECT_FALSE(scene->configured);

    table = addElement(scene, "table", 300.0f, 300.0f, 400.0f, 400.0f);
    scene->scriptContext->findOrCreateVariable("$table")->value->setPointer(vtElement, table);
    configure(board);
    ASSERT_TRUE(scene->configured);
    EXPECT_EQ(colorAt(3, 1), 0);
    // The scene's functions are bound in the new script.
    EXPECT_NE(scene->scriptContext->findOrCreateFunction(harness.intern("match3_reset"))->nativeCallback, nullptr);
}

TEST_F(Match3Test, SettingsThatDoNotReadLeaveTheSceneUnconfigured) {
    struct Case {
        const char* what;
        std::string extra;
        const char* errorText;  // the script error reported, or none
        bool created = true;
    };
    const Case cases[] = {
        {"missing table", "set #mg_match3Properties.table 5\n", "#mg_match3Properties.table je nepostojeci element"},
        {"kind missing a key", "new_object #bad\nset #bad.color 1\nset #mg_match3Properties.figures[1] #bad\n",
         "#mg_match3Properties.figures[1] je neispravno"},
        {"one field too many", "new_object #more\nset #mg_match3Properties.fields[100] #more\n", nullptr},
        {"no columns", "set #mg_match3Properties.cols 0\n", nullptr},
        {"negative rows", "set #mg_match3Properties.rows -3\n", nullptr},
        {"created is not 1", "set #mg_match3Properties.created 2\n", nullptr, false},
    };
    for (const Case& c : cases) {
        scene->freeBoard();
        clearScriptError();
        harness.clearMessages();
        Match3Board board;
        board.extra = c.extra;
        board.created = c.created;
        run(settingsText(board));
        tick(2);
        EXPECT_FALSE(scene->configured) << c.what;
        EXPECT_EQ(scriptError(), c.errorText != nullptr) << c.what;
        if (c.errorText) {
            EXPECT_NE(harness.messageText().find(std::string("Error: ") + c.errorText), std::string::npos)
                << c.what << ": " << harness.messageText();
        }
    }
}

TEST_F(Match3Test, ATableOfNoAreaAndAnEmptyKindArrayLeaveTheSceneUnconfigured) {
    table->baseHeight = 0.0f;
    configure(Match3Board{});
    EXPECT_FALSE(scene->configured);
    table->baseHeight = 400.0f;
    tick();
    EXPECT_TRUE(scene->configured);

    scene->freeBoard();
    Match3Board noKinds;
    noKinds.kinds.clear();
    run(settingsText(noKinds) + "new_object #empty\nset #mg_match3Properties.figures #empty\n");
    tick();
    EXPECT_FALSE(scene->configured);
}

TEST_F(Match3Test, KindIndexesOutsideTheKindsNameNoneAndASpeedNotAbove0ReadsAs20) {
    Match3Board board;
    board.extra =
        "set #mg_match3Properties.effectSelection 9\nset #mg_match3Properties.effectExplosion -1\n"
        "set #mg_match3Properties.hintSpecial 2\nset #mg_match3Properties.tutorial1 44\n"
        "set #mg_match3Properties.effectThunderbolt 4\nset #mg_match3Properties.movingSpeed 0\n"
        "set #mg_match3Properties.hintTime 0\nset #mg_match3Properties.cols 2\nset #mg_match3Properties.rows 50\n";
    board.cols = 2;
    board.rows = 50;
    configure(board);
    ASSERT_TRUE(scene->configured);
    EXPECT_EQ(scene->selectionKind, -1);
    EXPECT_EQ(scene->explosionKind, -1);
    EXPECT_EQ(scene->hintSpecialKind, 2);
    EXPECT_EQ(scene->thunderboltFigure, nullptr);
    EXPECT_EQ(scene->tutorialFigures[0], nullptr);
    EXPECT_FLOAT_EQ(scene->movingSpeed, 20.0f);
    EXPECT_FLOAT_EQ(scene->hintTime, 0.0f);
    EXPECT_FLOAT_EQ(scene->cellWidth, 200.0f);
    EXPECT_FLOAT_EQ(scene->cellHeight, 8.0f);
    // Cells of a board that is not square: columns step by the width, rows by the height.
    VyScenesMatch3::Cell* cell = scene->cellAt(1, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_FLOAT_EQ(cell->left, 300.0f);
    EXPECT_FLOAT_EQ(cell->top, 124.0f);
    EXPECT_FLOAT_EQ(cell->centreX, 400.0f);
    EXPECT_FLOAT_EQ(cell->centreY, 128.0f);
}

TEST_F(Match3Test, TheBagHoldsEachKindAsOftenAsItsDropChance) {
    Match3Board board;
    board.kinds = {{0, 0, 1}, {1, 0, 3}, {2, 0, 0}};
    configure(board);
    ASSERT_TRUE(scene->configured);
    EXPECT_EQ(scene->bag, (std::vector<int>{0, 1, 1, 1}));

    // Over a seeded run kind 1 spawns about three times as often as kind 0, kind 2 never.
    int counts[3] = {};
    ASSERT_NO_FATAL_FAILURE(countSpawns(scene, counts));
    EXPECT_EQ(counts[2], 0);
    EXPECT_NEAR(double(counts[1]) / counts[0], 3.0, 0.3);
}

// The bag is drawn from by rand() (0..32767) modulo its size: a bag of more entries than that
// never draws its last ones. Drop chances summing past 32,768 are scaled down to it (each kind
// with a chance keeps at least one entry), with one log line; two kinds of 40,000 each spawned
// only the first before, and a script's thousand kinds of 100,000 asked 400 MB.
TEST_F(Match3Test, DropChancesBeyondWhatADrawReachesAreScaledSoEveryKindSpawns) {
    struct Case {
        std::vector<Match3Kind> kinds;
        std::size_t bagSize;  // unscaled: exactly; scaled: at most, and nearly all of it
        double firstShare;    // of 4000 spawns, the first kind's
        bool said;
    };
    const Case cases[] = {
        {{{0, 0, 16000}, {1, 0, 16000}}, 32000, 0.5, false},
        {{{0, 0, 40000}, {1, 0, 40000}}, 32768, 0.5, true},
        {{{0, 0, 1000000000}, {1, 0, 1}}, 32768, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bagSize);
        Match3Board board;
        board.kinds = c.kinds;
        clearLogBuffer();
        run(settingsText(board) + "call match3_reset #mg_match3Properties\n");
        ASSERT_TRUE(scene->configured);
        if (c.said) {
            EXPECT_LE(scene->bag.size(), c.bagSize);
            EXPECT_GE(scene->bag.size(), c.bagSize - 2);
        } else {
            EXPECT_EQ(scene->bag.size(), c.bagSize);
        }
        EXPECT_EQ(logHas("drop chances"), c.said) << logText();
        int counts[2] = {};
        ASSERT_NO_FATAL_FAILURE(countSpawns(scene, counts));
        EXPECT_NEAR(counts[0] / 4000.0, c.firstShare, 0.05);
    }
}

TEST_F(Match3Test, AnEmptyBagSpawnsNothing) {
    Match3Board board;
    board.kinds = {{0, 0, 0}, {1, 0, 0}};
    board.types = {"1111111111"};
    configure(board);
    ASSERT_TRUE(scene->configured);
    EXPECT_TRUE(scene->bag.empty());
    tick(5);
    EXPECT_EQ(figureAt(0, 0), nullptr);
}

TEST_F(Match3Test, ScenesNamedForTheClassicBoardResolveToIt) {
    registerMinigameSceneKinds();
    VyScene* made = registerScene("match3_lamp");
    EXPECT_NE(dynamic_cast<VyScenesMatch3*>(made), nullptr);
    VyScene* alt = registerScene("alt_ho_match3");
    EXPECT_NE(dynamic_cast<VyScenesMatch3*>(alt), nullptr);
}

TEST_F(Match3Test, ResetReadsTheGivenObjectAtOnce) {
    Match3Board board;
    board.figures = {"0"};
    configure(board);
    ASSERT_TRUE(scene->configured);
    Match3Board other;
    other.figures = {"3"};
    std::string text = settingsText(other);
    // The same object, read again through the reset function.
    run(text + "call match3_reset #mg_match3Properties\n");
    EXPECT_TRUE(scene->configured);
    EXPECT_EQ(colorAt(0, 0), 3);
}

}  // namespace

namespace {

TEST_F(Match3Test, AResetAskedForByAnEventDuringTheTickIsAppliedOnceTheWalkIsOver) {
    Match3Board board;
    board.figures = {"0"};
    configure(board);
    ASSERT_TRUE(scene->configured);
    // A larger board under another name, for the script to start when the figure has landed.
    defineLargerBoard();
    define("fun onDroped {\n call match3_reset #larger\n add #drops 1\n}\n");
    run("set #drops 0\n");
    tick(40);
    EXPECT_GE(number("#drops"), 1.0f);
    EXPECT_TRUE(scene->configured);
    EXPECT_EQ(scene->columns, 12);
    EXPECT_EQ(scene->cells.size(), 144u);
    EXPECT_FALSE(scene->resetPending);
}

}  // namespace

namespace {

// A board place reaches the screen turned about the table's place by its angle and stretched by
// its scale, then zoomed about the camera's centre; a tutorial figure's size is in board space.
TEST_F(Match3Test, FiguresReachTheScreenThroughTheTablesTurnAndScaleAndTheCamerasZoom) {
    table->angleValue.setNumber(90.0f);
    table->sxValue.setNumber(2.0f);
    table->syValue.setNumber(0.5f);
    Match3Board board;
    board.figures.assign(10, "");
    board.figures[9] = "0";
    board.extra = "set #mg_match3Properties.tutorial1 1\n";
    configure(board);
    ASSERT_TRUE(scene->configured);
    tick();
    VyScenesMatch3::Figure* figure = figureAt(0, 9);
    ASSERT_NE(figure, nullptr);
    // (120, 480) lies (-180, 180) from the table's place: stretched (-360, 90), turned a right angle.
    EXPECT_NEAR(figure->screenX, 210.0f, 0.01f);
    EXPECT_NEAR(figure->screenY, -60.0f, 0.01f);
    EXPECT_NEAR(figure->screen[2] - figure->screen[0], 80.0f, 0.01f);
    EXPECT_NEAR(figure->screen[3] - figure->screen[1], 20.0f, 0.01f);
    ASSERT_NE(scene->tutorialFigures[0], nullptr);
    EXPECT_FLOAT_EQ(scene->tutorialFigures[0]->width, 20.0f);
    EXPECT_FLOAT_EQ(scene->tutorialFigures[0]->height, 80.0f);

    scene->camera = new VySceneCamera(scene);
    scene->camera->zoom = 2.0f;
    scene->camera->centreX = 400.0f;
    scene->camera->centreY = 300.0f;
    tick();
    EXPECT_NEAR(figure->screenX, 20.0f, 0.01f);
    EXPECT_NEAR(figure->screenY, -420.0f, 0.01f);
    EXPECT_NEAR(figure->screen[2] - figure->screen[0], 160.0f, 0.01f);
    EXPECT_NEAR(figure->screen[3] - figure->screen[1], 40.0f, 0.01f);
}

// A figure that comes to rest tells the script, then bounces by the scene's ping-pong values, or
// by 15 and 15 when they are not numbers. A value beyond 100 (a script's or a save's) is held to
// 100 with one log line: a bounce thrown higher takes minutes to settle, and at 1e30 for ever.
TEST_F(Match3Test, AFigureThatLandsTellsTheScriptAndBouncesByThePingPongValues) {
    struct Case {
        const char* values;
        float offset, speed;
        bool logged;
    };
    const Case cases[] = {{"", 15.0f, 15.0f, false},
                          {"set #e_ping_pong_offset 7\nset #e_ping_pong_speed 3\n", 7.0f, 3.0f, false},
                          {"set #e_ping_pong_offset 100\nset #e_ping_pong_speed 100\n", 100.0f, 100.0f, false},
                          {"set #e_ping_pong_offset 5000\nset #e_ping_pong_speed 1000000000000000000000000000000\n",
                           100.0f, 100.0f, true},
                          {"set #e_ping_pong_offset -5\nset #e_ping_pong_speed 0\n", -5.0f, 0.0f, false}};
    for (const Case& c : cases) {
        const std::size_t before = logText().size();
        scene->freeBoard();
        Match3Board board;
        board.figures = {"0"};
        configure(board);
        ASSERT_TRUE(scene->configured);
        run(std::string(c.values) + "set #drops 0\nset #droppedRow -1\n");
        define("fun onDroped %type %kind %x %y %column %row {\n add #drops 1\n set #droppedRow %row\n}\n");
        const VyScenesMatch3::Effect* bounce = nullptr;
        for (int i = 0; i < 60 && !bounce; i++) {
            tick();
            VyScenesMatch3::Figure* figure = figureAt(0, 9);
            if (figure && figure->effects.first && figure->effects.first->kind == VyScenesMatch3::EFFECT_PING_PONG)
                bounce = figure->effects.first;
        }
        ASSERT_NE(bounce, nullptr) << c.values;
        EXPECT_EQ(number("#drops"), 1.0f) << c.values;
        EXPECT_EQ(number("#droppedRow"), 9.0f) << c.values;
        EXPECT_FLOAT_EQ(static_cast<const VyScenesMatch3::EffectPingPong*>(bounce)->height, c.offset) << c.values;
        EXPECT_FLOAT_EQ(static_cast<const VyScenesMatch3::EffectPingPong*>(bounce)->speed, c.speed) << c.values;
        const std::string log = logText().substr(before);
        EXPECT_EQ(log.find("\"#e_ping_pong_offset\"") != std::string::npos, c.logged) << log;
        EXPECT_EQ(log.find("\"#e_ping_pong_speed\"") != std::string::npos, c.logged) << log;
    }
}

}  // namespace
