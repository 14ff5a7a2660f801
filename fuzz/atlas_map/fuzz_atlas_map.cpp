// Atlas descriptions (.map): the input parsed as one atlas of the engine's list, each entry
// loaded as an atlas texture (its page found, never read: pictures are not made here) and its
// trim mapping run over a whole, a partial and an outside rectangle and quad.
#include <cstdint>
#include <string>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VyAtlas.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        createFallbackArchive();
        setTexturePictureFactory([]() -> KGraphic* { return nullptr; });
        return true;
    }();
    (void)started;
    std::string text(reinterpret_cast<const char*>(data), size);
    VyStringTable table;
    VyStringTable* previous = setStringTable(&table);
    {
        VyResourceManager manager;
        VyAtlasList atlases(&manager);
        manager.settings().atlases = &atlases;
        auto* atlas = new VyAtlas(&manager, "fuzz");
        atlas->parseDescription(text.c_str());
        atlases.atlases().append(atlas);
        for (int i = 0; i < atlas->entries.count() && i < 64; ++i) {
            VyAtlasTexture* texture = manager.getAtlasTexture(atlas->entries[i]->name);
            manager.retain(texture);
            const float rects[3][4] = {{0, 0, texture->width, texture->height},
                                       {1, 2, texture->width / 2, texture->height / 3},
                                       {-50, -50, -10, -10}};
            for (const auto& r : rects) {
                float x1 = r[0], y1 = r[1], x2 = r[2], y2 = r[3];
                float quad[8] = {0, 0, 100, 0, 100, 100, 0, 100};
                texture->adjustSourceRect(&x1, &y1, &x2, &y2, quad);
                const float source[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
                texture->batchQuad(nullptr, source, quad);
            }
            manager.release(texture);
        }
    }
    setStringTable(previous);
    return 0;
}
