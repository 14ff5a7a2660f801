// Text-entry fields: what typing reports to the scene script, the caret's blink and drawing,
// the focus that commands, clicks and the pointer move, and the text a script puts in.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/KTextEncoding.h"
#include "platform/text/KTrueText.h"
#include "platform/window/KInput.h"
#include "platform/window/KInputEvent.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/pictures/VyCustomImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyFontTable.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/LogText.h"
#include "tests/support/RecordingGraphic.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A face of 10-pixel glyphs for every code that notes its clipped draws and calls the caret
// callback after the text, at the cell of the caret.
class TenPixelFace : public KTrueText {
public:
    struct ClippedDraw {
        std::string text;
        float x1, y1, x2, y2, offsetX, offsetY;
        int cursor;
    };
    std::vector<ClippedDraw> draws;
    std::vector<float> colourAlphas;

    int getDefaultEncoding() override { return K_TEXT_ENCODING_UTF8; }
    bool isCharSupported(int) override { return true; }
    int getHeight() override { return 20; }
    float getStringWidthN(const void*, int count, float, float) override { return 10.0f * float(count); }
    int getClickedCharF(const void* text, float, float, float offsetX, float, float pointX, bool, int) override {
        const int index = int((pointX - offsetX) / 10.0f);
        const int count = textCharCount(text, K_TEXT_ENCODING_UTF8);
        return index < 0 || index > count ? -1 : index;
    }
    void setColor(float, float, float, float a) override { colourAlphas.push_back(a); }
    void drawStringClippedF(const void* text, float x1, float y1, float x2, float y2, float offsetX, float offsetY,
                            float, int cursor, KTextCursorCallback callback, void* data, int) override {
        draws.push_back({static_cast<const char*>(text), x1, y1, x2, y2, offsetX, offsetY, cursor});
        if (cursor >= 0 && callback) {
            const float x = x1 + offsetX + 10.0f * float(cursor);
            callback(this, data, 2, x, y1 + offsetY, x + 1.0f, y1 + offsetY + 20.0f);
        }
    }
};

class FillNotingGraphic : public fixtures::RecordingGraphic {
public:
    struct Fill {
        float x1, y1, x2, y2, r, g, b, a;
    };
    std::vector<Fill> fills;
    void fillRect(float x1, float y1, float x2, float y2, float r, float g, float b, float a) override {
        fills.push_back({x1, y1, x2, y2, r, g, b, a});
    }
};

KInputEvent characterEvent(int code) {
    KInputEvent event{};
    event.kind = K_EVENT_CHARACTER;
    event.character = code;
    return event;
}

KInputEvent keyEvent(int code) {
    KInputEvent event{};
    event.kind = K_EVENT_KEY_PRESSED;
    event.keyCode = code;
    return event;
}

// A scene with the name field "KUIEdit_name" (200 x 40 at 300, 200) and the code field
// "KUIEdit_code", font 1 the ten-pixel face, and a script that notes every report.
struct FieldFixture {
    ScriptHarness harness;
    TenPixelFace* face = new TenPixelFace();
    VyFont font;
    ESceneElement* name = nullptr;
    ESceneElement* code = nullptr;
    VyEditText* field = nullptr;

    FieldFixture() {
        font.textFace = face;
        EArray<VyFont*>& table = harness.engine()->fonts.table();
        while (table.count() < 2)
            table.append(nullptr);
        table[1] = &font;
        name = addField("KUIEdit_name");
        code = addField("KUIEdit_code");
        field = name->editField;
        harness.load(
            "fun text_changed %new %old %difference {\n"
            "  add #changes 1\n  set #new %new\n  set #old %old\n  set #difference %difference\n}\n"
            "fun text_validated {\n  add #validations 1\n}\n");
        harness.content()->activeScene = harness.scene();
    }
    ~FieldFixture() { harness.engine()->fonts.table()[1] = nullptr; }

