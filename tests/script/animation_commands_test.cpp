#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/script/VyScriptContext.h"
#include "tests/SceneObjects/ElementTestSupport.h"

namespace {

// Elements of the harness scene, statements run once, and whole logic ticks as the content runs
// them: the scene's refresh (tracks, placement), the script passes, then the scene's tick
// (frames, fades).
class AnimationCommands : public ElementTest {
protected:
    AnimationCommands() { harness.scene()->groups.append(&crew); }
    ~AnimationCommands() override {
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
        harness.scene()->groups.removeAll();
        harness.scene()->tracks.removeAll();
    }

    ESceneElement* add(const char* name) {
        ESceneElement* element = harness.addElement(name);
        setPlacement(element, 100, 100, 40, 20);
        harness.scene()->updateOrder.append(element);
        return element;
    }

    // Runs the statements once, on their own, with the activity count at 0 before; returns the
    // count they left.
    int run(const std::string& statements) {
        harness.context()->topLevelBlock.commands.removeAll();
        harness.content()->activityCount = 0;
        harness.load("init {\n" + statements + "\n}\n");
        return harness.content()->activityCount;
    }

    void step(int count = 1) {
        for (int i = 0; i < count; i++) {
            harness.scene()->refreshAll();
            harness.tick();
            harness.scene()->tick();
        }
    }

    std::string text(const char* name) { return harness.text(harness.variable(name)); }

