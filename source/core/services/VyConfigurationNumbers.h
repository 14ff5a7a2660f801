// Reading a number of a configuration with a fallback for a missing configuration or line.
#pragma once

#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"

// The line's float form, or fallback when there is no configuration or no such line.
inline float configured(const VyConfiguration* configuration, const char* key, float fallback) {
    VyConfigurationValue* value = configuration ? configuration->findValue(key) : nullptr;
    return value ? value->floatValue : fallback;
}

// The line's integer form, or fallback when there is no configuration or no such line.
inline int configuredInt(const VyConfiguration* configuration, const char* key, int fallback) {
    VyConfigurationValue* value = configuration ? configuration->findValue(key) : nullptr;
    return value ? value->intValue : fallback;
}

// The float form of a line of the game configuration ("data/game.cfg"), or fallback.
inline float configNumber(const char* key, float fallback) {
    return configured(getGameConfiguration(), key, fallback);
}
