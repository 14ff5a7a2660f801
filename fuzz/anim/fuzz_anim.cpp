// Frame animations: the input read as an ".anim" text into a frame-list picture, with frame
// textures found through a resource manager (never loaded), then every animation selected and
// its frames walked at a few times. The picture is then used as a scene element uses it: each
// animation chosen by number and by name as scripts choose it, the element ticked three
// hundred times at speeds that change (its frames stepping, forward and back), and drawn every
// tenth tick into a batch that counts.
#include <cstdint>
#include <string>

#include "fuzz/FuzzEngine.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        startFuzzDrawing();
        return true;
    }();
    (void)started;
    std::string text(reinterpret_cast<const char*>(data), size);
    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        FuzzEngine drawing;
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

        VyContent content;
        VyScene scene(&content);
        scene.localName = scene.fullName = internString("fuzz");
        content.scenes.append(&scene);
        ESceneElement element;
        element.init(&scene, "animated");
        element.picture = &image;
        element.baseWidth = 64;
        element.baseHeight = 48;
        element.updateTransform();
        image.acquireTextures();
        const int count = image.animations.count();
        for (int tick = 0; tick < 300; tick++) {
            if (tick % 50 == 0) {
                // By number (one past the list too), then by name, as scripts choose.
                EValue choice;
                choice.setNumber(float(tick / 50 % (count + 2)) - 0.5f);
                element.setSpriteAnimation(&choice);
                if (count > 0 && tick % 100 == 0) {
                    image.selectAnimationAt(tick / 100 % count);
                    element.setSpriteAnimation(nullptr);
                }
            }
            element.frameSpeed = tick < 150 ? 1.0f + float(tick % 7) : -2.5f;
            element.stepFrames();
            element.tick();
            if (tick % 10 == 0)
                element.draw(1.0f, false, true);
        }
        element.picture = nullptr;
        image.releaseTextures();
        content.scenes.removeAll();
    }
    setStringTable(previous);
    return 0;
}
