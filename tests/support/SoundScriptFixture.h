// Scripts that play real sounds: a script harness whose engine has a resource manager over a
// pack of small Ogg Vorbis files (a tone each), a current content and every volume option at
// a value the test chooses, with the sound stand-in recording what its buffers are told.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compat/dsound/DSound.h"
#include "platform/sound/KSound.h"
#include "platform/sound/KSoundSystem.h"
#include "source/core/services/VyGameOptions.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "tests/support/OggFile.h"
#include "tests/support/ScriptHarness.h"

class SoundScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless runs use SDL's dummy driver unless the environment chose another.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (!isSoundDeviceAvailable()) {
            startSoundSystem();
            if (!isSoundDeviceAvailable())
                GTEST_SKIP() << "no sound device (SDL's dummy audio driver is expected)";
        }
        for (int i = 0; i < OPTION_COUNT; i++)
            options[i].setNumber(1.0f);
        settings.useGameWindow = false;
        settings.hasContent = true;
        settings.options = options;
        manager = std::make_unique<VyResourceManager>(settings);
        harness.engine()->resourceManager = manager.get();
        compat::recordSoundBufferCalls(true);
    }
    void TearDown() override {
        compat::recordSoundBufferCalls(false);
        harness.content()->stopMusic();
        if (manager) {
            for (VySound* sound : taken)
                manager->release(sound);
        }
        harness.engine()->resourceManager = nullptr;
        manager.reset();
        // The stream thread stops before the test's objects go.
        shutdownSound();
    }

    // A tone of the seconds at 8 kHz, mono.
    static std::string tone(double seconds, double amplitude = 8000.0) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(8000 * seconds));
        for (std::size_t i = 0; i < samples.size(); i++)
            samples[i] = static_cast<std::int16_t>(amplitude * std::sin(static_cast<double>(i) * 0.2));
        std::vector<std::uint8_t> ogg = fixtures::makeOgg(samples, 1, 8000);
        return std::string(ogg.begin(), ogg.end());
    }

    // The files as a pack, then the script loaded.
    void load(const std::map<std::string, std::string>& files, const std::string& script) {
        harness.mountFiles(files);
        harness.load(script);
    }
    // The sound of that full name, loaded (a reference the fixture drops at the end).
    VySound* sound(const char* name) {
        VySound* found = manager->getSound(name, false);
        manager->retain(found);
        taken.push_back(found);
        return found;
    }
    // Calls a function of the test scene's script.
    void call(const char* function) {
        harness.context()->findOrCreateFunction(harness.intern(function))->call(true, nullptr);
    }
    // The calls of the kind the buffers took since the last look.
    static int count(const std::vector<compat::SoundBufferCall>& calls, compat::SoundBufferCall::Kind kind) {
        int n = 0;
        for (const compat::SoundBufferCall& call : calls)
            n += call.kind == kind;
        return n;
    }
    static long last(const std::vector<compat::SoundBufferCall>& calls, compat::SoundBufferCall::Kind kind) {
        long value = -1;
        for (const compat::SoundBufferCall& call : calls)
            if (call.kind == kind)
                value = call.value;
        return value;
    }

    ScriptHarness harness;
    EValue options[OPTION_COUNT];
    VyResourceSettings settings;
    std::unique_ptr<VyResourceManager> manager;
    std::vector<VySound*> taken;
};
