#include "source/core/services/VyGameOptions.h"

#include "platform/system/KSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

struct OptionKey {
    const char* key;
    VyGameOption option;
    bool isVolume;  // read as a number rather than an integer
};

// In the order the options file is written.
const OptionKey optionKeys[] = {
    {"fullscreen", OPTION_FULLSCREEN, false},
    {"hardware_cursor", OPTION_HARDWARE_CURSOR, false},
    {"music", OPTION_MUSIC, true},
    {"cutscene_music", OPTION_CUTSCENE_MUSIC, true},
    {"sfx", OPTION_SFX, true},
    {"voice", OPTION_VOICE, true},
    {"fixed_aspect_ratio", OPTION_FIXED_ASPECT_RATIO, false},
    {"hd_graphics", OPTION_HD_GRAPHICS, false},
};

// A volume as the file keeps it. One without end or not a number (a script's arithmetic can
// leave either) would be written as a word the reader takes for 0: it is written as the volume
// the reader would hold it to instead (the loudest for +infinity, silence otherwise).
double writtenVolume(const EValue& value) {
    if (value.type != vtNumber)
        return 0.0;
    const float number = value.payload.number;
    if (std::isnan(number))
        return 0.0;
    if (std::isinf(number))
        return number > 0.0f ? 1.0 : 0.0;
    return static_cast<double>(number);
}

}  // namespace

void setDefaultOptions(EValue* options) {
    for (int i = 0; i < OPTION_COUNT; i++)
        options[i].clear();
    options[OPTION_FULLSCREEN].setNumber(1.0f);
    options[OPTION_HARDWARE_CURSOR].setNumber(0.0f);
    options[OPTION_MUSIC].setNumber(0.75f);
    options[OPTION_CUTSCENE_MUSIC].setNumber(0.75f);
    options[OPTION_SFX].setNumber(0.75f);
    options[OPTION_VOICE].setNumber(0.75f);
    // Kept proportions from the first frame: the window shows a game of another shape than the
    // screen between bars, not stretched, unless the player turns it off (the options file
    // keeps that). Nothing the game's scripts can choose comes before the splash's first logo.
    options[OPTION_FIXED_ASPECT_RATIO].setNumber(1.0f);
    options[OPTION_HD_GRAPHICS].setNumber(1.0f);
    options[OPTION_MUSIC_FADE_OFF].setNumber(0.0f);
}

int optionToInt(const EValue& value) {
    if (value.type != vtNumber)
        return 0;
    return roundToInt(value.payload.number);
}

void readOptionsText(const char* text, EValue* options) {
    VyTextLineReader reader;
    reader.setText(text);
    while (reader.readLine()) {
        char* line = reader.line();
        char* equals = std::strchr(line, '=');
        if (!equals)
            continue;
        *equals = 0;
        const char* value = equals + 1;
        for (const OptionKey& entry : optionKeys) {
            if (std::strcmp(line, entry.key) != 0)
                continue;
            // A volume lies in 0..1 and a switch is 0 or 1: anything else is held there, said once.
            if (entry.isVolume) {
                const float read = textToFloat(value);
                const float number = !(read >= 0.0f) ? 0.0f : (read > 1.0f ? 1.0f : read);
                if (number != read)
                    logMessage("Option out of range: %s %g taken as %g", entry.key, static_cast<double>(read),
                               static_cast<double>(number));
                options[entry.option].setNumber(number);
            } else {
                const int read = textToInt(value);
                const int number = read < 0 ? 0 : (read > 1 ? 1 : read);
                if (number != read)
                    logMessage("Option out of range: %s %d taken as %d", entry.key, read, number);
                options[entry.option].setNumber(static_cast<float>(number));
            }
            break;
        }
    }
}

std::string formatOptionsText(const EValue* options) {
    std::string text;
    char line[64];
    for (const OptionKey& entry : optionKeys) {
        const EValue& value = options[entry.option];
        if (entry.isVolume)
            std::snprintf(line, sizeof(line), "%s=%.3f\n", entry.key, writtenVolume(value));
        else
            std::snprintf(line, sizeof(line), "%s=%d\n", entry.key, optionToInt(value));
        text += line;
    }
    return text;
}

bool makeOptionsPath(const char* statePath, bool collectorsEdition, char* buffer, int size) {
    const int limit = size < 260 ? size : 260;
    int length = std::snprintf(buffer, static_cast<size_t>(size),
                               collectorsEdition ? "%s/CE/options.cfg" : "%s/options.cfg", statePath ? statePath : "");
    return length >= 0 && length < limit;
}