    ESceneElement* addField(const char* fieldName) {
        ESceneElement* element = harness.addElement(fieldName);
        element->transform.absX.setNumber(300.0f);
        element->transform.absY.setNumber(200.0f);
        element->transform.width.setNumber(200.0f);
        element->transform.height.setNumber(40.0f);
        element->setUpAfterLoad();
        harness.scene()->updateOrder.append(element);
        return element;
    }
    void type(const char* text) {
        for (const char* c = text; *c; c++) {
            KInputEvent event = characterEvent(static_cast<unsigned char>(*c));
            field->handleInput(&event);
        }
    }
    void key(int code) {
        KInputEvent event = keyEvent(code);
        field->handleInput(&event);
    }
    // The element's tick reports what waits.
    void tick() { name->tick(); }
    std::string text(const char* variable) { return harness.text(harness.variable(variable)); }
    float number(const char* variable) {
        EValue* value = harness.variable(variable);
        return value && value->type == vtNumber ? value->payload.number : -1000.0f;
    }
};

}  // namespace

TEST(EditField, TypingIsReportedOnTheNextTickWithTheOldTextAndTheDifference) {
    FieldFixture f;
    // The rule of the name: letters and digits only (Return still reports), at most 12.
    f.type("a-B");
    EXPECT_STREQ(f.field->text, "aB");
    EXPECT_EQ(f.number("#changes"), -1000.0f) << "nothing is reported before the tick";
    f.tick();
    EXPECT_EQ(f.text("#KUIEdit_name"), "aB");
    EXPECT_EQ(f.text("#new"), "aB");
    EXPECT_EQ(f.harness.variable("#old")->type, vtNone);
    EXPECT_EQ(f.text("#difference"), "aB");

    struct Step {
        const char* typed;
        int key;
        const char* text;
        const char* difference;  // null: the number -1
    };
    const Step steps[] = {
        {"c", 0, "aBc", "c"},
        {"", KEY_CODE_BACKSPACE, "aB", nullptr},
        {"d", 0, "aBd", "d"},
        // Delete at the end removes nothing and still reports, with the empty difference.
        {"", KEY_CODE_DELETE, "aBd", ""},
    };
    for (const Step& step : steps) {
        f.type(step.typed);
        if (step.key)
            f.key(step.key);
        const std::string old = f.text("#KUIEdit_name");
        f.tick();
        EXPECT_EQ(f.text("#KUIEdit_name"), step.text);
        EXPECT_EQ(f.text("#new"), step.text);
        EXPECT_EQ(f.text("#old"), old);
        if (step.difference)
            EXPECT_EQ(f.text("#difference"), step.difference) << step.text;
        else
            EXPECT_EQ(f.number("#difference"), -1.0f) << step.text;
    }
    EXPECT_EQ(f.number("#changes"), 5.0f);

    // Backspace with the caret at 0 changes and reports nothing.
    f.key(KEY_CODE_LEFT);
    f.key(KEY_CODE_LEFT);
    f.key(KEY_CODE_LEFT);
    f.key(KEY_CODE_LEFT);
    EXPECT_EQ(f.field->caret, 0);
    f.key(KEY_CODE_BACKSPACE);
    f.tick();
    EXPECT_EQ(f.number("#changes"), 5.0f);
    EXPECT_STREQ(f.field->text, "aBd");

    // Return reports once through "text_validated", with no change.
    clearLogBuffer();
    KInputEvent enter = characterEvent(13);
    f.field->handleInput(&enter);
    f.tick();
    f.tick();
    EXPECT_EQ(f.number("#validations"), 1.0f);
    EXPECT_EQ(f.number("#changes"), 5.0f);
    EXPECT_TRUE(logHas("RETURN KEY"));

    // The thirteenth character is refused and the caret stays.
    f.key(KEY_CODE_RIGHT);
    f.key(KEY_CODE_RIGHT);
    f.key(KEY_CODE_RIGHT);
    f.type("efghijklmnopq");
    EXPECT_STREQ(f.field->text, "aBdefghijklm");
    EXPECT_EQ(f.field->caret, 12);
}

