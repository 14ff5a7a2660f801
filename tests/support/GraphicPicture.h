// A scene element's picture that stands for one graphic and draws nothing of its own, for tests
// whose drawing reaches the graphic directly (the content's white picture of fades and
// backdrops).
#pragma once

#include "source/SceneObjects/elements/VyRenderable.h"

namespace fixtures {

class GraphicPicture : public VyRenderable {
public:
    explicit GraphicPicture(KGraphic* graphic) : m_graphic(graphic) {}
    VyTexture* currentTexture() override { return nullptr; }
    KGraphic* currentGraphic() override { return m_graphic; }
    void frameRect(int, float*, float*, float*, float*) override {}
    bool frameAt(int, int*) override { return false; }
    void acquireTextures() override {}
    void releaseTextures() override {}
    void draw(ESceneElement*, float, const float*, const float*) override {}
    void collectTextures(EArray<const char*>*) override {}

private:
    KGraphic* m_graphic;
};

}  // namespace fixtures
