// The bubble shooter's scene and rules on a scene the tests build: the grid, aiming, the reload
// table, combination lines, sticking, groups, falling, specials, bursts, new rows and the loss,
// with a seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "source/core/base/EMath.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "tests/minigames/bubble_shooter/BubbleShooterFixture.h"
#include "tests/support/LogText.h"
#include "tests/support/Watchdog.h"

namespace {

constexpr float ROW = 17.320508f;

}  // namespace

TEST_F(BubbleShooterTest, TenAndAHalfFieldWidthsGiveTenColumnsWithTheLastOfOddRowsDisabled) {
    start();
    EXPECT_FLOAT_EQ(scene->fieldWidth, 20.0f);
    EXPECT_NEAR(scene->rowHeight, ROW, 1e-4f);
    EXPECT_EQ(scene->columns, 10);
    EXPECT_EQ(scene->rows, 11);
    ASSERT_EQ(scene->fields.count(), 110);
    EXPECT_FLOAT_EQ(field(0, 0)->x, 10.0f);
    EXPECT_FLOAT_EQ(field(1, 0)->x, 20.0f);
    EXPECT_NEAR(field(2, 3)->y, 10.0f + 2 * ROW, 1e-3f);
    for (int r = 0; r < 11; r++)
        for (int c = 0; c < 10; c++)
            EXPECT_EQ(field(r, c)->disabled, (r % 2 == 1 && c == 9)) << r << "," << c;
    // The first field below the gun's line (place_00's y 0 plus the gun's 180) is row 10's first.
    EXPECT_EQ(scene->lossIndex, 100);
    EXPECT_FLOAT_EQ(scene->stickDistance, 15.0f);
    EXPECT_EQ(dynamic_cast<VyRenderBubbleShuter*>(render->picture) != nullptr, true);
}

TEST_F(BubbleShooterTest, TheGunAimIsClampedAndTheTargetMovesToTheSideEdges) {
    start();
    // Straight up: the top edge above the gun.
    pointerX = 105.0f, pointerY = 50.0f;
    tick();
    EXPECT_NEAR(gun->angleValue.payload.number, 180.0f, 1e-3f);
    EXPECT_NEAR(scene->targetX, 105.0f, 1e-2f);
    EXPECT_NEAR(scene->targetY, 0.0f, 1e-2f);
    // Up and right, past the top-right corner: the right edge.
    pointerX = 200.0f, pointerY = 100.0f;
    tick();
    EXPECT_NEAR(scene->targetX, 210.0f, 1e-2f);
    EXPECT_NEAR(scene->targetY, 180.0f - 105.0f * 80.0f / 95.0f, 0.05f);
    // Up and left, past the top-left corner: the left edge.
    pointerX = 10.0f, pointerY = 100.0f;
    tick();
    EXPECT_NEAR(scene->targetX, 0.0f, 1e-2f);
    EXPECT_NEAR(scene->targetY, 180.0f - 105.0f * 80.0f / 95.0f, 0.05f);
    // Level with the gun the angle is clamped and the target stays where it was.
    const float keptX = scene->targetX, keptY = scene->targetY;
    struct Case {
        float x;
        float angle;
    } cases[] = {{400.0f, 99.9f}, {-300.0f, 260.1f}};
    for (const Case& c : cases) {
        pointerX = c.x, pointerY = 180.0f;
        tick();
        EXPECT_FLOAT_EQ(gun->angleValue.payload.number, c.angle) << c.x;
        EXPECT_FLOAT_EQ(scene->targetX, keptX);
        EXPECT_FLOAT_EQ(scene->targetY, keptY);
    }
}

TEST_F(BubbleShooterTest, TheReloadTableSharesTheRestAmongPresentKindsAndHonoursChances) {
    start();
    recordEvents();
    put(0, 0, 0);
    put(0, 1, 1);
    // Kind 2 is next, kind 3 is absent: kinds 0 and 1 share 100.
    for (unsigned seed : {3u, 7u, 11u, 12u}) {
        scene->nextKind = 2;
        place0->visible = false;
        win32::srand(seed);
        const int r = win32::rand() % 100;
        win32::srand(seed);
        scene->reload();
        EXPECT_EQ(scene->currentKind, 2);
        EXPECT_EQ(scene->nextKind, r < 50 ? 0 : 1) << seed;
        EXPECT_TRUE(place0->visible);
        EXPECT_EQ(place0->imageElement, kindElements[2]);
    }
    EXPECT_EQ(count("onGunAddFigure"), 4);
    EXPECT_EQ(number("#kind_onGunAddFigure"), 2.0f);
    // Kind 2 on the grid but next: still never drawn again.
    put(0, 2, 2);
    for (unsigned seed = 1; seed <= 20; seed++) {
        scene->nextKind = 2;
        place0->visible = false;
        win32::srand(seed);
        const int r = win32::rand() % 100;
        win32::srand(seed);
        scene->reload();
        EXPECT_EQ(scene->nextKind, r < 50 ? 0 : 1) << seed;
    }
    // A chance of 100 takes everything, even for a kind absent from the grid.
    property(3, "chance", 100.0f);
    for (unsigned seed : {3u, 7u}) {
        scene->nextKind = 2;
        place0->visible = false;
        win32::srand(seed);
        scene->reload();
        EXPECT_EQ(scene->nextKind, 3);
    }
    // While place_00 is visible nothing is loaded.
    scene->nextKind = 1;
    scene->reload();
    EXPECT_EQ(scene->nextKind, 1);
}

