// What the harnesses that draw need of the engine, without a window: a resource manager whose
// pictures record instead of reaching a device (a picture "loads" when its file exists), an
// engine that finds pictures through it, and a sprite batch that counts its quads and keeps
// none. Made per input, after the input's string table is set.
#pragma once

#include "platform/graphics/KBatch.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "tests/support/RecordingGraphic.h"

// A batch that takes every quad and keeps none.
class FuzzCountingBatch : public fixtures::RecordingBatch {
public:
    void blitArbitraryQuad(float, float, float, float, float, float, float, float, float, float, float, float, float,
                           float, float, float) override {
        ++quads;
    }
    long quads = 0;
};

// Once per process: the sine tables, a 1024 x 768 screen and recording pictures.
inline void startFuzzDrawing() {
    buildSinCosTables();
    screenWidth = 1024.0f;
    screenHeight = 768.0f;
    screenHalfWidth = 512.0f;
    screenHalfHeight = 384.0f;
    setTexturePictureFactory([]() -> KGraphic* { return new fixtures::RecordingGraphic; });
}

struct FuzzEngine {
    VyResourceManager manager{settings()};
    VyEngine engine;
    VySpriteBatch sprites;

    FuzzEngine() {
        engine.resourceManager = &manager;
        engine.messageLevel = -1;
        setSpriteBatchFactory([]() -> KBatch* { return new FuzzCountingBatch; });
        sprites.createSpriteBatch();
        setSpriteBatchFactory(nullptr);
        engine.spriteBatch = &sprites;
    }
    static VyResourceSettings settings() {
        VyResourceSettings made;
        made.useGameWindow = false;
        return made;
    }
};
