// Reads a language's font list "fonts.cfg" and fills the engine's font table with font
// resources, indexed by font id.
//
// The list is a sequence of blank-separated words, one font each, numbered from 1 in order:
//   NAME          a face of size 10
//   NAME=SIZE     a face of that size (10 when SIZE is not a number)
//   =ID           a copy of font ID under the next id (same files, same resource)
// Any of them may end in "/N": the font's line spacing. A word beginning with ";" is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "source/core/base/EInternedString.h"

class VyFont;
class VyServices;

// One alias word of the list, kept while the list is read.
struct MapedFont {
    std::int16_t newId = 0;
    std::int16_t targetId = 0;
    std::int16_t lineSpacing = 0;
};

class VyFontGenerator {
public:
    // One font entry.
    struct FontData {
        EInternedString faceName = nullptr;
        std::int16_t size = 10;
        std::int16_t lineSpacing = 0;
        std::int16_t id = 0;
        // -1 for an entry of the list; for an alias copy, the id whose files it uses.
        std::int16_t sourceId = -1;
    };

    VyFontGenerator();
    virtual ~VyFontGenerator();
    VyFontGenerator(const VyFontGenerator&) = delete;
    VyFontGenerator& operator=(const VyFontGenerator&) = delete;

    // Reads "<folder>/fonts.cfg" and sets the font table of the services: each entry's resource
    // "<folder>/font_<file id>.ktext" (shared by entries with the same file id), its size, face
    // name, line spacing, page template and atlas flag, at the entry's id. The manager makes the
    // resources (none: the table stays empty). False when the list cannot be read.
    bool build(VyServices& services, const char* folder);
    // Reads the list into the entries (aliases resolved, copies appended at the end). False
    // when the file cannot be read.
    bool parseFontsCfg(const char* folder);
    // Reads list text into the entries.
    void parseFontsText(const char* text);

    const std::vector<std::unique_ptr<FontData>>& entries() const { return m_entries; }

private:
    std::vector<std::unique_ptr<FontData>> m_entries;
};

// A font number: -1 for an empty text or one with a character other than 0-9, else its value.
int parseFontNumber(const char* text);
