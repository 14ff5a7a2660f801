// A scene element's picture that draws nothing and counts the texture references taken on it:
// every acquire adds one, every release takes one away.
#pragma once

#include "source/SceneObjects/elements/VyRenderable.h"

namespace fixtures {

class CountedPicture : public VyRenderable {
public:
    VyTexture* currentTexture() override { return nullptr; }
    KGraphic* currentGraphic() override { return nullptr; }
    void frameRect(int, float*, float*, float*, float*) override {}
    bool frameAt(int, int*) override { return false; }
    void acquireTextures() override { references++; }
    void releaseTextures() override { references--; }
    void draw(ESceneElement*, float, const float*, const float*) override {}
    void collectTextures(EArray<const char*>*) override {}
    int references = 0;
};

}  // namespace fixtures