TEST(EditField, HostileCharactersAndKeysLeaveTheFieldWhole) {
    FieldFixture f;
    f.field->lettersAndDigitsOnly = false;
    f.field->maximumCharacters = 255;
    // Control characters, DEL and the private-use area are refused; wide characters fill the
    // 254 bytes and the rest is refused with the caret kept at the end.
    for (int c : {0, 7, 27, 127, 0xE000, 0xF8FF}) {
        KInputEvent refused = characterEvent(c);
        f.field->handleInput(&refused);
    }
    EXPECT_STREQ(f.field->text, "");
    for (int i = 0; i < 200; i++) {
        KInputEvent wide = characterEvent(0x20AC);  // three bytes in UTF-8
        f.field->handleInput(&wide);
    }
    EXPECT_EQ(std::strlen(f.field->text), 252u);
    EXPECT_EQ(f.field->characterCount, 84);
    EXPECT_EQ(f.field->caret, 84);
    // Keys past either end do nothing.
    for (int i = 0; i < 100; i++)
        f.key(KEY_CODE_RIGHT);
    EXPECT_EQ(f.field->caret, 84);
    for (int i = 0; i < 200; i++)
        f.key(KEY_CODE_BACKSPACE);
    EXPECT_EQ(f.field->caret, 0);
    EXPECT_STREQ(f.field->text, "");
    f.key(KEY_CODE_DELETE);
    EXPECT_STREQ(f.field->text, "");

    // A disabled field takes the event and ignores it.
    f.field->enabled = false;
    f.type("abc");
    EXPECT_STREQ(f.field->text, "");
}

// The character rules: letters and digits (and Return) in a name field, every code when the
// switch is off, and the address characters (no Return) in an e-mail field.
TEST(EditField, CharacterRulesOfTheFieldKinds) {
    VyEditText name;
    name.lettersAndDigitsOnly = true;
    VyEditText free;
    VyEditEmail email;
    email.lettersAndDigitsOnly = true;  // its own rule decides
    struct Case {
        int code;
        int name, free, email;
    };
    const Case cases[] = {
        {'a', 'a', 'a', 'a'}, {'Z', 'Z', 'Z', 'Z'}, {'7', '7', '7', '7'}, {13, 13, 13, 0},
        {10, 0, 10, 0},       {'-', 0, '-', '-'},   {'.', 0, '.', '.'},   {'@', 0, '@', '@'},
        {'!', 0, '!', '!'},   {'~', 0, '~', '~'},   {' ', 0, ' ', 0},     {'(', 0, '(', 0},
        {0xE9, 0, 0xE9, 0},   {255, 0, 255, 0},     {0x140, 0, 0x140, 0}, {0x20AC, 0, 0x20AC, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name.filterCharacter(c.code), c.name) << c.code;
        EXPECT_EQ(free.filterCharacter(c.code), c.free) << c.code;
        EXPECT_EQ(email.filterCharacter(c.code), c.email) << c.code;
    }
}

TEST(EditField, SetTextCutsALongTextAtACharacterBoundary) {
    FieldFixture f;
    struct Case {
        std::string text;
        size_t kept;
    };
    const std::string plain(300, 'x');
    std::string threeByte;
    for (int i = 0; i < 100; i++)
        threeByte += "\xE2\x82\xAC";  // 300 bytes, characters end at multiples of 3
    const Case cases[] = {
        {"hello", 5}, {std::string(254, 'a'), 254}, {plain, 254}, {threeByte, 252}, {"a" + threeByte, 253},
    };
    for (const Case& c : cases) {
        f.field->setText(c.text.c_str());
        EXPECT_EQ(std::strlen(f.field->text), c.kept) << c.text.size();
        EXPECT_EQ(std::string(f.field->text), c.text.substr(0, c.kept));
        EXPECT_EQ(f.field->caret, f.field->characterCount);
        EXPECT_EQ(f.field->characterCount, textCharCount(f.field->text, K_TEXT_ENCODING_UTF8));
        EXPECT_FALSE(f.field->changed);
    }
    // Typing after a full buffer is refused without harm.
    f.field->setText(std::string(254, 'a').c_str());
    f.field->maximumCharacters = 255;
    f.type("b");
    EXPECT_EQ(std::strlen(f.field->text), 254u);
}

