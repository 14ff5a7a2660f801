// Letter-case folding of archive entry names (ASCII only, like the comparisons of names).
#pragma once

#include <string>

#include "compat/base/Ascii.h"

inline std::string foldNameCase(const char* name) {
    return compat::asciiLowered(name);
}
