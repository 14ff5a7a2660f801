// Frame animations: the input read as an ".anim" text into a frame-list picture, with frame
// textures found through a resource manager (never loaded), then every animation selected and
// its frames walked at a few times.
#include <cstdint>
#include <string>

#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyResourceSettings settings;
        settings.useGameWindow = false;
        VyResourceManager manager(settings);
        VyEngine engine;
        engine.resourceManager = &manager;
        engine.messageLevel = -1;
        VyAnimatedImage image;
        image.folder = internString("scenes/fuzz");
        image.readAnimText(text.c_str(), "scenes/fuzz/fuzz.anim");
        EArray<const char*> names(10);
        image.collectTextures(&names);
        names.removeAll();
        for (int i = 0; i < image.animations.count(); ++i) {
            image.selectAnimationAt(i);
            for (int time : {-2147483647 - 1, -1234, 0, 37, 99, 100, 2147483647}) {
                float x0, y0, x1, y1;
                int position = 0;
                image.frameRect(time, &x0, &y0, &x1, &y1);
                image.frameAt(time, &position);
                image.currentTexture();
                image.currentGraphic();
            }
        }
        image.selectAnimation("default");
    }
    setStringTable(previous);
    return 0;
}
