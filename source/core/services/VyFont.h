// A bitmap font of the game's font table: the ".ktext" description (the resource's path)
// and its page pictures, loaded into a text face at the first reference.
#pragma once

#include <cstdint>

#include "source/core/base/EInternedString.h"
#include "source/core/services/VyResource.h"

class KTrueText;

class VyFont : public VyResource {
public:
    VyFont() = default;
    // Deletes a text face still held (a disposed font holds none).
    ~VyFont() override;

    // Deletes the text face (the manager's teardown).
    void dispose() override;
    int sourceKind() override { return RESOURCE_SOURCE_FILE; }
    // A new text face from the description and the page template, with the line spacing. The
    // loader's result is not examined: a font whose files are missing keeps an empty face.
    void load(VyResourceManager* manager) override;
    // Deletes the text face.
    void unload() override;

    KTrueText* textFace = nullptr;
    // The first page picture ("<folder>/font_<id>_0.<ext>"); the loader counts the trailing
    // number up for the next pages.
    EInternedString pageTemplate = nullptr;
    std::int16_t size = 10;
    std::int16_t lineSpacing = 0;
    EInternedString faceName = nullptr;
    // game.cfg "font.use_atlas" when the table was built.
    std::uint8_t atlasFlag = 1;
};
