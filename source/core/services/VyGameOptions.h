// The player's options: nine script values held by the game object and shared with the scripts
// through game-wide variables, and the options file in the state folder that keeps eight of them.
#pragma once

#include <string>

#include "source/core/base/EValue.h"

enum VyGameOption {
    OPTION_FULLSCREEN = 0,
    OPTION_HARDWARE_CURSOR,
    OPTION_MUSIC,
    OPTION_CUTSCENE_MUSIC,
    OPTION_SFX,
    OPTION_VOICE,
    OPTION_FIXED_ASPECT_RATIO,
    OPTION_HD_GRAPHICS,
    OPTION_MUSIC_FADE_OFF,  // not kept in the options file
    OPTION_COUNT
};

// Clears the nine values, then gives each its default number (full screen 1, hardware cursor 0,
// the four volumes 0.75, fixed aspect ratio 1, HD graphics 1, music fade-off 0).
void setDefaultOptions(EValue* options);

// An option read as an integer: a number rounded half away from zero; an unset value is 0.
int optionToInt(const EValue& value);

// Applies the key=value lines of an options file to the values. The on/off keys are read as
// integers and clamped to 0..1, the volumes as numbers clamped to 0..1; lines without '=' and
// unknown keys (compared exactly) are ignored.
void readOptionsText(const char* text, EValue* options);

// The text of the options file: the eight keys in their fixed order.
std::string formatOptionsText(const EValue* options);

// The options file's path in the state folder ("CE" sub-folder for a collector's edition).
// False when it would not fit in 259 characters.
bool makeOptionsPath(const char* statePath, bool collectorsEdition, char* buffer, int size);
