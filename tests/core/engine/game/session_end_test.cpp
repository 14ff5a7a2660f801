// The game ended from outside: its window closed, or the termination signal a desktop sends its
// programs at log-out. Both end the frame loop through the game's clean-up, which calls the root
// script's "on_cleanup" (where a game keeps its player's progress) and writes the options.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogText.h"
#include "tests/support/PackFixtures.h"

TEST(SessionEnd, ATerminationSignalEndsTheGameThroughTheCleanUpAsClosingItsWindowDoes) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "termination signal" : "window closed");
        EngineHarness harness;
        ASSERT_TRUE(harness.useFixtureGame("quiet_harbour"));
        VyGame* game = harness.boot();
        ASSERT_NE(game, nullptr);
        harness.runUntil([game] { return game->engine() && game->engine()->currentContent; }, 600);
        ASSERT_TRUE(game->engine() && game->engine()->currentContent);
        ASSERT_EQ(harness.runFrames(10), 10);
        EXPECT_FALSE(logHas("the harbour closes"));

        if (bySignal) {
            // Without a handler the signal would end the process at once, with no clean-up.
            struct sigaction current {};
            ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
            ASSERT_NE(current.sa_handler, SIG_DFL) << "nothing takes the termination signal";
            ASSERT_NE(current.sa_handler, SIG_IGN) << "the termination signal is ignored";
            ASSERT_EQ(std::raise(SIGTERM), 0);
        } else {
            harness.requestClose();
        }
        EXPECT_LE(harness.runToEnd(10), 2);
        EXPECT_FALSE(harness.isRunning());
        EXPECT_EQ(game->getWindow(), nullptr);
        EXPECT_TRUE(logHas("the harbour closes")) << logText();
        // The options are written at the end, whole.
        const std::string options = fixtures::readFile(harness.stateFolder("QuietHarbour") + "/options.cfg");
        EXPECT_NE(options.find("hd_graphics="), std::string::npos) << options;
    }
}
