// A picture of one frame whose draws are recorded, for tests that check what an element or
// particle is drawn with: the alpha of every blit its texture is asked for, and the quads of a
// sprite batch that records (the test installs `sprites` where the drawing looks for it).
#pragma once

#include <vector>

#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "tests/support/RecordingGraphic.h"

namespace fixtures {

struct RecordedPicture {
    // Every blit colour's alpha, in order (a draw sets its own, then puts back 1).
    struct AlphaLog : RecordingGraphic {
        std::vector<float> alphas;
        void setBlitColor(float r, float g, float b, float a) override {
            alphas.push_back(a);
            RecordingGraphic::setBlitColor(r, g, b, a);
        }
    };

    explicit RecordedPicture(int side) {
        texture.picture = &graphic;
        texture.width = side;
        texture.height = side;
        picture.texture = &texture;
        picture.columns = 1;
        picture.rows = 1;
        static RecordingBatch* made = nullptr;
        setSpriteBatchFactory([]() -> KBatch* { return made = new RecordingBatch; });
        sprites.createSpriteBatch();
        setSpriteBatchFactory(nullptr);
        batch = made;
    }
    ~RecordedPicture() { texture.picture = nullptr; }
    RecordedPicture(const RecordedPicture&) = delete;
    RecordedPicture& operator=(const RecordedPicture&) = delete;

    AlphaLog graphic;
    VyTexture texture;
    VySceneImage picture;
    VySpriteBatch sprites;
    RecordingBatch* batch = nullptr;  // owned by sprites
};

}  // namespace fixtures
