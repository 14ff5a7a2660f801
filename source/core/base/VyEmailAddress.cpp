#include "source/core/base/VyEmailAddress.h"

#include <cstring>

namespace {

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters besides letters and digits that an unquoted local part may hold.
bool isLocalSpecial(char c) {
    return c && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool isLabel(const char* begin, const char* end) {
    if (begin == end || *begin == '-')
        return false;
    for (const char* c = begin; c < end; c++) {
        if (!isLetterOrDigit(*c) && *c != '-')
            return false;
    }
    return true;
}

}  // namespace

bool isEmailAddressValid(const char* text, size_t length) {
    if (!text)
        return false;
    const char* end = text + length;
    const char* at = nullptr;
    for (const char* c = text; c < end; c++) {
        if (*c == '@') {
            if (at)
                return false;
            at = c;
        }
    }
    if (!at || at == text)
        return false;
    // Local part: no dot first, last or twice in a row.
    if (*text == '.' || at[-1] == '.')
        return false;
    for (const char* c = text; c < at; c++) {
        if (*c == '.') {
            if (c[1] == '.')
                return false;
        } else if (!isLetterOrDigit(*c) && !isLocalSpecial(*c)) {
            return false;
        }
    }
    // Domain: labels of letters, digits and "-", none empty or starting with "-"; at least
    // two of them, the last at least two characters long.
    const char* label = at + 1;
    int labels = 0;
    for (;;) {
        const char* dot = label;
        while (dot < end && *dot != '.')
            dot++;
        if (!isLabel(label, dot))
            return false;
        labels++;
        if (dot == end)
            return labels >= 2 && end - label >= 2;
        label = dot + 1;
    }
}
