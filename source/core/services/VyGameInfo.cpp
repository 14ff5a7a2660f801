#include "source/core/services/VyGameInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <pugixml.hpp>

#include "platform/system/KSystem.h"

namespace {

// True when the text begins with '1', 't', 'T', 'y' or 'Y'.
bool readBool(const char* text) {
    char first = text[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

// The text read as a decimal number (leading blanks skipped, an optional '+'); empty text gives
// the given value, text that is no number gives 0. Independent of the locale.
float readFloat(const char* text, float whenEmpty) {
    if (!text[0])
        return whenEmpty;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        text++;
    if (*text == '+')
        text++;
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc())
        return 0.0f;
    return value;
}

// A screen size as the window can be made with: a game screen of no pixels has no scale, and
// one of thousands of pixels asks gigabytes for its buffers. NaN leaves the field as it was.
void readScreenSize(const char* name, const char* text, float& field) {
    const float value = readFloat(text, 0.0f);
    if (value >= VyGameInfo::SCREEN_SIZE_MIN && value <= VyGameInfo::SCREEN_SIZE_MAX) {
        field = value;
        return;
    }
    const float kept =
        std::isnan(value) ? field : std::clamp(value, VyGameInfo::SCREEN_SIZE_MIN, VyGameInfo::SCREEN_SIZE_MAX);
    logMessage("Game: game.xml %s %g is outside %g to %g, %g used, WARNING", name, double(value),
               double(VyGameInfo::SCREEN_SIZE_MIN), double(VyGameInfo::SCREEN_SIZE_MAX), double(kept));
    field = kept;
}

// The font scale: -1 ("not given") or a scale in range; anything else leaves the field as it was.
void readFontScale(const char* text, float& field) {
    const float value = readFloat(text, -1.0f);
    if (value == -1.0f || VyGameInfo::isFontScale(value)) {
        field = value;
        return;
    }
    logMessage("Game: game.xml FontScale %g is outside %g to %g, ignored, WARNING", double(value),
               double(VyGameInfo::FONT_SCALE_MIN), double(VyGameInfo::FONT_SCALE_MAX));
}

}  // namespace

void VyGameInfo::setStartValues() {
    collectorsEdition = false;
    screenWidth = 2048.0f;
    screenHeight = 1536.0f;
    wideScreen = true;
    wideScreenWidth = 2560.0f;
    forceWide = false;
    hdResolution = true;
    iPhone = false;
    fontScale = -1.0f;
    runtimeSoundLoading = false;
    portraitMode = false;
    gameName = "TaldorGame";
    safeGameName = "TaldorGame";
    gameVersion.clear();
}

bool VyGameInfo::readXml(const void* data, std::size_t size) {
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        std::fputs("Cannot load game.xml.\r\n", stdout);
        logMessage("Game: game.xml is not XML (%s at byte %lld), its values are the defaults, WARNING",
                   parsed.description(), static_cast<long long>(parsed.offset));
        return false;
    }
    pugi::xml_node root = document.child("Game");
    if (!root) {
        std::fputs("Invalid XML data.\r\n", stdout);
        logMessage("Game: game.xml has no \"Game\" element, its values are the defaults, WARNING");
        return false;
    }

    for (pugi::xml_node element = root.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        const char* name = element.name();
        const char* text = element.text().get();
        if (std::strcmp(name, "CollectorsEdition") == 0)
            collectorsEdition = readBool(text);
        else if (std::strcmp(name, "ScreenWidth") == 0)
            readScreenSize(name, text, screenWidth);
        else if (std::strcmp(name, "ScreenHeight") == 0)
            readScreenSize(name, text, screenHeight);
        else if (std::strcmp(name, "WideScreen") == 0)
            wideScreen = readBool(text);
        else if (std::strcmp(name, "WideScreenWidth") == 0)
            readScreenSize(name, text, wideScreenWidth);
        else if (std::strcmp(name, "ForceWide") == 0)
            forceWide = readBool(text);
        else if (std::strcmp(name, "HDResolution") == 0)
            hdResolution = readBool(text);
        else if (std::strcmp(name, "iPhone") == 0)
            iPhone = readBool(text);
        else if (std::strcmp(name, "FontScale") == 0)
            readFontScale(text, fontScale);
        else if (std::strcmp(name, "RuntimeSoundLoading") == 0)
            runtimeSoundLoading = readBool(text);
        else if (std::strcmp(name, "PortraitMode") == 0)
            portraitMode = readBool(text);
        else if (std::strcmp(name, "GameName") == 0)
            gameName = text;
        else if (std::strcmp(name, "SafeGameName") == 0)
            safeGameName = text;
        else if (std::strcmp(name, "GameVersion") == 0)
            gameVersion = text;
        // "ShowMousePointer", "ForceEngineFonts" and anything else: no effect.
    }
    return true;
}
