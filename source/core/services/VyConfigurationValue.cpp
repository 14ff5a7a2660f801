#include "source/core/services/VyConfigurationValue.h"

#include <cstring>

#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"

void VyConfigurationValue::setText(const char* text) {
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length < static_cast<size_t>(INLINE_CAPACITY)) {
        std::memcpy(inlineText, text, length + 1);
        longText = nullptr;
    } else {
        inlineText[0] = 0;
        longText = getStringTable()->storeString(text);
    }
    floatValue = textToFloat(text);
    intValue = textToInt(text);
}
