// Splits a line into tokens separated by a delimiter (a blank unless set otherwise); control
// characters and bytes 0x80-0xFF separate tokens too and are dropped.
#pragma once

#include <cstdint>

class VyTokenReader {
public:
    static constexpr int TOKEN_CAPACITY = 1023;

    explicit VyTokenReader(const char* line = nullptr, char delimiter = ' ');
    ~VyTokenReader();
    VyTokenReader(const VyTokenReader&) = delete;
    VyTokenReader& operator=(const VyTokenReader&) = delete;

    // Walks a new line (not copied; it must outlive the walk) from its start.
    void setLine(const char* line);
    void setDelimiter(char delimiter) { m_delimiter = delimiter; }

    // The next token into the token buffer; false when the line has none left.
    bool next();
    // textToInt of the next token, or the default when there is none.
    std::int32_t nextInt(std::int32_t defaultValue);
    // One to five tokens "a [b] [: c [d]]", each number times scale, into out[4]:
    // a -> (a a a a); a b -> (a b a b); a : c -> (a a c c); a : c d -> (a a c d);
    // a b : c -> (a b c c); a b : c d -> (a b c d). Nothing written when a is missing.
    void nextRange(float scale, float* out);
    // Two colour components 0-255 scaled to 0-1; the second defaults to the first. Nothing
    // written when no token is left.
    void nextColorPair(float* out);

    const char* token() const { return m_token; }
    char* token() { return m_token; }

private:
    char m_delimiter;
    const char* m_line = nullptr;
    std::int32_t m_position = 0;
    char m_token[TOKEN_CAPACITY + 1] = {};
};
