// Text-entry fields take what the player types and what scripts set: any run of characters,
// editing keys, presses and set texts, in any of the six text encodings, must leave the field
// whole: a terminated text of at most 254 bytes that its own rule allows, a character count
// that matches it and a caret inside it. The e-mail check reads the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "platform/window/KInput.h"
#include "platform/window/KInputEvent.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/core/base/VyEmailAddress.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyServices.h"

namespace {

// Ten pixels a glyph, every code supported, in the encoding the input chooses.
class FixedFace : public KTrueText {
public:
    int encoding = K_TEXT_ENCODING_UTF8;
    int getDefaultEncoding() override { return encoding; }
    bool isCharSupported(int) override { return true; }
    int getHeight() override { return 20; }
    float getStringWidthN(const void*, int count, float, float) override { return 10.0f * float(count); }
    int getClickedCharF(const void* text, float, float, float offsetX, float, float pointX, bool, int) override {
        const int index = int((pointX - offsetX) / 10.0f);
        return index < 0 || index > textCharCount(text, encoding) ? -1 : index;
    }
};

struct Setup {
    VyServices services;
    VyFont font;
    FixedFace* face = new FixedFace();
    Setup() {
        font.textFace = face;
        EArray<VyFont*>& table = services.fonts.table();
        while (table.count() < 2)
            table.append(nullptr);
        table[1] = &font;
    }
};

std::int32_t readInt(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return std::int32_t(v);
}

bool isLetterOrDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void check(const VyEditText& field, int encoding, int kind) {
    const int unit = textUnitSize(encoding);
    const int bytes = textUnitLength(field.text, encoding) * unit;
    if (bytes > K_TEXT_EDIT_BUFFER_SIZE)
        std::abort();
    for (int i = 0; i < unit; i++)
        if (field.text[bytes + i] != 0)
            std::abort();
    const int count = textCharCount(field.text, encoding);
    if (field.characterCount != count || field.caret < 0 || field.caret > count)
        std::abort();
    if (field.textWidth != 10.0f * float(count))
        std::abort();
    // What typing put in keeps the field's rule (a set text is the script's own).
    if (kind == 0 || kind == 1) {
        int position = 0;
        for (int n = 0; n < count; n++) {
            const int code = textDecodeChar(encoding, field.text, &position, true);
            if (kind == 0 && !isLetterOrDigit(code))
                std::abort();
            if (kind == 1 &&
                !(isLetterOrDigit(code) || (code > 0 && code < 128 && std::strchr(".@!#$%&'*+/=?^_`{|}~-", code))))
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 2)
        return 0;
    // Byte 0: the encoding and the field's kind (letters and digits, e-mail, anything).
    const int encoding = data[0] % 6;
    const int kind = (data[0] / 6) % 3;
    setup.face->encoding = encoding;
    VyEditText plain;
    VyEditEmail email;
    VyEditText& field = kind == 1 ? email : plain;
    field.lettersAndDigitsOnly = kind != 2;
    field.maximumCharacters = data[1];
    field.fontId = 1;
    bool setByScript = false;

    // Records of five bytes: an operation and a number; a set text takes as many bytes as its
    // number's low byte says.
    std::size_t at = 2;
    while (at + 5 <= size) {
        const int operation = data[at] % 4;
        const std::int32_t number = readInt(data + at + 1);
        at += 5;
        KInputEvent event{};
        switch (operation) {
        case 0:
            event.kind = K_EVENT_CHARACTER;
            event.character = number;
            field.handleInput(&event);
            break;
        case 1:
            event.kind = K_EVENT_KEY_PRESSED;
            event.keyCode = number % 128;
            field.handleInput(&event);
            break;
        case 2:
            event.kind = (number & 1) ? K_EVENT_TOUCH : K_EVENT_BUTTON_PRESSED;
            event.button = K_BUTTON_LEFT;
            event.touchPhase = K_TOUCH_BEGIN;
            event.x = event.touchX = (number >> 8) % 4096 - 1024;
            event.y = event.touchY = 0;
            field.handleInput(&event);
            break;
        default: {
            const std::size_t length = std::min<std::size_t>(std::size_t(number & 0x1FF), size - at);
            std::string text(reinterpret_cast<const char*>(data + at), length);
            at += length;
            field.setText(text.c_str());
            setByScript = true;
            break;
        }
        }
        check(field, encoding, setByScript ? -1 : kind);
    }
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const bool valid = isEmailAddressValid(bytes, size - 2);
    // An accepted address has exactly one "@", with something on both sides.
    if (valid) {
        const void* first = std::memchr(bytes, '@', size - 2);
        if (!first || first == bytes ||
            std::memchr(static_cast<const char*>(first) + 1, '@',
                        size - 2 - std::size_t(static_cast<const char*>(first) - bytes) - 1))
            std::abort();
    }
    return 0;
}