TEST_F(BubbleShooterTest, CombinationLinesAreCheckedBeforeTheyWrite) {
    build();
    const char* text =
        ";###100|10|12|0|0|1|\n"                      // index outside 0 to 99
        ";###6|10|\r\n"                               // fewer than three numbers
        ";###1|3|4000000000000|\n"                    // rows stop at nine digits: too big
        "set a 1 ;###9|1|1|0|0|0|\n"                  // not at the start of a line
        ";###5|10|12|10|0|1|0|12|1|3|3|2|4|4|200|\n"  // two cells outside, one kind too big
        ";###2|10|12|1|1|0000000000003|7|9|1|";       // a kind of zeros: 0; last triple
    scene->readCombinations(text, std::strlen(text));
    ASSERT_EQ(scene->combinations.size(), 100u);
    for (int i : {0, 1, 3, 4, 6, 9})
        EXPECT_EQ(scene->combinations[std::size_t(i)], nullptr) << i;
    const VySceneBubbleShooter::Combination* five = scene->combinations[5];
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->columns, 10);
    EXPECT_EQ(five->rows, 12);
    EXPECT_EQ(five->cell(3, 3), 2);
    EXPECT_EQ(five->cell(4, 4), -1);
    EXPECT_EQ(five->cell(0, 0), -1);
    EXPECT_EQ(five->lowestRow, 3);
    EXPECT_EQ(five->highestRow, 3);
    int filled = 0;
    for (std::int8_t cell : five->cells)
        filled += cell != -1;
    EXPECT_EQ(filled, 1);
    const VySceneBubbleShooter::Combination* two = scene->combinations[2];
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->cell(1, 1), 0);
    EXPECT_EQ(two->cell(9, 7), 1);
    EXPECT_EQ(two->lowestRow, 1);
    EXPECT_EQ(two->highestRow, 9);
}

TEST_F(BubbleShooterTest, TheStartingLayoutReadsFromTheCursorAndRowsPastTheEndAreEmpty) {
    build();
    const char* text = ";###0|10|12|0|8|1|1|9|2|3|5|0|2|7|3|9|11|1|\n";
    scene->readCombinations(text, std::strlen(text));
    scene->combinationsLoaded = true;
    set("#_combination", 0.0f);
    tick(2);
    ASSERT_TRUE(scene->started);
    // Cursor (12 / 3) x 2 = 8: grid rows 0..3 are combination rows 8..11, the rest empty.
    EXPECT_EQ(scene->cursor, 8);
    // (Disabled fields take their cell too.)
    EXPECT_EQ(grid(4), "1.........\n.2.......x\n..........\n.........1\n");
    EXPECT_EQ(scene->grid.count(), 3);
}

TEST_F(BubbleShooterTest, ABulletSticksAtThreeQuartersAlwaysAndAtNineTenthsOnlyAtTheTop) {
    start();
    Figure* low = put(3, 4, 0);  // (100, 61.96)
    put(0, 4, 0);                // (90, 10)
    scene->bullet = scene->makeBubble(1);
    EXPECT_FALSE(scene->tryStick(low->x, low->y + 18.0f));
    EXPECT_TRUE(scene->tryStick(low->x, low->y + 15.0f));
    EXPECT_EQ(field(4, 4)->bubble, scene->bullet);
    scene->bullet = scene->makeBubble(1);
    EXPECT_TRUE(scene->tryStick(90.0f + 18.0f, 10.0f));
    EXPECT_EQ(field(0, 5)->bubble, scene->bullet);
    EXPECT_FLOAT_EQ(scene->lastHitX, 108.0f);
    scene->bullet = nullptr;
}

TEST_F(BubbleShooterTest, ThreeOfAKindBurstAndAGodBubbleKeepsThemApart) {
    start();
    recordEvents();
    put(0, 0, 1);
    put(0, 1, 1);
    scene->popMatches(put(0, 2, 1));
    EXPECT_EQ(scene->grid.count(), 0);
    EXPECT_EQ(scene->bursting.count(), 3);
    EXPECT_EQ(scene->pending, 3);
    EXPECT_EQ(field(0, 1)->bubble, nullptr);
    tick();
    EXPECT_EQ(count("onDestroyed"), 3);
    settle();
    EXPECT_EQ(scene->pending, 0);

    // A god bubble of that kind between them does not join.
    const int shrunk = scene->bursting.count();
    put(0, 0, 1);
    put(0, 1, 1)->god = true;
    put(0, 2, 1);
    scene->popMatches(put(0, 3, 1));
    EXPECT_EQ(scene->pending, 0);
    EXPECT_EQ(scene->bursting.count(), shrunk);
    EXPECT_EQ(grid(1), "1111......\n");
}

TEST_F(BubbleShooterTest, ANodropIslandStaysWhileWhatHangsFromItFalls) {
    start();
    recordEvents();
    put(0, 0, 0);
    put(2, 4, 2)->nodrop = true;
    put(3, 4, 1);
    put(4, 4, 1);
    scene->dropUnconnected();
    EXPECT_EQ(count("onBubbleDrop"), 2);
    EXPECT_EQ(scene->falling.count(), 2);
    EXPECT_EQ(grid(5), "0.........\n.........x\n....2.....\n.........x\n..........\n");
    // The floor is the table's bottom less half a bubble (190): a bubble at or below it is gone
    // at the next falling step, one above it falls on by "#_drop_speed".
    for (int steps = 0; scene->falling.count() > 0 && steps < 50; steps++) {
        std::vector<std::pair<const VyFigure*, float>> before;
        for (int i = 0; i < scene->falling.count(); i++)
            before.emplace_back(scene->falling[i], scene->falling[i]->y);
        scene->stepFalling();
        for (const auto& [bubble, y] : before) {
            const bool still = std::find(scene->falling.begin(), scene->falling.end(), bubble) != scene->falling.end();
            EXPECT_EQ(still, y < 190.0f) << y;
        }
    }
    tick(30);
    EXPECT_EQ(scene->falling.count(), 0);
    EXPECT_EQ(count("onBubbleDroped"), 2);
}

