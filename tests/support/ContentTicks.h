// Driving a running content one logic tick at a time through the engine's frames.
#pragma once

#include <gtest/gtest.h>

#include "source/game/VyContent.h"
#include "tests/support/EngineHarness.h"

// One frame of the game that runs exactly one logic tick of the content. The frame is drawn
// before its tick, so it shows what the ticks before it left.
inline void runOneContentTick(EngineHarness& harness, VyContent* content) {
    ASSERT_NE(content, nullptr);
    const int before = content->tickCounter;
    content->forcedTickCount = 1;
    ASSERT_EQ(harness.runFrames(1), 1);
    ASSERT_EQ(content->tickCounter, before + 1);
}
