#include "source/SceneObjects/elements/VyEditText.h"

#include <cstring>

#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTextFace.h"
#include "platform/window/KInput.h"
#include "platform/window/KInputEvent.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/VyScreenGlobals.h"

namespace {

bool isAsciiLetterOrDigit(int code) {
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

float numberOr(const EValue& value, float absent) {
    return value.type == vtNumber ? value.payload.number : absent;
}

}  // namespace

int VyEditText::filterCharacter(int code) {
    if (!lettersAndDigitsOnly)
        return code;
    return code == 13 || isAsciiLetterOrDigit(code) ? code : 0;
}

int VyEditEmail::filterCharacter(int code) {
    if (code >= 255)
        return 0;
    const int low = code & 0xFF;
    if (isAsciiLetterOrDigit(low) || low == '.' || low == '@')
        return low;
    if (low != 0 && std::strchr("!#$%&'*+/=?^_`{|}~-", low))
        return low;
    return 0;
}

bool VyEditEmail::handleInput(KInputEvent* event) {
    return VyEditText::handleInput(event);
}

KTextFace* VyEditText::face() const {
    VyFontTable* fonts = getFontTable();
    return fonts ? fonts->getTextFace(fontId) : nullptr;
}

void VyEditText::measure(KTextFace* textFace) {
    const int encoding = textFace->getDefaultEncoding();
    characterCount = encoding >= 0 && encoding <= 5 ? textCharCount(text, encoding) : 0;
    textWidth = textFace->getStringWidthN(text, characterCount, spacing, textScale);
}

void VyEditText::updateFromElement() {
    if (!element)
        return;
    const float w = numberOr(element->transform.width, 0.0f);
    const float h = numberOr(element->transform.height, 0.0f);
    boxLeft = numberOr(element->transform.absX, 0.0f) - w / 2.0f;
    boxTop = numberOr(element->transform.absY, 0.0f) - h / 2.0f;
    boxRight = boxLeft + w;
    boxBottom = boxTop + h;
    fontId = element->fontId;
    colorR = numberOr(element->textColorRValue, 1.0f);
    colorG = numberOr(element->textColorGValue, 1.0f);
    colorB = numberOr(element->textColorBValue, 1.0f);
    spacing = element->characterSpacing;
    centred = element->textCentredBlock != 0;
}

void VyEditText::setText(const char* newText) {
    KTextFace* textFace = face();
    // The buffer keeps at most 254 bytes; a longer text is cut at a character boundary.
    const int encoding = textFace ? textFace->getDefaultEncoding() : 1;
    std::memset(text, 0, sizeof(text));
    if (newText) {
        size_t length = std::strlen(newText);
        if (length > sizeof(text) - 1) {
            length = sizeof(text) - 1;
            if (encoding == 1)
                while (length > 0 && (static_cast<unsigned char>(newText[length]) & 0xC0) == 0x80)
                    length--;
        }
        std::memcpy(text, newText, length);
    }
    if (textFace)
        measure(textFace);
    else
        characterCount = textCharCount(text, encoding);
    caret = characterCount;
}

bool VyEditText::handleInput(KInputEvent* event) {
    KTextFace* textFace = face();
    if (!event || !textFace || !enabled)
        return true;
    const int encoding = textFace->getDefaultEncoding();
    switch (event->kind) {
    case K_EVENT_CHARACTER: {
        int code = event->character;
        if (code != 10 && code != 13 && code <= 31)
            break;
        if (code == 127 || (code >= 0xE000 && code < 0xF900) || (code > 31 && !textFace->isCharSupported(code)))
            break;
        code = filterCharacter(code);
        if (code == 0)
            break;
        if (code == 10 || code == 13) {
            logMessage("RETURN KEY");
            returnPressed = true;
        } else if (code > 31 && characterCount < maximumCharacters) {
            // A character the buffer cannot hold any more is refused and the caret stays.
            if (!textInsertChar(encoding, text, caret, code))
                break;
            measure(textFace);
            caret++;
            changed = true;
        }
        break;
    }
    case K_EVENT_KEY_PRESSED:
        switch (event->keyCode) {
        case KEY_CODE_LEFT:
            if (caret > 0)
                caret--;
            break;
        case KEY_CODE_RIGHT:
            if (caret < characterCount)
                caret++;
            break;
        case KEY_CODE_BACKSPACE:
            if (caret > 0) {
                caret--;
                textDeleteChar(caret, encoding, text);
                measure(textFace);
                changed = true;
            }
            break;
        case KEY_CODE_DELETE:
            textDeleteChar(caret, encoding, text);
            measure(textFace);
            changed = true;
            break;
        default: break;
        }
        break;
    case K_EVENT_BUTTON_PRESSED:
    case K_EVENT_TOUCH: {
        const bool touch = event->kind == K_EVENT_TOUCH;
        if (touch ? event->touchPhase != K_TOUCH_BEGIN : event->button != K_BUTTON_LEFT)
            break;
        EVector2 point{float(touch ? event->touchX : event->x), float(touch ? event->touchY : event->y)};
        VyScene* scene = element ? element->scene : nullptr;
        if (scene && scene->camera)
            point = scene->camera->mapPointToScene(point);
        const float x = point.x - boxLeft;
        const float margin = element ? numberOr(element->textOffsetXValue, 10.0f) : 10.0f;
        const int index =
            textFace->getClickedCharF(text, 0.0f, boxRight - boxLeft, margin, spacing, x, false, encoding);
        if (index >= 0)
            caret = index;
        break;
    }
    default: break;
    }
    return true;
}