// A falling bubble ends only at the floor (190): "#_drop_speed" is held to 1..256 units a tick
// (NaN the default 20), with one log line, so that no setting leaves a bubble hanging or rising
// for ever.
TEST_F(BubbleShooterTest, ADropSpeedThatWouldNeverReachTheFloorIsHeld) {
    const struct {
        float speed;
        float used;
        bool logged;
    } cases[] = {{20.0f, 20.0f, false},
                 {0.0f, 1.0f, true},
                 {-5.0f, 1.0f, true},
                 {std::nanf(""), 20.0f, true},
                 {1.0e30f, 256.0f, true}};
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        set("#_drop_speed", c.speed);
        put(0, 0, 0);
        put(3, 3, 1);
        scene->dropUnconnected();
        ASSERT_EQ(scene->falling.count(), 1);
        const float y = scene->falling[0]->y;
        const std::size_t before = logText().size();
        int steps = 0;
        while (scene->falling.count() > 0 && steps < 1000) {
            scene->stepFalling();
            steps++;
        }
        // Moves until at the floor, then the step that takes it away.
        EXPECT_EQ(steps, int(std::ceil((190.0f - y) / c.used)) + 1);
        EXPECT_EQ(logText().find("\"#_drop_speed\"", before) != std::string::npos, c.logged);
        auto* top = static_cast<VySceneBubbleShooter::Figure*>(scene->grid[0]);
        scene->removeFromGrid(top);
        delete top;
    }
}

TEST_F(BubbleShooterTest, TheStickyCeilingDecidesBetweenBouncingAndTakingAField) {
    for (float sticky : {0.0f, 1.0f}) {
        SCOPED_TRACE(sticky);
        scene->releaseState();
        scene->initState();
        if (!table)
            build();
        set("#e_start_with_random_rows", -1);
        set("#_sticky_ceiling", sticky);
        recordEvents();
        tick(2);
        ASSERT_TRUE(scene->started);
        put(0, 0, 0);
        const int walls = count("onBulletWallHit");
        shoot(105.0f, 50.0f);
        ASSERT_NE(scene->bullet, nullptr);
        settle();
        if (sticky == 0.0f) {
            EXPECT_EQ(count("onBulletWallHit"), walls + 1);
            EXPECT_EQ(scene->grid.count(), 1);
        } else {
            EXPECT_EQ(count("onBulletWallHit"), walls);
            ASSERT_NE(field(0, 5)->bubble, nullptr);
            EXPECT_EQ(scene->grid.count(), 2);
        }
        EXPECT_EQ(scene->bullet, nullptr);
        EXPECT_TRUE(place0->visible);
    }
}

TEST_F(BubbleShooterTest, ABombOfTwoBurstsEverythingButGodsWithinTwoPointOneWidthsNearestFirst) {
    start();
    property(3, "bomb", 2.0f);
    for (int c : {0, 1, 2, 4, 6, 7, 8, 9})
        put(0, c, 0);
    put(0, 5, 0)->god = true;
    // The bubble of column 0 drawn 41 from the bomb: past two widths, within the tenth more.
    scene->fieldAt(0, 0)->bubble->setX(29.0f);
    Figure* bomb = put(0, 3, 3);
    scene->explodeBomb(bomb);
    // Row 0 at x 10 + 20c: within 42 of x 70 are columns 1..5, the god at 5 stays.
    EXPECT_EQ(grid(1), ".....00000\n");
    ASSERT_EQ(scene->bursting.count(), 5);
    EXPECT_EQ(scene->pending, 5);
    float last = -1.0f;
    for (int i = 0; i < scene->bursting.count(); i++) {
        const float d = static_cast<Figure*>(scene->bursting[i])->distance;
        EXPECT_GE(d, last);
        EXPECT_LE(d, 42.0f);
        last = d;
    }
    EXPECT_EQ(scene->bursting[0], bomb);
}

TEST_F(BubbleShooterTest, ASquareBubbleHitFromTheSideReversesOnlyTheHorizontalDirection) {
    start();
    Figure* square = put(3, 4, 0);  // (100, 61.96)
    square->nosticky = square->square = true;
    struct Case {
        float x, y, dx, dy;  // bullet place and direction
        float wantDx, wantDy;
    } cases[] = {
        {80.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f},    // from the left
        {100.0f, 18.0f, 0.0f, -1.0f, 0.0f, 1.0f},  // from below
    };
    for (const Case& c : cases) {
        scene->bullet = scene->makeBubble(1);
        scene->bullet->setX(c.x);
        scene->bullet->setY(square->y + c.y);
        scene->directionX = c.dx;
        scene->directionY = c.dy;
        scene->lastBounceTick = -10;
        EXPECT_FALSE(scene->tryStick(c.x, square->y + c.y));
        EXPECT_FLOAT_EQ(scene->directionX, c.wantDx) << c.x;
        EXPECT_FLOAT_EQ(scene->directionY, c.wantDy) << c.x;
        delete scene->bullet;
        scene->bullet = nullptr;
    }
    // A round nosticky bubble mirrors at the tangent: hit head-on from below, straight back.
    square->square = false;
    scene->bullet = scene->makeBubble(1);
    scene->bullet->setX(100.0f);
    scene->bullet->setY(square->y + 18.0f);
    scene->directionX = 0.0f;
    scene->directionY = -1.0f;
    scene->lastBounceTick = -10;
    scene->tryStick(100.0f, square->y + 18.0f);
    EXPECT_NEAR(scene->directionX, 0.0f, 1e-2f);
    EXPECT_NEAR(scene->directionY, 1.0f, 1e-2f);
    // Within the next tick it does not bounce again.
    scene->directionY = -1.0f;
    scene->tryStick(100.0f, square->y + 18.0f);
    EXPECT_FLOAT_EQ(scene->directionY, -1.0f);
}

