// .cfg files and the text readers every data format shares: the configuration loaded from
// the input, its values looked up, and the same text walked by the token and brace readers.
// The configuration is then used as the game uses its game.cfg: the atlas settings, the
// inventory bar, the HUD message, the pointer and the picking flights read their settings from
// it, and each runs a while on them (the bar scrolls, the message shows and fades, the pointer's
// tooltips count down and type out, and the pointer and the flights are drawn).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyBraceTokenizer.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTokenReader.h"
#include "source/core/services/VyAtlasSettings.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyHudMessage.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/hud/VyPickingAnimation.h"
#include "source/game/hud/VyPointer.h"

namespace {

void useAsGameConfiguration(VyConfiguration* game) {
    FuzzEngine drawing;
    drawing.engine.gameConfiguration = game;
    readAtlasSettings(game);
    VyContent content;
    content.particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
    VyScene scene(&content);
    scene.localName = scene.fullName = internString("fuzz");
    content.scenes.append(&scene);
    content.rootScene = content.mainScene = &scene;
    VyInventoryBar bar(&content);
    bar.readSettings(game);
    content.inventoryBar = &bar;
    VyHudMessage message;
    message.readSettings(game);
    message.show("a message", 150, false);
    VyPointer pointer(&content);
    pointer.readSettings(game);
    VyPickingAnimations flights(&content, &bar);
    flights.readSettings(game);
    VySceneImage picture;
    picture.setTexture("spark.png");
    picture.acquireTextures();
    ESceneElement picked;
    picked.init(&scene, "picked");
    picked.picture = &picture;
    picked.baseWidth = 40;
    picked.baseHeight = 20;
    picked.updateTransform();
    for (int mode = 0; mode < 5; mode++)
        flights.start(mode, &picked, nullptr, nullptr);
    bar.firstVisibleSlot = 3;
    for (int tick = 0; tick < 200; tick++) {
        bar.scroll();
        bar.updateArrows();
        message.tick();
        pointer.tickTooltips();
        flights.tick();
        if (tick % 20 == 0) {
            pointer.draw(false);
            flights.draw();
        }
    }
    flights.releaseAll();
    picked.picture = nullptr;
    picture.releaseTextures();
    content.inventoryBar = nullptr;
    content.rootScene = content.mainScene = nullptr;
    content.scenes.removeAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setStateFolder(fuzzScratchFolder().c_str());
        startFuzzDrawing();
        writeFuzzScratch("spark.png", reinterpret_cast<const std::uint8_t*>("x"), 1);
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)started;
    std::string path = writeFuzzScratch("input.cfg", data, size);
    // A table per input, so that names from earlier inputs do not pile up.
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyConfiguration configuration(path.c_str());
        configuration.load();
        for (VyConfigurationValue* value : configuration.values()) {
            if (value->name)
                configuration.findValue(value->name);
            VyTokenReader reader(value->getText());
            float range[4];
            reader.nextRange(1.5f, range);
            reader.nextInt(0);
        }
        useAsGameConfiguration(&configuration);
        configuration.unload();
    }
    setStringTable(previous);

    std::string text(reinterpret_cast<const char*>(data), size);
    VyTextLineReader lines;
    lines.setText(text.c_str());
    while (lines.readLine()) {
        VyTokenReader tokens(lines.line());
        float pair[2];
        tokens.nextColorPair(pair);
        while (tokens.next()) {
        }
    }
    VyBraceTokenizer braces(text.c_str());
    for (int steps = 0; braces.next() && steps < 100000; steps++) {
    }
    return 0;
}
