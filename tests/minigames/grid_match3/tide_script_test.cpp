// The tide pool's script on a small board: a cascade of crabs lined up by a fall is counted,
// floats away, turns the tide on the tenth match and, at twenty crabs, sends the light wave.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/minigames/grid_match3/GridSceneFixture.h"

using namespace NSMatch3;

TEST_F(GridSceneTest, TheTidePoolScriptTakesCascadesCountsCrabsAndTurnsTheTide) {
    std::ifstream in(std::string(VY_SOURCE_DIR) + "/demo/data/scenes/arcade_tides/arcade_tides.script");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    makeScene();
    // The crab of row 0 falls between two crabs: three crabs line up by themselves.
    EInfoTable table;
    table.columns = 3;
    table.rows = 2;
    const int figures[2][3] = {{2, 1, 2}, {1, -1, 1}};
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 3; c++) {
            table.cell(r, c).flags = CELL_EXISTS;
            table.cell(r, c).figure = figures[r][c];
        }
    }
    for (int i = 0; i < INFO_FIGURE_COUNT; i++)
        table.palette[i].kind = i;
    mountLevel(m3test::levelFile({table}));
    loadScript(text.str());
    setUpAndStart();
    grid->disableLogicValue.setNumber(1.0f);
    variable("#matches")->setNumber(9.0f);
    variable("#crabs")->setNumber(18.0f);
    ETable* b = board(0);
    for (int i = 0; i < 200 && numberOf("#matches") < 10.0f; i++)
        tick();
    for (const std::string& message : harness.messages())
        ADD_FAILURE() << message;
    EXPECT_FALSE(harness.content()->scriptError);
    EXPECT_EQ(numberOf("#matches"), 10.0f);
    EXPECT_EQ(numberOf("#crabs"), 21.0f);
    // The cascade floated away (the shells above fall into its place).
    EXPECT_EQ(b->detachedFigures.size(), 3u);
    for (const ETable::EDetached& detached : b->detachedFigures) {
        EXPECT_EQ(detached.figure->figureKind, 1);
        EXPECT_EQ(detached.figure->field, nullptr);
    }
    // The tenth match turned the tide, and the goal sent the light wave.
    ASSERT_EQ(b->dropSideValue.type, vtNumber);
    EXPECT_EQ(b->dropSideValue.payload.number, 3.0f);
    EXPECT_EQ(numberOf("#goal_reached"), 1.0f);
    bool lit = false;
    for (EField* field : b->fields)
        lit = lit || field->lightCounter > 0.0f;
    EXPECT_TRUE(lit);
}