TEST_F(BubbleShooterTest, ACannonballSweepsThroughAndEndsAtAWall) {
    start();
    recordEvents();
    property(2, "cannonball", 1.0f);
    for (int c = 0; c < 10; c++)
        put(0, c, c % 2);
    Figure* god = put(1, 4, 3);
    god->god = god->nodrop = true;
    scene->currentKind = 2;
    shoot(105.0f, 50.0f);
    ASSERT_TRUE(scene->cannonball);
    settle();
    // Straight up through x 105: fields within 20 of the path go, the god stays, and the ball
    // ends at the top edge.
    EXPECT_EQ(grid(2), "0101..0101\n....3....x\n");
    EXPECT_EQ(count("onBulletHit"), 0);
    EXPECT_EQ(count("onDestroyed"), 3);
    EXPECT_EQ(scene->bullet, nullptr);

    // Aimed at the right wall it ends there.
    scene->currentKind = 2;
    place0->visible = true;
    shoot(200.0f, 150.0f);
    ASSERT_NE(scene->bullet, nullptr);
    settle();
    EXPECT_EQ(scene->bullet, nullptr);
    EXPECT_EQ(count("onDestroyed"), 4);
    EXPECT_EQ(count("onBulletWallHit"), 0);

    // Ending at a wall, it drops what hung only from the bubbles it swept: (4, 7) hangs from the
    // top row through (3, 8) and (4, 8), which a ball flying right along row 4 takes.
    scene->releaseState();
    scene->initState();
    tick(2);
    ASSERT_TRUE(scene->started);
    for (auto [r, c] : {std::pair{0, 9}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {4, 7}})
        put(r, c, 0);
    const int drops = count("onBubbleDrop");
    scene->bullet = scene->makeBubble(2);
    scene->bullet->mark = int(scene->tickCount);
    scene->cannonball = true;
    scene->bullet->setX(186.0f);
    scene->bullet->setY(field(4, 8)->y);
    scene->directionX = 1.0f;
    scene->directionY = 0.0f;
    scene->stepBullet();
    EXPECT_EQ(scene->bullet, nullptr);
    EXPECT_EQ(grid(5), ".........0\n........0x\n........0.\n.........x\n..........\n");
    EXPECT_EQ(count("onBubbleDrop"), drops + 1);
    EXPECT_EQ(scene->falling.count(), 1);
}

TEST_F(BubbleShooterTest, WithADestroyingElementBurstsStartEverySecondTick) {
    start();
    recordEvents();
    ESceneElement* pop = pictured("pop", -50, -50, 10, 10);
    for (bool withElement : {true, false}) {
        setElement("#_destroying_element", withElement ? pop : nullptr);
        if (!withElement)
            set("#_destroying_element", 0.0f);
        const int before = count("onDestroyed");
        put(0, 0, 1);
        put(0, 1, 1);
        scene->popMatches(put(0, 2, 1));
        std::vector<int> started;
        for (int i = 0; i < 6; i++) {
            tick();
            started.push_back(count("onDestroyed") - before);
        }
        if (withElement) {
            EXPECT_EQ(started, (std::vector<int>{1, 1, 2, 2, 3, 3}));
            EXPECT_EQ(scene->bursting[0]->children.count(), 1);
            // Shrinking waits until all have started.
            EXPECT_FLOAT_EQ(scene->bursting[0]->scaleX, 1.0f);
        } else {
            EXPECT_EQ(started, (std::vector<int>{3, 3, 3, 3, 3, 3}));
            // All started in the first tick and shrank in each of the six.
            EXPECT_NEAR(scene->bursting[0]->scaleX, 0.94f, 1e-4f);
        }
        settle();
        EXPECT_EQ(scene->pending, 0);
        // The shrunk bubbles go 1000 ticks after they reached nothing.
        EXPECT_EQ(scene->bursting.count(), 3);
        tick(1001);
        EXPECT_EQ(scene->bursting.count(), 0);
    }
}

TEST_F(BubbleShooterTest, NewRowsComeFromTheCombinationAndFlipTheShift) {
    build();
    const char* text = ";###0|10|12|0|8|1|0|9|2|0|7|3|3|5|0|";
    scene->readCombinations(text, std::strlen(text));
    scene->combinationsLoaded = true;
    set("#_combination", 0.0f);
    recordEvents();
    tick(2);
    ASSERT_TRUE(scene->started);
    scene->lossIndex = 100000;
    const float secondX = field(1, 0)->x;
    scene->pushNewRow();
    EXPECT_EQ(count("onNewRow"), 1);
    EXPECT_EQ(scene->cursor, 7);
    EXPECT_FALSE(scene->shift);
    EXPECT_EQ(grid(3), "3........x\n1.........\n2........x\n");
    EXPECT_FLOAT_EQ(field(0, 0)->x, secondX);
    EXPECT_FLOAT_EQ(field(0, 0)->y, 10.0f);
    EXPECT_NEAR(field(1, 0)->bubble->y, 10.0f + ROW, 1e-3f);
    // The neighbours still touch.
    Field* around[6];
    const int n = scene->neighbours(field(1, 1), around);
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(std::hypot(around[i]->x - field(1, 1)->x, around[i]->y - field(1, 1)->y), 20.0f, 0.01f);
    // Row 6 is empty, then 5, then the cursor wraps from below the lowest row to the highest.
    scene->pushNewRow();
    EXPECT_EQ(scene->cursor, 6);
    EXPECT_TRUE(scene->shift);
    scene->pushNewRow();
    EXPECT_EQ(scene->cursor, 5);
    EXPECT_EQ(grid(1), "...0.....x\n");
    scene->pushNewRow();
    EXPECT_EQ(scene->cursor, 9);
    EXPECT_EQ(grid(1), "2.........\n");
}

