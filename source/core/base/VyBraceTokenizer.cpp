#include "source/core/base/VyBraceTokenizer.h"

#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTokenReader.h"

VyBraceTokenizer::VyBraceTokenizer(const char* text)
    : m_lineReader(new VyTextLineReader()), m_tokenReader(new VyTokenReader(nullptr, ' ')) {
    m_lineReader->setText(text);
}

VyBraceTokenizer::~VyBraceTokenizer() {
    delete m_tokenReader;
    delete m_lineReader;
}

bool VyBraceTokenizer::next() {
    m_token = nullptr;
    if (m_split) {
        // The rest of a word after a brace (or the brace itself).
        *m_split = m_saved;
        m_token = m_split;
        m_split = nullptr;
    } else {
        if (!m_lineReader || !m_tokenReader)
            return false;
        if (m_nextLine) {
            if (!m_lineReader->readLine())
                return false;
            m_tokenReader->setDelimiter(' ');
            m_tokenReader->setLine(m_lineReader->line());
            m_nextLine = false;
        }
        if (!m_tokenReader->next()) {
            m_nextLine = true;
            return true;
        }
        m_token = m_tokenReader->token();
    }
    splitAtBrace();
    return true;
}

// Ends the current token before its first brace; a brace at the token's start is a token of
// its own. What follows waits for the next call.
void VyBraceTokenizer::splitAtBrace() {
    char* p = m_token;
    while (*p && *p != '{' && *p != '}')
        p++;
    if (!*p)
        return;
    if (p == m_token)
        p++;
    if (!*p)
        return;
    m_saved = *p;
    *p = 0;
    m_split = p;
}