TEST(EditField, TheCaretBlinksInTheFieldColourAfterTheTextWhileFocused) {
    FieldFixture f;
    auto* graphic = new FillNotingGraphic();
    VyCustomImage caretPicture;
    caretPicture.graphic = graphic;
    f.harness.content()->caretPicture = &caretPicture;
    f.name->textColorRValue.setNumber(0.5f);
    f.field->setText("abc");
    f.field->focused = true;
    f.tick();
    ASSERT_EQ(f.field->boxLeft, 200.0f);

    // Counter 0 .. 49 shows the caret, 50 .. 100 hides it; the counter wraps after 100.
    struct Row {
        int counter;
        float alpha;
    };
    for (const Row& row : {Row{0, 1.0f}, Row{49, 1.0f}, Row{50, 0.0f}, Row{100, 0.0f}}) {
        f.field->blinkCounter = row.counter;
        graphic->fills.clear();
        f.field->draw(0.75f);
        ASSERT_EQ(graphic->fills.size(), 1u) << row.counter;
        EXPECT_EQ(graphic->fills[0].a, row.alpha) << row.counter;
        EXPECT_EQ(graphic->fills[0].r, 0.5f);
        // The cell after "abc" (the element's "text_offset_x" of 0 is the margin), two pixels
        // wider.
        EXPECT_EQ(graphic->fills[0].x1, 200.0f + 30.0f);
        EXPECT_EQ(graphic->fills[0].x2, 200.0f + 30.0f + 1.0f + 2.0f);
    }
    // A period of 101 ticks: 100 is still counted, the tick after it wraps.
    f.field->blinkCounter = 99;
    f.tick();
    EXPECT_EQ(f.field->blinkCounter, 100);
    f.tick();
    EXPECT_EQ(f.field->blinkCounter, 0);

    // The text is clipped to the box, centred vertically, drawn in the element's alpha and
    // then the face's colour goes back to white.
    const TenPixelFace::ClippedDraw& draw = f.face->draws.back();
    EXPECT_EQ(draw.text, "abc");
    EXPECT_EQ(draw.y1, 180.0f);
    EXPECT_EQ(draw.x2, 400.0f);
    EXPECT_EQ(draw.offsetY, 20.0f - 10.0f);
    EXPECT_EQ(draw.cursor, 3);
    ASSERT_GE(f.face->colourAlphas.size(), 2u);
    EXPECT_EQ(f.face->colourAlphas[f.face->colourAlphas.size() - 2], 0.75f);
    EXPECT_EQ(f.face->colourAlphas.back(), 1.0f);

    // Without the focus no caret is drawn; a disabled field draws nothing.
    f.field->focused = false;
    f.field->blinkCounter = 0;
    graphic->fills.clear();
    f.field->draw(1.0f);
    EXPECT_EQ(f.face->draws.back().cursor, -1);
    EXPECT_TRUE(graphic->fills.empty());
    const size_t drawn = f.face->draws.size();
    f.field->enabled = false;
    f.field->draw(1.0f);
    EXPECT_EQ(f.face->draws.size(), drawn);
    f.harness.content()->caretPicture = nullptr;
}