TEST_F(BubbleShooterTest, RandomNewRowsDrawEveryColumnInOrderAndDisableTheLastWhenShifted) {
    start();
    set("#e_special_row", 0.0f);
    put(0, 0, 0);
    scene->lossIndex = 100000;
    win32::srand(21);
    std::string want;
    for (int c = 0; c < 10; c++)
        want += char('0' + win32::rand() % 4);
    win32::srand(21);
    scene->pushNewRow();
    want[9] = 'x';
    EXPECT_EQ(grid(2), want + "\n0.........\n");
    EXPECT_FALSE(scene->shift);
}

TEST_F(BubbleShooterTest, SpecialRowsPlaceTheSpecialKindAndZeroSettingsMeanNone) {
    start();
    scene->lossIndex = 100000;
    set("#e_special", 3.0f);
    set("#e_special_chance", 2.0f);
    set("#e_special_row", 1.0f);
    // Kind 3 is a bomb, so plain draws never give it: only the special column does.
    property(3, "bomb", 1.0f);
    scene->addRandomRows(1, false);
    // Two specials of 2.5 columns' span in ten: one in columns 2-3, one in columns 6-7.
    const std::string row = grid(1);
    const std::size_t first = row.find('3'), last = row.rfind('3');
    EXPECT_TRUE(first == 2 || first == 3) << row;
    EXPECT_TRUE(last == 6 || last == 7) << row;
    EXPECT_EQ(std::count(row.begin(), row.end(), '3'), 2) << row;
    // Chance or row 0 (scripts may set them after the defaults): no special bubble, no crash.
    for (const char* name : {"#e_special_chance", "#e_special_row"}) {
        set("#e_special_chance", 2.0f);
        set("#e_special_row", 1.0f);
        set(name, 0.0f);
        for (int i = 0; i < scene->fields.count(); i++)
            scene->fields[i]->bubble = nullptr;
        VySceneBubbleShooter::deleteBubbles(scene->grid);
        scene->addRandomRows(2, false);
        EXPECT_EQ(grid(2).find('3'), std::string::npos) << name;
        EXPECT_EQ(scene->grid.count(), 20) << name;
    }
}

// A start with more random rows than the grid holds fills the grid; a thousand million rows
// are not drawn one by one (which took minutes).
TEST_F(BubbleShooterTest, MoreRandomRowsThanTheGridHoldsFillIt) {
    Watchdog watchdog(std::chrono::seconds(120));
    watchdog.doing("a start of a thousand million random rows");
    start();
    scene->lossIndex = 100000;
    set("#e_special_row", 0.0f);
    scene->addRandomRows(1000000000, false);
    EXPECT_EQ(scene->grid.count(), scene->rows * scene->columns);
}

TEST_F(BubbleShooterTest, RandomRowsKeepTheFirstDrawWhenNoKindIsPlain) {
    start();
    for (int k = 0; k < 4; k++)
        property(k, "square", 1.0f);
    set("#e_special_row", 0.0f);
    win32::srand(5);
    std::string want;
    for (int c = 0; c < 10; c++)
        want += char('0' + win32::rand() % 4);
    win32::srand(5);
    scene->addRandomRows(1, false);
    EXPECT_EQ(grid(1), want + "\n");
}

TEST_F(BubbleShooterTest, TheMinimumRowsPushNewRowsUntilTheRowHoldsABubble) {
    start();
    recordEvents();
    set("#e_special_row", 0.0f);
    scene->lossIndex = 100000;
    put(0, 0, 0);
    set("#_minimum_rows", 2.0f);
    tick(5);
    EXPECT_EQ(count("onNewRow"), 2);
    EXPECT_NE(field(2, 0)->bubble, nullptr);
}

TEST_F(BubbleShooterTest, ABubbleAtTheGunLineLosesAndAFreshLayoutComesAfterTwoHundredTicks) {
    start();
    recordEvents();
    ESceneElement* pop = pictured("pop", -50, -50, 10, 10);
    setElement("#_destroying_element", pop);
    put(0, 0, 1);
    put(9, 0, 2);
    put(10, 1, 2);
    tick();
    EXPECT_EQ(count("onStartReset"), 1);
    EXPECT_EQ(count("onDestroyed"), 0);
    EXPECT_EQ(scene->grid.count(), 0);
    EXPECT_EQ(scene->bursting.count(), 3);
    EXPECT_EQ(scene->bursting[0]->children.count(), 1);
    EXPECT_EQ(scene->pending, 4);
    // No shot while the loss runs.
    shoot(105.0f, 50.0f);
    EXPECT_EQ(scene->bullet, nullptr);
    set("#e_start_with_random_rows", 2.0f);
    tick(190);
    EXPECT_EQ(count("onReset"), 0);
    tick(20);
    EXPECT_EQ(count("onReset"), 1);
    tick();
    ASSERT_TRUE(scene->started);
    // Two random rows, disabled fields included.
    EXPECT_EQ(scene->grid.count(), 20);
    EXPECT_EQ(scene->pending, 0);
}

