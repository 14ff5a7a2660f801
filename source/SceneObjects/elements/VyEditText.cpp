/*
 * Keeps one line of editable text, takes input for it and tells the scene script about the result.
 * handleInput changes the text and caret and merely raises the changed and returnPressed flags;
 * the next tick refreshes the box from the element and turns the flags into script calls, so
 * several edits between two ticks become one report. Code that alters the text calls measure
 * afterwards, because the caret limit and the centring in draw rest on its count and width. The
 * focused field is also recorded in the scene's content, which takeFocus and loseFocus keep in
 * step with the field's own flag.
 */
#include "source/SceneObjects/elements/VyEditText.h"

#include <cstring>
#include <string>

#include "platform/system/KSystem.h"
#include "platform/text/KTextEncoding.h"
#include "platform/text/KTextFace.h"
#include "platform/window/KInput.h"
#include "platform/window/KInputEvent.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyTextDrawing.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "platform/graphics/KGraphic.h"
#include "source/core/base/EValueNumbers.h"

namespace {

bool isAsciiLetterOrDigit(int code) {
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

}  // namespace

// handleInput uses the returned code in place of the typed one, and 0 means refused. Under the
// restriction a line feed (10) is refused although Return (13) passes.
int VyEditText::filterCharacter(int code) {
    if (!lettersAndDigitsOnly)
        return code;
    return code == 13 || isAsciiLetterOrDigit(code) ? code : 0;
}

// Return is not among the accepted codes, so typing in this field does not lead to
// "text_validated".
int VyEditEmail::filterCharacter(int code) {
    if (code >= 255)
        return 0;
    const int low = code & 0xFF;
    if (isAsciiLetterOrDigit(low) || low == '.' || low == '@')
        return low;
    // strchr also finds the terminating zero of its string, hence the separate test for 0.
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

// Must follow a change of the text. An encoding outside 0 to 5 counts as no characters, which also
// brings the caret back to 0.
void VyEditText::measure(KTextFace* textFace) {
    const int encoding = textFace->getDefaultEncoding();
    characterCount = encoding >= 0 && encoding <= 5 ? textCharCount(text, encoding) : 0;
    textWidth = textFace->getStringWidthN(text, characterCount, spacing, textScale);
    // Bytes that are no whole character (a text a script set) may take an inserted character
    // into theirs: the caret never passes the end.
    if (caret > characterCount)
        caret = characterCount;
}

void VyEditText::updateFromElement() {
    if (!element)
        return;
    const float w = numberOr(element->transform.width, 0.0f);
    const float h = numberOr(element->transform.height, 0.0f);
    // The element's position is its centre: at x 400 with width 200 the box runs from 300 to 500.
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

// The new text must not point into the field's own buffer, which is cleared before the copy.
// maximumCharacters is not applied here; it limits typing. Without a font the characters are still
// counted, but textWidth keeps its earlier value.
void VyEditText::setText(const char* newText) {
    KTextFace* textFace = face();
    // The buffer keeps at most 254 bytes; a longer text is cut at a character boundary: a
    // whole unit of the encoding, and in UTF-8 before a continuation byte.
    int encoding = textFace ? textFace->getDefaultEncoding() : 1;
    if (encoding < 0 || encoding > 5)
        encoding = 1;
    std::memset(text, 0, sizeof(text));
    if (newText) {
        size_t length = std::strlen(newText);
        // If byte 253 starts a two-byte UTF-8 character, byte 254 is its continuation, so the
        // length drops from 254 to 253 and the split character is left out whole.
        if (length > size_t(K_TEXT_EDIT_BUFFER_SIZE)) {
            length = K_TEXT_EDIT_BUFFER_SIZE;
            if (encoding == 1)
                while (length > 0 && (static_cast<unsigned char>(newText[length]) & 0xC0) == 0x80)
                    length--;
        }
        // Drops a partial unit at the end: with units of 4 bytes, 254 becomes 252.
        length -= length % size_t(textUnitSize(encoding));
        std::memcpy(text, newText, length);
    }
    if (textFace)
        measure(textFace);
    else
        characterCount = textCharCount(text, encoding);
    caret = characterCount;
}

void VyEditText::takeFocus() {
    enabled = true;
    focused = true;
    // Restarts the blink in its visible half, so the caret shows at once.
    blinkCounter = 1;
    VySceneManager* content = element && element->scene ? element->scene->content : nullptr;
    if (content)
        content->interaction.focusedEditField = this;
}

void VyEditText::loseFocus() {
    focused = false;
    VySceneManager* content = element && element->scene ? element->scene->content : nullptr;
    // Another field may have taken the focus already; its entry must stay.
    if (content && content->interaction.focusedEditField == this)
        content->interaction.focusedEditField = nullptr;
}

void VyEditText::tick() {
    if (element) {
        updateFromElement();
        if (focused)
            element->hoverLevel = 1.0f;
    }
    // The counter runs from 0 to 100, and the caret is hidden from 50 on.
    if (++blinkCounter > 100)
        blinkCounter = 0;
    if (!element)
        return;
    VyScriptContext* context = element->scene ? element->scene->scriptContext : nullptr;
    // The flag is cleared before the script runs, so a change raised during the call waits for the
    // next tick instead of being lost. Without a script context the change is dropped.
    if (changed) {
        changed = false;
        if (context)
            reportChange(context);
    }
    // Comes after the change report, so "text_validated" finds the "#" variable already holding
    // the latest text.
    if (returnPressed) {
        returnPressed = false;
        if (context)
            if (VyScriptFunction* validated = context->findOrCreateFunction(internString("text_validated")))
                validated->call(true, nullptr);
    }
}

void VyEditText::reportChange(VyScriptContext* context) {
    EInternedString newText = internString(text);
    std::string variableName = "#";
    variableName += element->name ? element->name : "";
    VyScriptVariable* variable = context->findOrCreateVariable(variableName.c_str());
    EInternedString oldText = nullptr;
    // The old text is what the script variable held, not something the field remembers, so it must
    // be read before the new text is stored. A variable that held no text leaves it null, and the
    // whole new text then counts as added.
    if (variable && variable->value) {
        if (variable->value->type == vtText)
            oldText = variable->value->payload.text;
        variable->value->setText(newText);
    }
    VyScriptFunction* changedFunction = context->findOrCreateFunction(internString("text_changed"));
    if (!changedFunction)
        return;
    // The declared formals get the new text, the old text and the difference: the (negative)
    // shortening in bytes, else the bytes added at the end.
    if (VyScriptCommand* definition = changedFunction->definition) {
        EValue values[3];
        values[0].setText(newText);
        if (oldText)
            values[1].setText(oldText);
        // Just the lengths are compared: "abc" to "ab" gives the number -1, "ab" to "abc" gives
        // the text "c", and equal lengths give an empty text.
        const size_t newLength = std::strlen(newText);
        const size_t oldLength = oldText ? std::strlen(oldText) : 0;
        if (newLength < oldLength)
            values[2].setNumber(float(newLength) - float(oldLength));
        else
            values[2].setText(internString(newText + oldLength));
        // Formals are taken from slot 1 on, and the loop stops before the slot of the function's
        // body. A formal that is no variable is skipped without shifting the others, so the third
        // still gets the difference.
        for (int i = 0; i < 3 && i + 1 < definition->parameterCount() && i + 1 < SCRIPT_FUN_BODY_SLOT; i++) {
            EValue& formal = definition->parameters[i + 1];
            if (formal.type != vtVariable)
                continue;
            if (EValue* slot = context->evaluate(&formal, true))
                EValue::copy(slot, &values[i]);
        }
    }
    changedFunction->call(false, nullptr);
}

namespace {

// Fills the caret cell after the text, in the field's colour, visible for the first half of
// each blink.
void drawCaret(KTextFace* /*face*/, void* data, int phase, float x1, float y1, float x2, float y2) {
    // The pointer is the field that draw passed along with this callback.
    auto* field = static_cast<VyEditText*>(data);
    if (phase != 2 || !field || !field->element || !field->element->scene || !field->element->scene->content)
        return;
    VyRenderable* picture = field->element->scene->content->caretPicture;
    KGraphic* graphic = picture ? picture->currentGraphic() : nullptr;
    if (!graphic)
        return;
    graphic->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    graphic->fillRect(x1, y1, x2 + 2.0f, y2, field->colorR, field->colorG, field->colorB,
                      field->caretShown() ? 1.0f : 0.0f);
}

}  // namespace

void VyEditText::draw(float alpha) {
    KTextFace* textFace = face();
    VyTextDrawing* drawing = getTextDrawing();
    if (!enabled || !textFace || !drawing)
        return;
    float margin = element ? numberOr(element->textOffsetXValue, 10.0f) : 10.0f;
    // A box 300 wide with text 100 wide adds 100 to the margin, so the default of 10 gives 110.
    if (centred)
        margin += (boxRight - boxLeft - textWidth) / 2.0f;
    // A zero scale would divide by zero below. With scale 1, a box 40 high and a font 20 high, the
    // text starts 10 below the top.
    const float scale = textScale != 0.0f ? textScale : 1.0f;
    const float offsetY = (boxBottom - boxTop) / 2.0f - (float(textFace->getHeight()) / scale) / 2.0f;
    textFace->setColor(colorR, colorG, colorB, alpha);
    drawing->drawStringClipped(textFace, text, boxLeft, boxTop, boxRight, boxBottom, margin, offsetY, spacing,
                               focused ? caret : -1, drawCaret, this);
    // Puts the face back to white, so the field's colour does not stay on it for its next user.
    textFace->setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

bool VyEditText::handleInput(KInputEvent* event) {
    KTextFace* textFace = face();
    if (!event || !textFace || !enabled)
        return true;
    const int encoding = textFace->getDefaultEncoding();
    switch (event->kind) {
    case K_EVENT_CHARACTER: {
        int code = event->character;
        // Control codes stop here except line feed and Return, which skip the glyph test below
        // because they need no glyph.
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
            caret++;
            measure(textFace);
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
            // The caret steps back first and the character now at it goes: "abc" with the caret at
            // 2 becomes "ac" with the caret at 1.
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
        // One press places the caret once: later touch phases and the other mouse buttons are
        // ignored.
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
        // A negative index means no character was hit, and the caret stays where it was.
        if (index >= 0)
            caret = index;
        break;
    }
    default: break;
    }
    return true;
}
