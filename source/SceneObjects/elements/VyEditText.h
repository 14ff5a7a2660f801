// The one-line text-entry field of a "KUIEdit_" element: its text, caret and character rule,
// and the input it takes while it has the keyboard focus (characters, the editing keys and a
// click that places the caret).
#pragma once

#include <cstdint>

#include "platform/text/KTextEncoding.h"

class ESceneElement;
class KTextFace;
class VyScriptContext;
struct KInputEvent;

class VyEditText {
public:
    VyEditText() = default;
    virtual ~VyEditText() = default;
    VyEditText(const VyEditText&) = delete;
    VyEditText& operator=(const VyEditText&) = delete;

    // The code as the field accepts it, or 0 when it refuses it. With letters-and-digits only:
    // Return (13), digits and ASCII letters; otherwise every code.
    virtual int filterCharacter(int code);
    // One input event while the field has the focus: a character, an editing key, or a press
    // that places the caret. The event is always taken (true); nothing changes when the field
    // is disabled or its font is missing.
    virtual bool handleInput(KInputEvent* event);

    // The box, font, colour, spacing and centring from the owner element.
    void updateFromElement();
    // Replaces the text (cut to what the buffer holds) and puts the caret at its end; reported
    // as no change.
    void setText(const char* newText);
    // Once per element tick: the box from the element, the caret's blink, then a waiting
    // change reported to the scene script ("#" + the element's name, "text_changed") and a
    // waiting Return ("text_validated").
    void tick();
    // The text in the box with the blinking caret while focused; nothing when disabled or
    // without its font.
    void draw(float alpha);
    // Takes the keyboard focus (and becomes the content's focused field) with its caret
    // shown; gives it up (the content forgets it when it was its focused field).
    void takeFocus();
    void loseFocus();

    ESceneElement* element = nullptr;
    bool enabled = true;
    bool focused = false;
    float textWidth = 0.0f;
    int caret = 0;
    int blinkCounter = 1;
    bool lettersAndDigitsOnly = false;
    // In the font's default encoding; at most 254 bytes of text. The room past them keeps a
    // whole terminator for the wider encodings too.
    char text[K_TEXT_EDIT_BUFFER_SIZE + 4] = {};
    int characterCount = 0;
    int maximumCharacters = 255;
    // A change and a Return wait to be reported to the element's scene script.
    bool changed = false;
    bool returnPressed = false;
    float boxLeft = 0.0f, boxRight = 0.0f, boxTop = 0.0f, boxBottom = 0.0f;
    int fontId = 0;
    float colorR = 1.0f, colorG = 1.0f, colorB = 1.0f;
    float spacing = 0.0f;
    bool centred = false;

    // The caret shows for the first half of each blink (counter 0 .. 49).
    bool caretShown() const { return blinkCounter < 50; }

protected:
    // The scene variable "#" + the element's name takes the text; "text_changed" is called.
    void reportChange(VyScriptContext* context);
    // The font of the field's font id, or null.
    KTextFace* face() const;
    // The character count and text width of the text as it stands.
    void measure(KTextFace* textFace);
};

// An e-mail address field: its own character rule.
class VyEditEmail : public VyEditText {
public:
    // Below 255 only: ASCII letters and digits, "!#$%&'*+/=?^_`{|}~-", "." and "@" (Return is
    // refused).
    int filterCharacter(int code) override;
    bool handleInput(KInputEvent* event) override;
};