TEST(EditField, CommandsMoveTheFocusAndSetTheText) {
    FieldFixture f;
    VyContent* content = f.harness.content();
    VyEditText* codeField = f.code->editField;
    f.harness.load("init {\n  show $KUIEdit_code\n}\n", "show");
    EXPECT_TRUE(codeField->focused);
    EXPECT_EQ(content->interaction.focusedEditField, codeField);
    EXPECT_EQ(f.harness.scene()->findFocusedEditElement(), f.code);

    f.harness.load("init {\n  set_input_text $KUIEdit_name Ann 7\n}\n", "set");
    EXPECT_TRUE(f.field->focused);
    EXPECT_STREQ(f.field->text, "Ann7");
    EXPECT_EQ(f.field->caret, 4);
    EXPECT_EQ(f.text("#KUIEdit_name"), "Ann7");
    EXPECT_EQ(content->interaction.focusedEditField, f.field);
    // Set from the script: no "text_changed".
    f.tick();
    EXPECT_EQ(f.number("#changes"), -1000.0f);

    f.harness.load("init {\n  clear_focus $KUIEdit_name\n  clear_focus $KUIEdit_code\n}\n", "clear");
    EXPECT_FALSE(f.field->focused);
    EXPECT_FALSE(codeField->focused);
    EXPECT_EQ(content->interaction.focusedEditField, nullptr);

    f.harness.load("init {\n  show $KUIEdit_code\n  hide $KUIEdit_code\n}\n", "hide");
    EXPECT_FALSE(codeField->focused);
    EXPECT_FALSE(codeField->enabled);
    EXPECT_FALSE(f.code->visible);
    EXPECT_EQ(content->interaction.focusedEditField, nullptr);
    EXPECT_TRUE(f.harness.messages().empty()) << f.harness.messageText();
}

TEST(EditField, AClickTakesTheFocusAndTheFieldGetsItBackUnderThePointer) {
    FieldFixture f;
    VyContent* content = f.harness.content();
    f.field->takeFocus();
    f.field->blinkCounter = 70;
    // The input step's click takes the focus from the focused field of the active scene.
    content->engine = f.harness.engine();
    content->pointerReader = [](float* x, float* y) { *x = *y = 5.0f; };
    f.harness.engine()->input.buttonPressed[0] = 1;
    content->stepInput();
    EXPECT_FALSE(f.field->focused);
    EXPECT_EQ(content->interaction.focusedEditField, f.field);
    // Hovered again, the content's focused field shows its focus with the caret at once.
    content->interaction.hoveredElement = f.name;
    f.name->refresh();
    EXPECT_TRUE(f.field->focused);
    EXPECT_EQ(f.field->blinkCounter, 1);
    EXPECT_GT(f.name->hoverLevel, 0.0f);
    // Another field under the pointer does not take it.
    f.field->focused = false;
    content->interaction.hoveredElement = f.code;
    f.code->refresh();
    EXPECT_FALSE(f.code->editField->focused);
    content->interaction.hoveredElement = nullptr;
    content->pointerReader = nullptr;
}

// Without a "text_offset_x" the margin is 10: a click lands on the character under the
// pointer counted from there, a touch begin too, and the text is drawn from there.
TEST(EditField, AClickPutsTheCaretOnTheCharacterUnderItPastTheDefaultMargin) {
    FieldFixture f;
    f.name->textOffsetXValue.clear();
    f.field->setText("abcdef");
    f.tick();
    ASSERT_EQ(f.field->boxLeft, 200.0f);
    struct Click {
        bool touch;
        int x;
        int caret;  // -1: the caret stays where it was (at the end)
    };
    const Click clicks[] = {
        {false, 200 + 10 + 25, 2},  // the third character, past the margin of 10
        {true, 200 + 10 + 45, 4},
        {false, 200 + 10 + 5, 0},
        {false, 200 - 15, -1},  // left of the box: no character, the caret stays
    };
    for (const Click& c : clicks) {
        f.field->caret = 6;
        KInputEvent event{};
        if (c.touch) {
            event.kind = K_EVENT_TOUCH;
            event.touchPhase = K_TOUCH_BEGIN;
            event.touchX = c.x;
            event.touchY = 200;
        } else {
            event.kind = K_EVENT_BUTTON_PRESSED;
            event.button = K_BUTTON_LEFT;
            event.x = c.x;
            event.y = 200;
        }
        EXPECT_TRUE(f.field->handleInput(&event));
        EXPECT_EQ(f.field->caret, c.caret < 0 ? 6 : c.caret) << c.x;
    }
    f.field->draw(1.0f);
    EXPECT_EQ(f.face->draws.back().offsetX, 10.0f);
    // Centred: the margin grows by half the room the text leaves in the box.
    f.name->textCentredBlock = 1;
    f.tick();
    f.field->draw(1.0f);
    EXPECT_EQ(f.face->draws.back().offsetX, 10.0f + (200.0f - 60.0f) / 2.0f);
}
