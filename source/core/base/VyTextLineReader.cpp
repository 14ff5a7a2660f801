/*
 * Hands out a private copy of a text line by line. setText copies and rewinds; each readLine moves
 * on and overwrites the one line buffer, so a line must be used before the next call.
 */
#include "source/core/base/VyTextLineReader.h"

#include <cstring>

VyTextLineReader::~VyTextLineReader() {
    delete[] m_text;
}

void VyTextLineReader::setText(const char* text) {
    delete[] m_text;
    m_text = nullptr;
    m_length = 0;
    if (text) {
        size_t length = std::strlen(text);
        if (length > static_cast<size_t>(INT32_MAX) - 1)
            length = static_cast<size_t>(INT32_MAX) - 1;
        m_text = new char[length + 1];
        std::memcpy(m_text, text, length);
        m_text[length] = 0;
        m_length = static_cast<std::int32_t>(length);
    }
    m_position = 0;
    m_previous = 0;
    m_lineCount = 0;
    m_line[0] = 0;
}

bool VyTextLineReader::readLine() {
    m_line[0] = 0;
    if (!m_text || m_position >= m_length)
        return false;
    int used = 0;
    bool started = false;  // a character of this line was seen (kept or dropped)
    while (m_position < m_length) {
        char c = m_text[m_position++];
        char previous = m_previous;
        m_previous = c;
        // The CR already ended this line. m_previous outlives the call, so a pair split over two
        // calls is still recognised.
        if (c == '\n' && previous == '\r')
            continue;
        if (c == '\r' || c == '\n') {
            m_line[used] = 0;
            m_lineCount++;
            return true;
        }
        started = true;
        if (used < LINE_CAPACITY)
            m_line[used++] = c;
    }
    m_line[used] = 0;
    // Only the LF of a final CR LF was left: "a\r\n" gives one line, not two.
    if (!started)
        return false;
    m_lineCount++;
    return true;
}
