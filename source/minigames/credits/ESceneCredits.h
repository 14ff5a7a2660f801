// The credits roll: the lines of a spreadsheet saved as XML ("credits.xml" beside the scene),
// laid out in one centred column or, for long lists, three to a row, scrolled upwards through a
// pool of at most 50 reusable text elements. The look of the lines comes from the scene's
// elements "e_credits_target" (where the roll starts, and its depth), "e_credits_title" (bold
// lines) and "e_credits_text" (the others); the script hears lines enter and leave the visible
// band, each line being set, and the end of the roll. Nothing of the roll is saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EArray.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

class ESceneElement;
class VyScriptFunction;

// One line of the credits (the spreadsheet's first cell of a row).
struct CreditsEnty {
    // The line's text, kept by the scene until its next read (interned when the line is
    // shown); none for an empty row.
    const char* text = nullptr;
    std::int32_t column = 0;  // -1 left, 0 centre, 1 right
    std::int32_t row = 0;     // the spreadsheet row number
    std::uint8_t bold = 0;
    EInternedString styleId = nullptr;
};

// A cell style of the spreadsheet, kept while the file is read.
struct CreditsStyle {
    EInternedString id = nullptr;
    std::uint8_t bold = 0;
    std::uint8_t centred = 0;
};

class ESceneCredits : public VyScene {
public:
    static constexpr int SLOT_LIMIT = 50;
    // The spreadsheet format's row limit: a row index above it is damage.
    static constexpr int ROW_LIMIT = 65536;

    explicit ESceneCredits(VySceneManager* owner);
    ~ESceneCredits() override;

    void tick() override;
    void setUpAfterLoad() override;
    void onContentInit() override;
    void enter() override;
    // The line elements and the records of the variables go with the content: the roll is made
    // again when it loads.
    void unloadContent() override;

    // Reads the file and makes the slots, when the set-up ran, the file reads and the three
    // elements exist; an empty sheet makes no slots.
    void prepareRoll();
    // Reads "<folder>/credits.xml" into the entries; false when it cannot be read or parsed.
    bool loadCreditsFile();
    // The same from bytes in memory.
    bool readCredits(const void* bytes, std::size_t size);
    // Puts the next entry into the slot.
    void fillSlot(int slot);

    EArray<CreditsEnty> entries{10};
    // The sheet's bytes as parsed, where the entries' texts are kept.
    std::unique_ptr<unsigned char[]> sheetBytes;
    std::size_t sheetSize = 0;
    // The texts the parser did not leave in the sheet's bytes, one after the other.
    std::unique_ptr<char[]> lineTexts;
    // The line elements, "e_credits_01" on (null until made).
    ESceneElement** slots = nullptr;
    ESceneElement* target = nullptr;
    ESceneElement* title = nullptr;
    ESceneElement* text = nullptr;
    VyScriptFunction* onEnd = nullptr;
    VyScriptFunction* onEnter = nullptr;
    VyScriptFunction* onLeave = nullptr;
    VyScriptFunction* onSet = nullptr;
    bool inBand[SLOT_LIMIT] = {};
    EValue* speed = nullptr;
    EValue* paused = nullptr;
    EValue* verticalOffset = nullptr;
    EValue* horizontalOffset = nullptr;
    float topLimit = 0.0f;
    float bottomLimit = 0.0f;
    float endBorder = -10.0f;
    int nextEntry = 0;
    int lastSlot = 0;
    int slotCount = SLOT_LIMIT;
    bool setUp = false;

private:
    // The column pass: long runs of uncentred lines are laid three to a row.
    void layOutColumns(const EArray<CreditsStyle>& styles);
    // Parses the bytes where they are and reads the sheet into the entries.
    bool readInPlace(std::unique_ptr<unsigned char[]> bytes, std::size_t size);
    // The entries of a parsed sheet, laid out.
    void readSheet(const pugi::xml_document& document);
    // A new entry at the end, for the caller to fill.
    CreditsEnty& appendEntry();
    // The rows of the sheet's table into the entries, walked by Rows.
    void readRows(const pugi::xml_node& table, const EArray<CreditsStyle>& styles);
    void callLineFunction(VyScriptFunction* function, ESceneElement* slot);
    int retainedFont = -1;
};

VyScene* makeCreditsScene(VySceneManager* owner);