TEST_F(BubbleShooterTest, WithTheGunDisabledTheGridStillMovesButNothingIsFired) {
    start();
    set("#bubbleshooter_gun_enable", 0.0f);
    put(0, 0, 0);
    put(3, 3, 1);
    scene->dropUnconnected();
    ASSERT_EQ(scene->falling.count(), 1);
    const float y = scene->falling[0]->y;
    shoot(105.0f, 50.0f);
    EXPECT_EQ(scene->bullet, nullptr);
    EXPECT_GT(scene->falling[0]->y, y);
    set("#bubbleshooter_gun_enable", 1.0f);
    shoot(105.0f, 50.0f);
    EXPECT_NE(scene->bullet, nullptr);
}

TEST_F(BubbleShooterTest, SetUpWaitsWhileNoKindMayBeShotOrTheGridCannotBeBuilt) {
    build();
    set("#e_start_with_random_rows", -1);
    for (int k = 0; k < 4; k++)
        property(k, "gunshot_disable", 1.0f);
    tick(4);
    EXPECT_FALSE(scene->started);
    property(2, "gunshot_disable", 0.0f);
    tick();
    ASSERT_TRUE(scene->started);
    EXPECT_EQ(scene->currentKind, 2);
    EXPECT_EQ(scene->nextKind, 2);

    struct Case {
        const char* what;
        float kindWidth, tableWidth, tableHeight;
    } cases[] = {{"no width", 0.0f, 210.0f, 200.0f},
                 {"one row", 20.0f, 210.0f, 20.0f},
                 {"no column", 20.0f, 15.0f, 200.0f},
                 // 101 columns of 100 rows: just past the most fields a grid may have.
                 {"10100 fields", 20.0f, 2020.0f, 1735.0f},
                 // 1000 columns of 1155 rows: over a million fields, from a bubble a pixel wide.
                 {"a million fields", 1.0f, 1000.0f, 1000.0f},
                 // A grid of infinite size (a float past its range) is no grid either.
                 {"an endless table", 1.0f, 3.0e38f, 3.0e38f}};
    for (const Case& c : cases) {
        scene->releaseState();
        scene->initState();
        kindElements[0]->baseWidth = c.kindWidth;
        table->baseWidth = c.tableWidth;
        table->baseHeight = c.tableHeight;
        table->xValue.setNumber(c.tableWidth / 2.0f);
        table->yValue.setNumber(c.tableHeight / 2.0f);
        tick(3);
        EXPECT_FALSE(scene->started) << c.what;
        EXPECT_EQ(scene->fields.count(), 0) << c.what;
    }
    // 100 columns of 100 rows: the most a grid may have.
    scene->releaseState();
    scene->initState();
    kindElements[0]->baseWidth = 20.0f;
    table->baseWidth = 2000.0f;
    table->baseHeight = 1735.0f;
    table->xValue.setNumber(1000.0f);
    table->yValue.setNumber(867.5f);
    tick(3);
    EXPECT_TRUE(scene->started);
    EXPECT_EQ(scene->fields.count(), VySceneBubbleShooter::MAX_FIELDS);
}

TEST_F(BubbleShooterTest, ABulletWithNoFreeFieldToTakeBurstsAndAReusedFieldDropsItsBubble) {
    start();
    recordEvents();
    set("#_sticky_ceiling", 1.0f);
    scene->lossIndex = 100000;
    for (int r = 0; r < 11; r++)
        for (int c = 0; c < 10; c++)
            if (!field(r, c)->disabled)
                put(r, c, (r + c) % 2 ? 0 : 1);
    // No room anywhere: the shot flies up through the grid and bursts at the top.
    scene->bullet = scene->makeBubble(2);
    scene->bullet->mark = int(scene->tickCount);
    scene->bullet->setX(105.0f);
    scene->bullet->setY(15.0f);
    scene->directionX = 0.0f;
    scene->directionY = -1.0f;
    place0->visible = false;
    scene->stepBullet();
    EXPECT_EQ(scene->bullet, nullptr);
    EXPECT_EQ(scene->pending, 1);
    EXPECT_EQ(scene->bursting.count(), 1);
    settle();
    // A new row takes the last row's fields: their bubbles fall first.
    const int drops = count("onBubbleDrop");
    scene->pushNewRow();
    EXPECT_GE(count("onBubbleDrop"), drops + 10);
    EXPECT_EQ(scene->fields.count(), 110);
    for (int c = 0; c < 10; c++)
        EXPECT_EQ(field(10, c)->bubble == nullptr || field(10, c)->bubble->field == field(10, c), true);
}

TEST_F(BubbleShooterTest, ScriptFunctionsResetSwitchAndPushRows) {
    start();
    recordEvents();
    put(0, 0, 1);
    scene->lossIndex = 100000;
    const int current = scene->currentKind, next = scene->nextKind;
    run("call e_switch_bubble\n");
    EXPECT_EQ(scene->currentKind, next);
    EXPECT_EQ(scene->nextKind, current);
    EXPECT_EQ(count("onGunChangeFigure"), 1);
    run("call change_bubble_in_gun\n");
    EXPECT_EQ(scene->currentKind, current);
    run("call e_new_row\n");
    EXPECT_EQ(count("onNewRow"), 1);
    run("call bubbleshooter_effect_reset\n");
    EXPECT_EQ(count("onStartReset"), 1);
    EXPECT_EQ(scene->grid.count(), 0);
    run("call bubbleshooter_reset\n");
    EXPECT_EQ(count("onReset"), 1);
    EXPECT_FALSE(scene->started);
    EXPECT_EQ(scene->bursting.count(), 0);
    tick();
    EXPECT_TRUE(scene->started);
}