    ESceneGroup crew{harness.scene(), harness.intern("crew")};
};

TEST_F(AnimationCommands, AnimateHandsNegativeTickPositionsToTheFramePlayer) {
    struct Case {
        const char* script;
        int from, to;
        float speed;
        bool asEffect;
        int activity;
    };
    const Case cases[] = {
        {"animate e 0", 0, 0, 1, false, 0},
        {"animate e", 0, 0, 1, false, 0},
        {"animate e 0.5", -50, -50, 1, false, 1},
        {"animate e 0 1 2", 0, -100, 2, false, 0},
        {"animate e 1 0.25 0.5", -100, -25, 0.5f, false, 1},
        {"animate e 0.015 x x", -2, -2, 1, false, 1},
        {"animate e 1 2 0.001", -100, -200, 0.01f, false, 1},
        {"animate_fx e 1 2", -100, -200, 1, true, 0},
    };
    for (const Case& c : cases) {
        ESceneElement* e = add("e");
        EXPECT_EQ(run(c.script), c.activity) << c.script;
        EXPECT_TRUE(e->isAnimating) << c.script;
        EXPECT_EQ(e->frameFrom, c.from) << c.script;
        EXPECT_EQ(e->frameTo, c.to) << c.script;
        EXPECT_FLOAT_EQ(e->frameSpeed, c.speed) << c.script;
        EXPECT_EQ(e->animateIsEffect, c.asEffect) << c.script;
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
    }
    EXPECT_EQ(harness.messageText(), "");
}

TEST_F(AnimationCommands, GroupsStartEveryMemberWithItsOwnClosure) {
    for (const char* name : {"a", "b", "c", "d"})
        crew.members.append(add(name));
    crew.firstSetting = 2;
    crew.secondSetting = 5;
    // Explicit positions: four closures, and the plain form counts four.
    EXPECT_EQ(run("set #done 0\n animate $$crew 0.02 0.05 1 { add #done 1 }"), 4);
    for (ESceneElement* member : crew.members) {
        EXPECT_EQ(member->frameFrom, -2);
        EXPECT_NE(member->framesDoneClosure, nullptr);
        EXPECT_TRUE(member->savedState);
    }
    step(5);
    EXPECT_EQ(text("#done"), "4");
    // Only a speed: the group's own range times -10, and nothing counted.
    EXPECT_EQ(run("animate $$crew 2"), 0);
    for (ESceneElement* member : crew.members) {
        EXPECT_EQ(member->frameFrom, -20);
        EXPECT_EQ(member->frameTo, -50);
        EXPECT_FLOAT_EQ(member->frameSpeed, 2);
    }
    // A range in the scene file beyond an hour either way (tenths of a second) is held there, as
    // the positions a script gives are, with one script error for each end: INT_MAX played for
    // about 2^31 ticks (2^24 and more at a thousand positions a tick).
    crew.firstSetting = INT_MAX;
    crew.secondSetting = INT_MIN;
    harness.clearMessages();
    EXPECT_EQ(run("animate $$crew 1"), 0);
    for (ESceneElement* member : crew.members) {
        EXPECT_EQ(member->frameFrom, -360000);
        EXPECT_EQ(member->frameTo, 360000);
    }
    EXPECT_EQ(harness.messages().size(), 2u) << harness.messageText();
    crew.secondSetting = 0;
    run("animate $$crew 1000");
    int ticks = 0;
    while (crew.members[0]->isAnimating && ticks < 100000) {
        step();
        ticks++;
    }
    EXPECT_LE(ticks, 400);
    // Neither element nor group: the block runs at once.
    EXPECT_EQ(run("animate 5 1 2 1 { set #ran yes }"), 0);
    EXPECT_EQ(text("#ran"), "yes");
}

TEST_F(AnimationCommands, EndBlocksRunOneTickAfterTheAnimationEnds) {
    ESceneElement* e = add("e");
    run("animate e 0 0.05 1 { set #end yes }\n after_animate e { set #after yes }");
    EXPECT_TRUE(e->afterAnimate);
    step(5);  // the fifth tick reaches the end position
    EXPECT_FALSE(e->isAnimating);
    EXPECT_EQ(harness.variable("#end")->type, vtNone);
    EXPECT_EQ(harness.variable("#after")->type, vtNone);
    EXPECT_TRUE(harness.content()->activityCount > 0);  // both blocks wait, blocking
    step();
    EXPECT_EQ(text("#end"), "yes");
    EXPECT_EQ(text("#after"), "yes");
}

// A position far out would keep the element playing for days (or for ever, once its float time
// no longer moves by the step): positions are held within an hour, said once; and a step the
// time can no longer show still moves it, so a range near that hour ends too.
TEST_F(AnimationCommands, AnimationsEndWhateverPositionsAndSpeedTheScriptGives) {
    struct Case {
        const char* script;
        int longestTicks;
        bool said;
    };
    const Case cases[] = {
        // 1,000,000 s at 1000 positions a tick would still take 100,000 ticks; an hour takes 360.
        {"animate e 0 1000000 1000 { set #end yes }", 400, true},
        {"animate e 1000000 0 1000 { set #end yes }", 400, true},
        // Near an hour the float time steps by 1/32: 0.01 a tick is lost to rounding.
        {"animate e 3000 3000.01 0.01 { set #end yes }", 200, false},
        {"animate e 3600 3599.99 0.01 { set #end yes }", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ESceneElement* e = add("e");
        harness.clearMessages();
        if (EValue* end = harness.variable("#end"))
            end->clear();
        run(c.script);
        int ticks = 0;
        while (e->isAnimating && ticks < 100000) {
            step();
            ticks++;
        }
        EXPECT_LE(ticks, c.longestTicks);
        step();
        EXPECT_EQ(text("#end"), "yes");
        EXPECT_EQ(!harness.messages().empty(), c.said) << harness.messageText();
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
    }
}

TEST_F(AnimationCommands, AfterAnimateCountsEvenWithoutAnElementAndReplacesAWaitingBlock) {
    ESceneElement* e = add("e");
    EXPECT_EQ(run("after_animate 5 { set #x 1 }"), 1);
    EXPECT_EQ(run("after_animate_fx 5 { set #x 1 }"), 0);
    EXPECT_EQ(run("after_animate_fx e { set #first yes }\n after_animate e { set #second yes }"), 1);
    EXPECT_FALSE(e->afterAnimateNonBlocking);
    run("animate e 0 0.02");
    step(3);
    EXPECT_EQ(harness.variable("#first")->type, vtNone);
    EXPECT_EQ(text("#second"), "yes");
    EXPECT_EQ(harness.variable("#x")->type, vtNone);
}

// The plain "after_animate" keeps the content busy on every tick its block waits; the "_fx"
// form marks the element so that its wait keeps nothing back.
TEST_F(AnimationCommands, OnlyThePlainAfterAnimateKeepsTheContentBusyWhileItWaits) {
    struct Case {
        const char* script;
        bool nonBlocking;
        int atCommand, perTick;
    };
    const Case cases[] = {
        {"after_animate e { set #x 1 }", false, 1, 1},
        {"after_animate_fx e { set #x 1 }", true, 0, 0},
    };
    for (const Case& c : cases) {
        ESceneElement* e = add("e");
        EXPECT_EQ(run(c.script), c.atCommand) << c.script;
        EXPECT_TRUE(e->afterAnimate) << c.script;
        EXPECT_EQ(e->afterAnimateNonBlocking, c.nonBlocking) << c.script;
        step(2);
        EXPECT_EQ(harness.content()->activityCount, c.perTick) << c.script;
        harness.scene()->elements.removeAll();
        harness.scene()->updateOrder.removeAll();
    }
}

TEST_F(AnimationCommands, WithoutAnElementOnlyTheStatedFormsCountOrRunTheirBlock) {
    struct Case {
        const char* script;
        int activity;
        bool blockRuns;
    };
    const Case cases[] = {
        {"animate $nothing 1 2 1 { set #ran yes }", 0, true},  {"animate_fx $nothing 1 2 1 { set #ran yes }", 0, true},
        {"after_animate $nothing { set #ran yes }", 1, false}, {"after_animate_fx $nothing { set #ran yes }", 0, false},
        {"fadein $nothing 1 { set #ran yes }", 0, true},       {"fadeout_fx $nothing 1 { set #ran yes }", 0, true},
        {"invert $nothing 1 { set #ran yes }", 1, false},      {"invert_fx $nothing 1 { set #ran yes }", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string("set #ran no\n") + c.script), c.activity) << c.script;
        EXPECT_EQ(text("#ran"), c.blockRuns ? "yes" : "no") << c.script;
    }
    EXPECT_EQ(harness.messageText(), "");
}

TEST_F(AnimationCommands, CurvePathsReportTheirFourErrors) {
    add("e");
    const std::pair<const char*, const char*> cases[] = {
        {"beizer_animate 5 #p 1", "Error: Prvi parametar mora biti element koji ce se animirat\n"},
        {"beizer_animate e 5 1", "Error: Drugi parametar mora biti niz sa x i y koordinatama!\n"},
        {"set #p[4] 0\n beizer_animate e #p 1",
         "Error: Drugi parametar mora biti niz najmanje duzine 4 tj. dvije tacke: [x,y,x,y]\n"},
        {"beizer_animate_fx e #s 1",
         "Error: Drugi parametar mora biti niz najmanje duzine 4 tj. dvije tacke: [x,y,x,y]\n"},
        {"beizer_animate e #q 0.005",
         "Error: Treci parametar mora biti duzina animacije u sekundama, ne manji od 1 stotinke\n"},
        {"beizer_animate e #q x",
         "Error: Treci parametar mora biti duzina animacije u sekundama, ne manji od 1 stotinke\n"},
        // A path longer than an hour would take its keys by the hundred million, or past what
        // a frame position holds: refused as a duration.
        {"beizer_animate e #q 3600.01",
         "Error: Treci parametar mora biti duzina animacije u sekundama, ne manji od 1 stotinke\n"},
        {"beizer_animate e #q 30000000",
         "Error: Treci parametar mora biti duzina animacije u sekundama, ne manji od 1 stotinke\n"},
    };
    run("set #p[0] 0\n set #p[1] 0\n set #p[2] 0\n set #p[3] 0\n"
        "set #s[0] 1\n set #s[1] 2\n"
        "set #q[0] 1\n set #q[1] 2\n set #q[2] 3\n set #q[3] 4");
    for (const auto& [script, message] : cases) {
        harness.clearMessages();
        run(script);
        EXPECT_EQ(harness.messageText(), message) << script;
    }
    EXPECT_EQ(harness.scene()->tracks.count(), 0);
}

TEST_F(AnimationCommands, CurvePathsMoveAlongTheCurveAndANewPathReplacesTheOld) {
    ESceneElement* e = add("e");
    const char* points = "set #p[0] 0\n set #p[1] 0\n set #p[2] 100\n set #p[3] 0\n set #p[4] 100\n set #p[5] 100\n";
    EXPECT_EQ(run(std::string(points) + "beizer_animate e #p 0.5 { set #end yes }"), 0);
    ASSERT_EQ(harness.scene()->tracks.count(), 2);
    ESceneElementProperty* xTrack = harness.scene()->tracks[0];
    ESceneElementProperty* yTrack = harness.scene()->tracks[1];
    ASSERT_EQ(xTrack->keyCount, 51);
    ASSERT_EQ(yTrack->keyCount, 51);
    EXPECT_EQ(xTrack->target, &e->xValue);
    EXPECT_EQ(yTrack->target, &e->yValue);
    EXPECT_EQ(xTrack->keyFrames[0], -50);
    EXPECT_EQ(xTrack->keyFrames[50], 0);
    // The quadratic curve through three control points: the end at -50, its middle at -25,
    // the start at 0.
    EXPECT_FLOAT_EQ(xTrack->keyValues[0], 100);
    EXPECT_FLOAT_EQ(yTrack->keyValues[0], 100);
    EXPECT_FLOAT_EQ(xTrack->keyValues[25], 75);
    EXPECT_FLOAT_EQ(yTrack->keyValues[25], 25);
    EXPECT_FLOAT_EQ(xTrack->keyValues[50], 0);
    EXPECT_FLOAT_EQ(yTrack->keyValues[50], 0);
    EXPECT_EQ(e->frameFrom, 0);
    EXPECT_EQ(e->frameTo, -50);

    // The next tick's refresh places the element where its frame time has come.
    step(25);
    harness.scene()->refreshAll();
    EXPECT_NEAR(e->xValue.payload.number, 75, 1e-3f);
    EXPECT_NEAR(e->yValue.payload.number, 25, 1e-3f);
    // A second path from where the element is: its tracks replace the first path's.
    // Its 10.5 hundredths give 11 keys, the last one exactly at the first control point.
    EXPECT_EQ(run("set #r[0] 75\n set #r[1] 25\n set #r[2] 10\n set #r[3] 20\n beizer_animate_fx e #r 0.105"), 0);
    ASSERT_EQ(harness.scene()->tracks.count(), 2);
    EXPECT_EQ(harness.scene()->tracks[0]->keyCount, 11);
    EXPECT_EQ(harness.scene()->tracks[0]->keyValues[10], 75.0f);
    EXPECT_EQ(harness.scene()->tracks[1]->keyValues[10], 25.0f);
    step(10);
    harness.scene()->refreshAll();
    EXPECT_NEAR(e->xValue.payload.number, 10, 1e-3f);
    EXPECT_NEAR(e->yValue.payload.number, 20, 1e-3f);
    // The first path's block was replaced with its animation.
    step(2);
    EXPECT_EQ(harness.variable("#end")->type, vtNone);
}

TEST_F(AnimationCommands, FadesCountPerElementAndRunTheirBlockOnlyForNothing) {
    ESceneElement* a = add("a");
    ESceneElement* b = add("b");
    crew.members.append(a);
    crew.members.append(b);
    EXPECT_EQ(run("fadein 5 1 { set #ran fadein }"), 0);
    EXPECT_EQ(text("#ran"), "fadein");
    EXPECT_EQ(run("invert 5 1 { set #ran invert }"), 1);
    EXPECT_EQ(text("#ran"), "fadein");
    EXPECT_EQ(run("invert_fx $nothing 1"), 0);
    // 0.004 s rounds to 0 ticks: hidden at once, its block queued (and counted) for the next
    // pass.
    EXPECT_EQ(run("fadeout a 0.004 { set #gone yes }"), 2);
    EXPECT_FALSE(a->visible);
    step();
    EXPECT_EQ(text("#gone"), "yes");
    // A group: one count per element; invert shows the hidden one and hides the shown one.
    EXPECT_EQ(run("invert $$crew 0.1"), 1);
    EXPECT_TRUE(a->visible);
    EXPECT_TRUE(a->fadeIn);
    EXPECT_FALSE(b->fadeIn);
    EXPECT_EQ(a->fadeTotal, 10);
    step(11);
    EXPECT_TRUE(a->visible);
    EXPECT_FALSE(b->visible);
    EXPECT_EQ(run("fadein $$crew 0.2 { add #shown 1 }\n set #shown 0"), 2);
    EXPECT_EQ(a->fadeTotal, 20);
    step(20);
    EXPECT_EQ(text("#shown"), "0");
    step();
    EXPECT_EQ(text("#shown"), "2");
    EXPECT_EQ(run("fadeout_fx $$crew 0.3"), 0);
    EXPECT_TRUE(a->fadeNonBlocking);
    EXPECT_EQ(a->fadeTotal, 30);
    step(30);
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(b->visible);
}

}  // namespace
