// Splits a text into lines: CR, LF and CR LF end a line; lines longer than the line buffer
// keep their first 16,384 characters.
#pragma once

#include <cstdint>

class VyTextLineReader {
public:
    static constexpr int LINE_CAPACITY = 16384;

    VyTextLineReader() = default;
    ~VyTextLineReader();
    VyTextLineReader(const VyTextLineReader&) = delete;
    VyTextLineReader& operator=(const VyTextLineReader&) = delete;

    // Keeps a copy of the text (none for null) and starts from its beginning.
    void setText(const char* text);
    // The next line into the line buffer; false at the end of the text.
    bool readLine();

    const char* line() const { return m_line; }
    char* line() { return m_line; }
    std::int32_t lineCount() const { return m_lineCount; }

private:
    char* m_text = nullptr;
    std::int32_t m_length = 0;
    std::int32_t m_position = 0;
    char m_previous = 0;
    char m_line[LINE_CAPACITY + 1] = {};
    std::int32_t m_lineCount = 0;
};
