// Tokens of brace-structured texts (scripts, font lists): words separated by blanks, with
// "{" and "}" tokens of their own even when written against a word. Each line ends with a
// token-less step.
#pragma once

class VyTextLineReader;
class VyTokenReader;

class VyBraceTokenizer {
public:
    // Walks a copy of the text.
    explicit VyBraceTokenizer(const char* text);
    ~VyBraceTokenizer();
    VyBraceTokenizer(const VyBraceTokenizer&) = delete;
    VyBraceTokenizer& operator=(const VyBraceTokenizer&) = delete;

    // False at the end of the text. Otherwise the current token is a word, "{" or "}", or
    // none at the end of a line.
    bool next();
    const char* token() const { return m_token; }
    VyTextLineReader* lineReader() const { return m_lineReader; }

private:
    void splitAtBrace();

    VyTextLineReader* m_lineReader;
    VyTokenReader* m_tokenReader;
    char* m_token = nullptr;
    char* m_split = nullptr;
    char m_saved = 0;
    bool m_nextLine = true;
};
