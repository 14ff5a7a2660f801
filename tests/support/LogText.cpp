/*
 * Copies the log buffer by its reported length and searches the copy.
 */
#include "tests/support/LogText.h"

#include "platform/system/KSystem.h"

std::string logText() {
    int used = 0;
    const char* buffer = getLogBuffer(&used);
    return std::string(buffer, static_cast<size_t>(used));
}

bool logHas(const std::string& text) {
    return logText().find(text) != std::string::npos;
}

int logCount(const std::string& text) {
    const std::string log = logText();
    int count = 0;
    // Matches do not overlap: "aa" in "aaaa" counts 2. Empty text counts 0, as its search would
    // never advance.
    for (size_t at = log.find(text); !text.empty() && at != std::string::npos; at = log.find(text, at + text.size()))
        count++;
    return count;
}
