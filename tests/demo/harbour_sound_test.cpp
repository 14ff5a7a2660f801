// The demo's sounds, music and clip, played by the real engine on the manual clock: the
// harbour's loops, gulls and music; the way to the lighthouse base cross-fades into its music;
// there the keeper's lamp flickers, holds and goes on as the player clicks it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/sound/KSound.h"
#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/engine/VySplash.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/services/VyVideo.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/EngineHarness.h"

namespace {

bool haveSvgRenderer() {
    return std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
}

bool buttonHeld() {
    return true;
}

class HarbourSoundTest : public EngineTest {
protected:
    void SetUp() override {
        if (!haveSvgRenderer())
            GTEST_SKIP() << "rsvg-convert (Debian package librsvg2-bin) is missing: the demo cannot be built";
        // Headless: SDL's dummy driver unless the environment chose another.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_TRUE(useDemo());
        writeState("options.cfg", "fullscreen=0\n", "LanternKeeper");
    }

    VyContent* bootToHarbour() {
        VyGame* game = boot();
        if (!game)
            return nullptr;
        VySplash::setPrimaryButtonSource(buttonHeld);
        runUntil([&] { return game->getSplash() == nullptr; }, 2000);
        VySplash::setPrimaryButtonSource(nullptr);
        VyEngine* engine = game->engine();
        VyContent* content = engine ? engine->currentContent : nullptr;
        if (content)
            runUntil([&] { return content->mainScene && content->transitionState == 0; }, 300);
        return content;
    }

    void clickScene(float sceneX, float sceneY) {
        KWindow* window = game()->getWindow();
        const float kx = static_cast<float>(window->getWindowWidth()) / screenWidth;
        const float ky = static_cast<float>(window->getWindowHeight()) / screenHeight;
        click(static_cast<int>((sceneX - screenOffsetX) * kx), static_cast<int>((sceneY - screenOffsetY) * ky));
    }

    VySound* sound(const char* name) {
        VyResourceManager* manager = game()->engine()->resourceManager;
        KSysLockAutoRelease guard(&resourceLock);
        for (VyResource* resource = manager->firstResource(); resource; resource = resource->listNext) {
            if (resource->kind == RESOURCE_KIND_SOUND && std::string(resource->name) == name)
                return static_cast<VySound*>(resource);
        }
        return nullptr;
    }
    static bool playing(VySound* sound) { return sound && sound->soundObject && sound->soundObject->isPlaying(); }
    bool looping(VySound* sound) {
        KSysLockAutoRelease guard(&resourceLock);
        return game()->engine()->resourceManager->loopingSounds().indexOf(sound) >= 0;
    }
};

}  // namespace

TEST_F(HarbourSoundTest, TheHarbourHasItsLoopsGullsAndMusic) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    if (!isSoundDeviceAvailable())
        GTEST_SKIP() << "no sound device (SDL's dummy audio driver is expected)";
    VySound* waves = sound("data/sounds/waves@");
    VySound* halyards = sound("data/sounds/halyards@");
    VySound* harbourMusic = sound("data/music/harbour@");
    ASSERT_NE(waves, nullptr);
    ASSERT_NE(halyards, nullptr);
    EXPECT_TRUE(playing(waves));
    EXPECT_TRUE(playing(halyards));
    EXPECT_TRUE(looping(waves));
    EXPECT_TRUE(looping(halyards));
    // The music fades in over a second.
    runTicks(120);
    EXPECT_EQ(content->currentMusic, harbourMusic);
    EXPECT_TRUE(playing(harbourMusic));
    EXPECT_GT(harbourMusic->instanceVolume, 0.5f);
    // The first gull cries a moment after the player arrived; the next is due in 4 to 9 s.
    VySound* gull = sound("data/sounds/gull");
    ASSERT_NE(gull, nullptr);
    runTicks(100);
    VyScriptSignal* due = content->findScene("harbour")->scriptContext->findOrCreateSignal(internString("gull_due"));
    EXPECT_GE(due->countdown, 300);
    EXPECT_LE(due->countdown, 950);
    EXPECT_TRUE(gull->soundObject && gull->soundObject->isLoaded());
}

TEST_F(HarbourSoundTest, TheLighthouseBaseHasItsOwnMusicAndTheLampFlickers) {
    VyContent* content = bootToHarbour();
    ASSERT_NE(content, nullptr);
    if (!isSoundDeviceAvailable())
        GTEST_SKIP() << "no sound device (SDL's dummy audio driver is expected)";
    runTicks(120);
    VySound* harbourMusic = sound("data/music/harbour@");
    ASSERT_EQ(content->currentMusic, harbourMusic);
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_NE(base, nullptr);
    // The door's "goto" comes with the scene commands: the change is started as it will start it.
    content->gotoScene(base, nullptr);
    runUntil([&] { return content->mainScene == base && content->transitionState == 0; }, 600);
    ASSERT_EQ(content->mainScene, base);
    VySound* lighthouseMusic = sound("data/music/lighthouse@");
    runTicks(150);
    EXPECT_EQ(content->currentMusic, lighthouseMusic);
    EXPECT_TRUE(playing(lighthouseMusic));
    EXPECT_FALSE(playing(harbourMusic));
    // The harbour's loops stopped when it was left; the waves play on, faintly, in here.
    EXPECT_FALSE(playing(sound("data/sounds/halyards@")));
    EXPECT_TRUE(playing(sound("data/sounds/waves@")));

    ESceneElement* lamp = base->findElementByText("lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->video, nullptr);
    ASSERT_NE(lamp->video->clip, nullptr) << "the lamp's clip did not load";
    EXPECT_FALSE(lamp->video->isPlaying());
    VyScriptVariable* state = base->scriptContext->findVariable(internString("#lamp_state"));
    ASSERT_NE(state, nullptr);
    // Lit: it flickers round and round. The clip decodes on its own thread: each frame waits
    // for the frames it decodes ahead, so the manual clock never outruns it.
    clickScene(640.0f, 344.0f);
    for (int i = 0; i < 70; i++) {
        lamp->video->clip->waitForPrecachedFrames();
        runFrames(1);
    }
    EXPECT_EQ(state->value->payload.number, 1.0f);
    EXPECT_TRUE(lamp->video->isPlaying());
    EXPECT_TRUE(lamp->video->clip->getAutoRestart());
    EXPECT_GT(lamp->video->frameNumber, 0.0f);
    // Held, then let go on.
    clickScene(640.0f, 344.0f);
    runTicks(10);
    EXPECT_EQ(state->value->payload.number, 2.0f);
    EXPECT_FALSE(lamp->video->isPlaying());
    const float held = lamp->video->clip->getTimer()->getTime();
    // The next click comes after the system's double-click time (0.5 s), as a player's own
    // click does: a second press at the same spot sooner arrives as a double click, which the
    // engine sees only through the button being held at a poll, and the harness's click goes
    // down and up between two polls.
    runTicks(60);
    EXPECT_FLOAT_EQ(lamp->video->clip->getTimer()->getTime(), held);
    clickScene(640.0f, 344.0f);
    runTicks(10);
    EXPECT_TRUE(lamp->video->isPlaying());
    EXPECT_FALSE(content->scriptError);
}
