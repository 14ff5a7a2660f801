// Driving a running content one logic tick at a time through the engine's frames.
#pragma once

#include <gtest/gtest.h>

#include "compat/win32/Win32Input.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

// Boots the named fixture game and runs frames until its first content is up. Null (with the
// failure recorded) when the game does not start or no content comes up within 600 frames.
inline VyContent* bootFixtureContent(EngineHarness& harness, const char* game) {
    EXPECT_TRUE(harness.useFixtureGame(game));
    if (!harness.boot()) {
        ADD_FAILURE() << "the fixture game " << game << " did not start";
        return nullptr;
    }
    harness.runUntil([&harness] { return harness.game()->engine() && harness.game()->engine()->currentContent; }, 600);
    VyContent* content = harness.game()->engine()->currentContent;
    EXPECT_NE(content, nullptr);
    return content;
}

// One frame of the game that runs exactly one logic tick of the content. The frame is drawn
// before its tick, so it shows what the ticks before it left.
inline void runOneContentTick(EngineHarness& harness, VyContent* content) {
    ASSERT_NE(content, nullptr);
    const int before = content->tickCounter;
    content->forcedTickCount = 1;
    ASSERT_EQ(harness.runFrames(1), 1);
    ASSERT_EQ(content->tickCounter, before + 1);
}

// A test on the first content of the quiet_harbour fixture game, driven a logic tick at a time.
class FixtureContentTest : public EngineTest {
protected:
    void SetUp() override {
        content = bootFixtureContent(*this, "quiet_harbour");
        ASSERT_NE(content, nullptr);
    }
    void tick() { runOneContentTick(*this, content); }
    void ticks(int count) {
        for (int i = 0; i < count; i++)
            tick();
    }
    // Ticks until the content's scene change has ended (300 at most), then four more.
    void settle() {
        for (int i = 0; i < 300 && content->transitionState != 0; i++)
            tick();
        ticks(4);
    }
    // The root script's number of that name; 0 when it is none or no number.
    float global(const char* name) const {
        EInternedString interned = findInternedString(name);
        VyScriptVariable* variable = interned ? content->rootScene->scriptContext->findVariable(interned) : nullptr;
        return variable && variable->value && variable->value->type == vtNumber ? variable->value->payload.number
                                                                                : 0.0f;
    }
    // A click at a point of the window: the pointer moves there in one tick, the button goes
    // down and up in the next.
    void click(float x, float y) {
        compat::win32::pushMouseMove(int(x), int(y));
        tick();
        compat::win32::pushMouseButton(1, true, int(x), int(y));
        compat::win32::pushMouseButton(1, false, int(x), int(y));
        tick();
    }

    VyContent* content = nullptr;
};
