/*
 * Walks a borrowed line one token at a time. next() moves the shared position and refills the
 * single token buffer, and the number readers are built on it, so each token must be converted or
 * copied before the following call overwrites it.
 */
#include "source/core/base/VyTokenReader.h"

#include <cstring>

#include "platform/system/KSystem.h"
#include "source/core/base/VyTextNumbers.h"

VyTokenReader::VyTokenReader(const char* line, char delimiter) : m_delimiter(delimiter), m_line(line) {}

VyTokenReader::~VyTokenReader() {
    m_line = nullptr;
}

void VyTokenReader::setLine(const char* line) {
    m_line = line;
    m_position = 0;
    m_token[0] = 0;
}

bool VyTokenReader::next() {
    m_token[0] = 0;
    if (!m_line)
        return false;
    int used = 0;
    // Counts only the characters past the capacity: a word of 1030 leaves used at 1023 and this at
    // 7, and the message adds them.
    std::int64_t length = 0;
    bool started = false;
    for (;;) {
        char c = m_line[m_position];
        // Stops without stepping past the terminator, so further calls keep returning false.
        if (c == 0)
            break;
        m_position++;
        // As signed char, bytes from 0x80 up are negative and fall below 32 too.
        if (static_cast<signed char>(c) < 32 || c == m_delimiter) {
            if (started)
                break;
            continue;
        }
        started = true;
        if (used < TOKEN_CAPACITY)
            m_token[used++] = c;
        else
            length++;
    }
    m_token[used] = 0;
    // A longer word is cut: said once, since two words that differ only past the cut read as one.
    if (length > 0)
        logMessage("Game: a word of %lld characters is cut to its first %d: \"%.40s...\", WARNING",
                   static_cast<long long>(used) + length, TOKEN_CAPACITY, m_token);
    return started;
}

std::int32_t VyTokenReader::nextInt(std::int32_t defaultValue) {
    return next() ? textToInt(m_token) : defaultValue;
}

void VyTokenReader::nextRange(float scale, float* out) {
    if (!out || !next())
        return;
    float a = textToFloat(m_token) * scale;
    float b = a;
    bool separator = false;
    if (next()) {
        if (std::strcmp(m_token, ":") == 0) {
            separator = true;
        } else {
            b = textToFloat(m_token) * scale;
            // After a second number only ":" continues; any other token is consumed and ignored.
            separator = next() && std::strcmp(m_token, ":") == 0;
        }
    }
    // Without a second pair the first is repeated, also when the line ends after ":". The colon
    // must stand between delimiters: "1:2" arrives as one token.
    float c = a;
    float d = b;
    if (separator && next()) {
        c = textToFloat(m_token) * scale;
        d = next() ? textToFloat(m_token) * scale : c;
    }
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

void VyTokenReader::nextColorPair(float* out) {
    if (!out || !next())
        return;
    out[0] = textToFloat(m_token) / 255.0f;
    out[1] = next() ? textToFloat(m_token) / 255.0f : out[0];
}