// Scripts that change the grid from inside a bubble event: the change waits until the walk that
// fired the event is over, and no bubble ever sits in two lists.
class BubbleShooterReentryTest : public BubbleShooterTest {
protected:
    // Every bubble the scene owns, each exactly once (a bubble in two lists would be deleted twice).
    void expectEachBubbleOnce() {
        std::vector<VyFigure*> all;
        for (EArray<VyFigure*>* list : {&scene->grid, &scene->bursting, &scene->falling})
            for (VyFigure* bubble : *list)
                all.push_back(bubble);
        std::sort(all.begin(), all.end());
        EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
    }
};

TEST_F(BubbleShooterReentryTest, ANewRowAskedForByAFallingBubbleComesAfterTheFallAndNothingFallsTwice) {
    start();
    recordEvents();
    define("fun onBubbleDrop %kind %x %y {\n add #n_onBubbleDrop 1\n call e_new_row\n}\n");
    scene->lossIndex = 100000;
    put(5, 2, 1);
    put(5, 5, 2);
    put(7, 7, 3);
    scene->dropUnconnected();
    expectEachBubbleOnce();
    EXPECT_EQ(scene->falling.count(), 3);
    EXPECT_EQ(count("onBubbleDrop"), 3);
    // The three rows asked for come at the end of the next tick, above the bubbles still falling.
    tick();
    expectEachBubbleOnce();
    EXPECT_EQ(count("onNewRow"), 3);
    tick(40);
    EXPECT_EQ(scene->falling.count(), 0);
    EXPECT_EQ(count("onBubbleDroped"), 3);
}

// A switch asked for from the switch's own event waits until the event is over: one switch a
// tick, not a chain of events each inside the last (two asks in the event made that chain
// branch, and the game hung).
TEST_F(BubbleShooterReentryTest, ASwitchAskedForByTheSwitchEventComesAfterTheEvent) {
    start();
    recordEvents();
    define("fun onGunChangeFigure {\n add #n_onGunChangeFigure 1\n call e_switch_bubble\n}\n");
    put(0, 0, 1);
    scene->lossIndex = 100000;
    const int current = scene->currentKind, next = scene->nextKind;
    run("call e_switch_bubble\n");
    EXPECT_EQ(count("onGunChangeFigure"), 1);
    EXPECT_EQ(scene->currentKind, next);
    tick();
    EXPECT_EQ(count("onGunChangeFigure"), 2);
    EXPECT_EQ(scene->currentKind, current);
    // Two asks in the event put the gun back as it was: no switch, no event, and no growth.
    define("fun onGunChangeFigure {\n add #n_onGunChangeFigure 1\n call e_switch_bubble\n call e_switch_bubble\n}\n");
    tick(20);
    EXPECT_EQ(count("onGunChangeFigure"), 3);
    EXPECT_EQ(scene->currentKind, next);
}

TEST_F(BubbleShooterReentryTest, ALossStartedByAFallingBubbleNeitherBurstsNorDropsItTwice) {
    start();
    recordEvents();
    define("fun onBubbleDrop %kind %x %y {\n add #n_onBubbleDrop 1\n call bubbleshooter_effect_reset\n}\n");
    scene->lossIndex = 100000;
    put(0, 0, 1);
    put(0, 1, 1);
    put(1, 0, 3);
    put(2, 0, 3);
    scene->currentKind = 1;
    shoot(40.0f, 0.0f);
    for (int i = 0; i < 40 && count("onStartReset") == 0; i++) {
        tick();
        expectEachBubbleOnce();
    }
    EXPECT_EQ(count("onBubbleDrop"), 2);
    EXPECT_EQ(count("onStartReset"), 1);
    for (int i = 0; i < 300 && count("onReset") == 0; i++)
        tick();
    EXPECT_EQ(count("onReset"), 1);
}

// A bullet flying level between the side walls meets neither the grid, the top nor the bottom,
// so only the number of its sub-steps ends its tick, and every sub-step looks through the whole
// grid: "#_bullet_speed" is held to what a game can use (NaN the default), with one log line. Held
// at its most, a level bullet crosses a table of 210 units little more than once in a tick.
TEST_F(BubbleShooterTest, ABulletSpeedBeyondWhatATableCanUseIsHeldSoALevelFlightEndsItsTick) {
    const struct {
        float speed;
        int wantWallHits;
        float wantX;
        bool logged;
    } cases[] = {
        {20.0f, 0, 125.0f, false},
        {1.0e30f, -1, -1.0f, true},
        {std::nanf(""), 0, 125.0f, true},
        {-5.0f, 0, 105.0f, true},
    };
    start();
    recordEvents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        set("#_bullet_speed", c.speed);
        scene->bullet = scene->makeBubble(0);
        scene->bullet->mark = int(scene->tickCount);
        scene->bullet->setX(105.0f);
        scene->bullet->setY(field(6, 0)->y);
        scene->directionX = 1.0f;
        scene->directionY = 0.0f;
        const int walls = count("onBulletWallHit");
        const std::size_t before = logText().size();
        {
            Watchdog watchdog(std::chrono::seconds(60));
            watchdog.doing("a level bullet's tick");
            scene->stepBullet();
        }
        ASSERT_NE(scene->bullet, nullptr);
        const int hits = count("onBulletWallHit") - walls;
        if (c.wantWallHits >= 0) {
            EXPECT_EQ(hits, c.wantWallHits);
            EXPECT_FLOAT_EQ(scene->bullet->x, c.wantX);
        } else {
            // Held to the limit: the right wall 95 units on, then back toward the left one.
            EXPECT_GE(hits, 1);
            EXPECT_LE(hits, 2);
        }
        EXPECT_EQ(logText().find("\"#_bullet_speed\"", before) != std::string::npos, c.logged);
        delete scene->bullet;
        scene->bullet = nullptr;
    }
}

