// The two game.cfg settings that decide how pictures are stored: whether atlases are used at
// all, and the picture format of atlas pages and font pages.
#pragma once

class VyConfiguration;

// Atlas texture format codes of game.cfg "textures.atlas_format".
constexpr int ATLAS_FORMAT_DDS = 0;
constexpr int ATLAS_FORMAT_PVRT = 1;
constexpr int ATLAS_FORMAT_PNG = 2;
constexpr int ATLAS_FORMAT_PKM = 3;
constexpr int ATLAS_FORMAT_TGA = 4;

struct VyAtlasSettings {
    bool atlasUse = true;
    int atlasTextureFormat = ATLAS_FORMAT_DDS;
};

// Reads "textures.atlas" (atlases on only when it is 1; 1 when absent) and
// "textures.atlas_format" ("dds" when absent) from the game configuration (may be null: the
// defaults). The format text is lower-cased in the configuration itself, so later readers of
// the key see the lower-case text; an unknown name gives the "dds" code.
VyAtlasSettings readAtlasSettings(VyConfiguration* gameConfiguration);
