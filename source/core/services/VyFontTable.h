// The engine's font table: built from the language's font list, turned into text faces by id,
// and the references elements take on the fonts they show text in.
#pragma once

#include "source/core/base/EArray.h"

class KTextFace;
class VyFont;
class VyServices;

class VyFontTable {
public:
    // Reads game.cfg, the resource manager, the language index and the language folders of the
    // services it belongs to at each call.
    explicit VyFontTable(VyServices& services);
    VyFontTable(const VyFontTable&) = delete;
    VyFontTable& operator=(const VyFontTable&) = delete;

    // Fills the table from the current language's "fonts.cfg" (see VyFontGenerator).
    void buildFonts();
    // The text face of a font id (0 means 1), or null: no such font, or not loaded yet.
    KTextFace* getTextFace(int fontId);
    // Whether the table has a font of that id (0 means 1), loaded or not.
    bool hasFont(int fontId);
    // Takes (take true) or drops a reference on the font of an id (0 means 1); the first one
    // loads it. An id without a font does nothing.
    void retainFont(int fontId, bool take);
    // Indexed by font id; slot 0 and the slots of aliases without a target stay empty.
    EArray<VyFont*>& table() { return m_table; }

private:
    VyServices& m_services;
    EArray<VyFont*> m_table{100};
};