// A dropped bubble falls by "#_drop_speed" until it passes the floor: a speed that brings it no
// lower (none, a negative one, one lost in the float's rounding) is held to the slowest fall
// that does, with one log line, and every dropped bubble lands; so does one so far above the
// floor that a step leaves it where it is.
TEST_F(BubbleShooterTest, ADropSpeedThatBringsNoBubbleDownIsHeldSoEveryDroppedBubbleLands) {
    const struct {
        float speed;
        bool logged;
        float y;  // where the bubble starts its fall; 0 where it hung
    } cases[] = {{20.0f, false, 0.0f}, {1.0f, false, -1.0e9f}, {256.0f, false, 0.0f},
                 {-5.0f, true, 0.0f},  {0.0f, true, 0.0f},     {1.0e-30f, true, 0.0f}};
    start();
    recordEvents();
    put(0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        put(3, 3, 1);
        scene->dropUnconnected();
        ASSERT_EQ(scene->falling.count(), 1);
        if (c.y != 0.0f)
            scene->falling[0]->setY(c.y);
        set("#_drop_speed", c.speed);
        const int landed = count("onBubbleDroped");
        const std::size_t before = logText().size();
        // From row 3 to the floor (190) at the slowest fall held to.
        for (int steps = 0; steps < 1000 && scene->falling.count() > 0; steps++)
            scene->stepFalling();
        EXPECT_EQ(scene->falling.count(), 0);
        EXPECT_EQ(count("onBubbleDroped"), landed + 1);
        EXPECT_EQ(logText().find("\"#_drop_speed\"", before) != std::string::npos, c.logged);
    }
}

// The game.cfg disabled-row modifier moves the loss line by whole fields: a value beyond the most
// fields a grid can have is held to that many, with one log line, so no sum with it overflows.
TEST_F(BubbleShooterTest, TheDisabledRowModifierIsHeldToTheFieldsAGridCanHave) {
    const struct {
        const char* text;
        int lossIndex;
        bool logged;
    } cases[] = {
        {"2", 98, false},
        {"-3", 103, false},
        {"-3000000000", 100 + VySceneBubbleShooter::MAX_FIELDS, true},
        {"3000000000", 100 - VySceneBubbleShooter::MAX_FIELDS, true},
        {"-10001", 100 + VySceneBubbleShooter::MAX_FIELDS, true},
        {"10000", 100 - VySceneBubbleShooter::MAX_FIELDS, false},
    };
    build();
    set("#e_start_with_random_rows", -1);
    for (const auto& c : cases) {
        VyConfiguration configuration;
        configuration.addValue("bubbleshooter.ios.disabled_row_modifier")->setText(c.text);
        harness.engine()->gameConfiguration = &configuration;
        const std::size_t before = logText().size();
        run("call bubbleshooter_reset\n");
        tick(3);
        harness.engine()->gameConfiguration = nullptr;
        ASSERT_TRUE(scene->started) << c.text;
        EXPECT_EQ(scene->lossIndex, c.lossIndex) << c.text;
        const std::string log = logText().substr(before);
        EXPECT_EQ(log.find("disabled_row_modifier") != std::string::npos, c.logged) << c.text << ": " << log;
        // Read again at a reset, the same value is not logged again.
        if (c.logged) {
            harness.engine()->gameConfiguration = &configuration;
            const std::size_t again = logText().size();
            run("call bubbleshooter_reset\n");
            harness.engine()->gameConfiguration = nullptr;
            EXPECT_EQ(logText().find("disabled_row_modifier", again), std::string::npos) << c.text;
        }
    }
}

// The gun: a right click swaps the two bubbles, every shot counts, a shot waits until the
// cool-down has run out, and "#bubbleshooter_enable" at 0 stops the whole scene.
TEST_F(BubbleShooterTest, TheGunSwapsOnTheRightButtonCountsShotsWaitsForItsCoolDownAndStopsWhenDisabled) {
    start();
    recordEvents();
    put(0, 0, 0);
    VyInputState* input = getInputState();
    ASSERT_NE(input, nullptr);
    const int current = scene->currentKind, next = scene->nextKind;
    input->buttonPressed[1] = 1;
    tick();
    input->buttonPressed[1] = 0;
    EXPECT_EQ(scene->currentKind, next);
    EXPECT_EQ(scene->nextKind, current);
    EXPECT_EQ(count("onGunChangeFigure"), 1);

    const float shots = scene->shots;
    pointerX = 105.0f;
    pointerY = 50.0f;
    tick();
    scene->fireCooldown = 1;
    clickNow = true;
    tick();
    EXPECT_EQ(scene->bullet, nullptr);
    EXPECT_EQ(scene->shots, shots);
    shoot(105.0f, 50.0f);
    ASSERT_NE(scene->bullet, nullptr);
    EXPECT_EQ(scene->shots, shots + 1.0f);

    set("#bubbleshooter_enable", 0.0f);
    const float y = scene->bullet->y;
    tick(5);
    EXPECT_EQ(scene->bullet->y, y);
    set("#bubbleshooter_enable", 1.0f);
    tick();
    EXPECT_NE(scene->bullet->y, y);
}
