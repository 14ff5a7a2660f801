// The log's memory buffer as the tests read it.
#pragma once

#include <string>

// The whole buffer as text.
std::string logText();
// Whether the buffer holds a text.
bool logHas(const std::string& text);
// How many times the buffer holds a text.
int logCount(const std::string& text);
