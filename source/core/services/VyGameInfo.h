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
