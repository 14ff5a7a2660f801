// The game description read from "game.xml": names, screen sizes, edition and HD flags.
#pragma once

#include <cstddef>
#include <string>

class VyGameInfo {
public:
    // Texts empty, the maker folder "Taldor", the font scale -1; the other fields take their
    // start values with setStartValues.
    VyGameInfo() = default;

    // The values a field keeps when "game.xml" does not name it.
    void setStartValues();
    // Reads a whole "game.xml" text. Each child element of the root "Game" whose name is a
    // known field sets that field, in document order (a later duplicate wins). Not XML: prints
    // "Cannot load game.xml." and returns false; no "Game" root: "Invalid XML data.". On a
    // false result no field has changed.
    bool readXml(const void* data, std::size_t size);

    // The screen sizes a game can have (width, height and wide-screen width), in pixels: a
    // size outside is held to this range with a log line.
    static constexpr float SCREEN_SIZE_MIN = 256.0f;
    static constexpr float SCREEN_SIZE_MAX = 4096.0f;
    // The font scales a game can have. The text scale sets both where a text sits (its offset
    // from the screen's centre is multiplied by it) and the size of its glyphs (divided by it):
    // HD fonts are drawn at 1, SD ones at 0.5. A quarter to four times leaves room for a font set
    // made for another screen; beyond it texts leave the screen or their glyphs blow up. -1 is
    // "not given"; any other value outside is refused with a log line.
    static constexpr float FONT_SCALE_MIN = 0.25f;
    static constexpr float FONT_SCALE_MAX = 4.0f;
    // Whether a font scale is one the text can be drawn at.
    static bool isFontScale(float value) { return value >= FONT_SCALE_MIN && value <= FONT_SCALE_MAX; }

    bool collectorsEdition = false;
    float screenWidth = 2048.0f;
    float screenHeight = 1536.0f;
    bool wideScreen = true;
    float wideScreenWidth = 2560.0f;
    bool forceWide = false;
    bool hdResolution = true;
    bool iPhone = false;
    float fontScale = -1.0f;
    bool runtimeSoundLoading = false;
    bool portraitMode = false;
    std::string gameName;
    std::string safeGameName;
    std::string makerFolder = "Taldor";
    std::string gameVersion;
};
