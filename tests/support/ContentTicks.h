// Driving a running content one logic tick at a time through the engine's frames.
#pragma once

#include <gtest/gtest.h>

#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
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
