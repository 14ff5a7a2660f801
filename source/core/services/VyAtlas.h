// Atlas descriptions: which named pictures lie where on which page picture. The engine reads
// them from "data/atlas/" at start-up (when atlases are used) and after every HD switch, and
// decides for each picture name between its atlas entry and its plain file.
#pragma once

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"

class VyAtlas;
class VyAtlasTexture;
class VyConfiguration;
class VyResourceManager;
class VyTexture;

// Page picture formats of an atlas description, and their file extensions.
constexpr int ATLAS_PAGE_FORMAT_COUNT = 7;
// The extension of a page format code ("dds" for a code out of range).
const char* atlasPageExtension(int format);

// One sub-picture. The page holds the kept rectangle, (width - left - right) by
// (height - top - bottom), at (x, y); the trims are the transparent margins cut when packing.
struct VyAtlasTextureInfo {
    EInternedString name = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;   // untrimmed
    int height = 0;  // untrimmed
    int page = 0;    // 1-based
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    VyAtlas* atlas = nullptr;
};

class VyAtlas {
public:
    // name: the atlas name (interned here).
    VyAtlas(VyResourceManager* manager, const char* name);
    // Frees the entries and the lists; the page textures stay with the manager.
    ~VyAtlas();
    VyAtlas(const VyAtlas&) = delete;
    VyAtlas& operator=(const VyAtlas&) = delete;

    // Reads "data/atlas/<name>.map" and finds the page textures by name; false when the file
    // cannot be read or names no page (the atlas is then of no use).
    bool readDescription();
    // Parses a description's text (the lines of a .map file) and finds the page textures.
    void parseDescription(const char* text);

    // The page texture of a 1-based page number, or null when the atlas has no such page.
    VyTexture* getPage(int pageNumber) const;
    VyAtlasTextureInfo* findEntry(const char* name) const;

    EArray<VyAtlasTextureInfo*> entries{10};
    EArray<VyTexture*> pages{10};
    EInternedString name = nullptr;
    int pageCount = 0;
    int* pageFormats = nullptr;  // pageCount codes
    float scale = 1.0f;
    VyResourceManager* manager = nullptr;

private:
    void parseLine(const char* line);
    void parseFormats(const char* value);
    void parseEntry(const char* key, const char* value);
    void findPages();
    char* m_pendingFormats = nullptr;
};

// The engine's atlas list, with the engine's picture choice between atlas entries and files.
class VyAtlasList {
public:
    explicit VyAtlasList(VyResourceManager* manager) : m_manager(manager) {}
    // Deletes every atlas.
    ~VyAtlasList();
    VyAtlasList(const VyAtlasList&) = delete;
    VyAtlasList& operator=(const VyAtlasList&) = delete;

    // Reads "data/atlas/atlas_map.cfg" (one atlas name a line) and appends each atlas whose
    // description has pages. Obtains and retains "data/atlas/atlas.cfg" first. A missing map
    // leaves the list as it was.
    void loadAtlasMaps();
    // Destroys every atlas (the HD switch empties the list before reading the maps again).
    void clear();
    // What the pictures do after the game remounted its picture packs (the HD switch):
    // referenced atlas textures, plain textures and fonts are unloaded, the atlas list is
    // emptied and the maps read again, then everything referenced is loaded from the packs
    // mounted now (atlas textures look their entries up again).
    void followPackSwitch();

    // The first entry of the name, atlases in load order and entries in file order; or null.
    VyAtlasTextureInfo* findAtlasTextureInfo(const char* name) const;

    // The picture resource of a name, not retained: the atlas texture when atlases are allowed
    // by the caller and the game, the name is not a key of "data/textures.cfg" and an atlas
    // has it; otherwise the plain texture.
    VyTexture* getTexture(const char* name, bool atlasAllowed);

    // The game's atlas use (game.cfg "textures.atlas").
    bool atlasUse = true;
    // "data/textures.cfg": names that always load as plain files; may be null.
    VyConfiguration* plainTextures = nullptr;
    // "data/atlas/atlas.cfg", retained by loadAtlasMaps.
    VyConfiguration* atlasConfiguration = nullptr;

    EArray<VyAtlas*>& atlases() { return m_atlases; }

private:
    VyResourceManager* m_manager;
    EArray<VyAtlas*> m_atlases{10};
};
