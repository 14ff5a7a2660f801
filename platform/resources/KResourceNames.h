// Letter-case folding of archive entry names (ASCII only, like the comparisons of names).
#pragma once

#include <string>

inline std::string foldNameCase(const char* name) {
    std::string out(name ? name : "");
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}
