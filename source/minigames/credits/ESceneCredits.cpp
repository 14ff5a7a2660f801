#include "source/minigames/credits/ESceneCredits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include <pugixml.hpp>

#include "platform/system/KSystem.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/EValueNumbers.h"

namespace {

bool isFiniteNumber(const EValue* value) {
    return value && value->type == vtNumber && std::isfinite(value->payload.number);
}

// A number of a scene variable, or the fallback.
float variableNumber(VyScene* scene, const char* name, float fallback) {
    if (!scene->scriptContext)
        return fallback;
    VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable(name);
    return variable && isFiniteNumber(variable->value) ? variable->value->payload.number : fallback;
}

EValue* creditsVariable(VyScene* scene, const char* name) {
    if (!scene->scriptContext)
        return nullptr;
    VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable(name);
    return variable ? variable->value : nullptr;
}

// A float truncated into an int, whatever its size.
int truncatedFinite(float value) {
    if (!std::isfinite(value))
        return 0;
    return truncateToInt(value, -2000000000, 2000000000);
}

// Every empty line text of the entries is this one, so the column pass tells empty lines by
// their pointer and does not go back into the sheet's bytes to look.
constexpr char EMPTY_LINE[] = "";

bool isEmptyLine(const char* text) {
    return !text || text == EMPTY_LINE;
}

// Whether two texts are equal, compared in line: names here are short and mostly differ early.
bool sameText(const char* a, const char* b) {
    for (; *a == *b; a++, b++) {
        if (!*a)
            return true;
    }
    return false;
}

// The sheet is parsed in its own bytes. A text that comes first in its element is kept as the
// element's value rather than as a node of its own: one node fewer per cell to make and to walk.
constexpr unsigned SHEET_PARSE_FLAGS = pugi::parse_default | pugi::parse_embed_pcdata;

// What the reading needs of one row: its "ss:Index" text, and its first cell's style and text.
struct RowView {
    const char* index = "";  // "" when the row has none
    bool hasCell = false;
    const char* style = "";  // "" when the cell has none
    const char* text = "";   // the cell's text; "" when it has none
};

// Whether a name is the given one. The loop over a known length unrolls into one compare per
// character; it stops at the first that differs, so it never reads past the name's end.
template <std::size_t N>
bool isName(const char* name, const char (&expected)[N]) {
    for (std::size_t i = 0; i < N; i++) {
        if (name[i] != expected[i])
            return false;
    }
    return true;
}

// The first child of a node with the given name, or an empty node. The names are compared in
// line: the library's own lookup compares through strcmp, which costs more here than the short
// names it compares. An empty node's name is "", so the first child is taken without a test.
template <std::size_t N>
pugi::xml_node childNamed(const pugi::xml_node& node, const char (&name)[N]) {
    pugi::xml_node child = node.first_child();
    while (!isName(child.name(), name)) {
        if (!child)
            break;
        child = child.next_sibling();
    }
    return child;
}

// The value of a node's first attribute with the given name, or "".
template <std::size_t N>
const char* attributeNamed(const pugi::xml_node& node, const char (&name)[N]) {
    pugi::xml_attribute attribute = node.first_attribute();
    while (!isName(attribute.name(), name)) {
        if (!attribute)
            return "";
        attribute = attribute.next_attribute();
    }
    return attribute.value();
}

RowView rowView(const pugi::xml_node& row) {
    RowView view;
    // Few rows have attributes: the library's lookup answers those without any in one call.
    view.index = row.attribute("ss:Index").value();
    const pugi::xml_node cell = childNamed(row, "Cell");
    view.style = attributeNamed(cell, "ss:StyleID");
    // The text kept as the "Data" element's value, else its first text or character-data
    // child, else "". A missing cell reads as one without style or text; whether there is one
    // is asked only of a row without text.
    view.text = childNamed(cell, "Data").child_value();
    view.hasCell = *view.text || cell;
    return view;
}

}  // namespace

ESceneCredits::ESceneCredits(VySceneManager* owner) : VyScene(owner) {}

ESceneCredits::~ESceneCredits() {
    delete[] slots;
    slots = nullptr;
    entries.removeAll();
    if (retainedFont >= 0) {
        if (VyFontTable* fonts = getFontTable())
            fonts->retainFont(retainedFont, false);
    }
}

VyScene* makeCreditsScene(VySceneManager* owner) {
    return new ESceneCredits(owner);
}

void ESceneCredits::setUpAfterLoad() {
    VyScene::setUpAfterLoad();
    target = findElementByText("e_credits_target");
    title = findElementByText("e_credits_title");
    text = findElementByText("e_credits_text");
    if (scriptContext) {
        onEnd = scriptContext->findOrCreateFunction(internString("e_on_end_credits"));
        onEnter = scriptContext->findOrCreateFunction(internString("e_on_text_enter"));
        onLeave = scriptContext->findOrCreateFunction(internString("e_on_text_leave"));
        onSet = scriptContext->findOrCreateFunction(internString("e_on_text_set"));
    }
    setUp = true;
    // Once the content has started, its init hook does not run again for a scene loaded anew.
    if (content && (content->lazyLoad || content->contentReady))
        prepareRoll();
}

void ESceneCredits::unloadContent() {
    delete[] slots;
    slots = nullptr;
    target = title = text = nullptr;
    onEnd = onEnter = onLeave = onSet = nullptr;
    speed = paused = verticalOffset = horizontalOffset = nullptr;
    std::fill(std::begin(inBand), std::end(inBand), false);
    nextEntry = lastSlot = 0;
    slotCount = SLOT_LIMIT;
    setUp = false;
    if (retainedFont >= 0) {
        if (VyFontTable* fonts = getFontTable())
            fonts->retainFont(retainedFont, false);
        retainedFont = -1;
    }
    VyScene::unloadContent();
}

void ESceneCredits::onContentInit() {
    prepareRoll();
}

bool ESceneCredits::loadCreditsFile() {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/credits.xml", folder ? folder : "");
    VyFileData data;
    if (!data.load(path))
        return false;
    // The bytes read are parsed where they are and kept: the lines' texts stay in them.
    std::unique_ptr<unsigned char[]> bytes(data.data);
    const std::size_t size = data.size > 0 ? std::size_t(data.size) : 0;
    data.data = nullptr;
    data.size = 0;
    return readInPlace(std::move(bytes), size);
}

bool ESceneCredits::readCredits(const void* bytes, std::size_t size) {
    if (!bytes) {
        entries.truncate(0);
        return false;
    }
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size ? size : 1]);
    std::memcpy(copy.get(), bytes, size);
    return readInPlace(std::move(copy), size);
}

bool ESceneCredits::readInPlace(std::unique_ptr<unsigned char[]> bytes, std::size_t size) {
    entries.truncate(0);
    pugi::xml_document document;
    if (!bytes || !document.load_buffer_inplace(bytes.get(), size, SHEET_PARSE_FLAGS, pugi::encoding_auto))
        return false;
    sheetBytes = std::move(bytes);
    sheetSize = size;
    readSheet(document);
    return true;
}

// Called once per row: kept in line, with the rare growth apart.
inline CreditsEnty& ESceneCredits::appendEntry() {
    // The list doubles as it fills: growing ten at a time would copy it 200 times for a sheet
    // of 2,000 rows. A list read before keeps its storage.
    const int index = entries.count();
    if (index == entries.capacity()) [[unlikely]]
        entries.setGrowStep(std::max(10, entries.capacity()));
    entries.growForIndex(index);
    return entries[index];
}

void ESceneCredits::readRows(const pugi::xml_node& table, const EArray<CreditsStyle>& styles) {
    const EInternedString defaultStyle = internString("Default");
    // A style id is nearly always one the sheet declares (interned already); the entries with
    // other ids are interned together after the walk.
    std::vector<int> otherStyleEntries;
    std::vector<const char*> otherStyles;
    const char* lastId = "Default";
    EInternedString lastStyle = defaultStyle;
    // The lines' texts stay in the sheet's bytes, where the library parsed them. A text it put
    // in its own memory (a sheet in another encoding, converted) is copied after the walk into
    // one block the scene keeps, before the document goes.
    const auto begin = reinterpret_cast<std::uintptr_t>(sheetBytes.get());
    auto inSheet = [&](const char* text) {
        const auto at = reinterpret_cast<std::uintptr_t>(text);
        return at >= begin && at < begin + sheetSize;
    };
    std::size_t textBytes = 0;
    int counter = 1;
    for (pugi::xml_node at = table.child("Row"); at; at = at.next_sibling()) {
        const RowView row = rowView(at);
        const unsigned long index = *row.index ? std::strtoul(row.index, nullptr, 10) : 0;
        if (index > unsigned(ROW_LIMIT)) {
            logMessage("Credits: row index %lu is beyond the last row (%d); ignored", index, ROW_LIMIT);
        } else if (index != 0 && entries.count() > 0 && int(index) > counter) {
            const int gapRow = entries[entries.count() - 1].row + 1;
            for (int k = counter; k < int(index); k++)
                appendEntry() = CreditsEnty{nullptr, 0, gapRow, 0, defaultStyle};
            counter = int(index);
        }
        if (!row.hasCell) {
            appendEntry() = CreditsEnty{nullptr, 0, counter++, 0, defaultStyle};
            continue;
        }
        const char* id = *row.style ? row.style : "Default";
        // Rows mostly name the style of the row before.
        EInternedString style = sameText(id, lastId) ? lastStyle : nullptr;
        if (!style && sameText(id, "Default"))
            style = defaultStyle;
        for (int k = 0; !style && k < styles.count(); k++) {
            if (styles[k].id && sameText(styles[k].id, id))
                style = styles[k].id;
        }
        if (style) {
            lastId = id;
            lastStyle = style;
        } else {
            otherStyleEntries.push_back(entries.count());
            otherStyles.push_back(id);
        }
        CreditsEnty& entry = appendEntry();
        entry.text = *row.text ? row.text : EMPTY_LINE;
        if (*row.text && !inSheet(row.text))
            textBytes += std::strlen(row.text) + 1;
        entry.column = 0;
        entry.row = counter++;
        entry.bold = 0;
        entry.styleId = style;
    }
    if (!otherStyles.empty()) {
        std::vector<EInternedString> interned(otherStyles.size());
        internStrings(otherStyles.data(), int(otherStyles.size()), interned.data());
        for (std::size_t k = 0; k < interned.size(); k++)
            entries[otherStyleEntries[k]].styleId = interned[k];
    }
    lineTexts.reset(textBytes ? new char[textBytes] : nullptr);
    if (!textBytes)
        return;
    char* nextText = lineTexts.get();
    for (CreditsEnty& entry : entries) {
        if (isEmptyLine(entry.text) || inSheet(entry.text))
            continue;
        const std::size_t length = std::strlen(entry.text) + 1;
        std::memcpy(nextText, entry.text, length);
        entry.text = nextText;
        nextText += length;
    }
}

void ESceneCredits::readSheet(const pugi::xml_document& document) {
    const pugi::xml_node workbook = document.child("Workbook");
    EArray<CreditsStyle> styles{10};
    for (pugi::xml_node style = workbook.child("Styles").child("Style"); style; style = style.next_sibling()) {
        CreditsStyle read;
        read.id = internString(style.attribute("ss:ID").value());
        read.bold = std::strtoul(style.child("Font").attribute("ss:Bold").value(), nullptr, 10) == 1 ? 1 : 0;
        read.centred = std::strcmp(style.child("Alignment").attribute("ss:Horizontal").value(), "Center") == 0;
        styles.append(read);
    }
    const pugi::xml_node table = workbook.child("Worksheet").child("Table");
    readRows(table, styles);
    entries.setGrowStep(10);
    layOutColumns(styles);
    slotCount = std::min(SLOT_LIMIT, entries.count());
}

void ESceneCredits::layOutColumns(const EArray<CreditsStyle>& styles) {
    const int split = truncatedFinite(variableNumber(this, "#e_split_num", 10.0f));
    int run = 0;
    int cycle = 0;
    bool splitMode = false;
    // The first entry of the current run: a jump back to the run's start never goes before it,
    // so styles named twice (each counting the line) cannot send the pass round for ever.
    int runStart = 0;
    const int count = entries.count();
    // Held in locals: the stores into the entries would otherwise make the compiler read the
    // lists' storage again after each one.
    CreditsEnty* const list = entries.data();
    const CreditsStyle* const styleList = styles.data();
    const int styleCount = styles.count();
    auto endRun = [&](int i) {
        if (splitMode && i > 2 && list[i - 1].column == -1 && list[i - 2].column == 0)
            list[i - 2].column = 1;
        list[i].column = 0;
        run = cycle = 0;
        splitMode = false;
        runStart = i + 1;
    };
    EInternedString lastId = nullptr;
    int firstOfLast = -1;
    for (int i = 0; i < count; i++) {
        // Each style with the line's id applies, in the order the sheet declares them; a jump
        // back to a run's start goes on with the styles after the one that jumped, for the line
        // jumped to. An empty line ends the run whatever the styles (when there are any).
        int k = 0;
        while (k < styleCount) {
            CreditsEnty& entry = list[i];
            if (isEmptyLine(entry.text)) {
                endRun(i);
                break;
            }
            // Runs of lines share a style: the first style of the id looked up last is kept.
            const EInternedString id = entry.styleId;
            if (k == 0 && firstOfLast >= 0 && id == lastId) {
                k = firstOfLast;
            } else {
                const int from = k;
                while (k < styleCount && styleList[k].id != id)
                    k++;
                if (from == 0) {
                    lastId = id;
                    firstOfLast = k;
                }
            }
            if (k == styleCount)
                break;
            const CreditsStyle& style = styleList[k++];
            entry.bold = style.bold;
            if (style.centred) {
                endRun(i);
            } else if (splitMode) {
                entry.column = cycle == 0 ? -1 : cycle == 1 ? 1 : 0;
                cycle = cycle == 2 ? 0 : cycle + 1;
            } else if (++run > split) {
                splitMode = true;
                i = std::max(runStart, i - run + 1);
                run = 0;
                // A run that starts after the last line (a style declared twice, centred and
                // not, on the last line) leaves nothing to lay out.
                if (i >= count)
                    return;
            }
        }
    }
}

void ESceneCredits::prepareRoll() {
    if (!setUp || slots || !target || !title || !text)
        return;
    if (!loadCreditsFile())
        return;
    // No lines, no slots (as for a missing file): nothing to scroll, and no end to report.
    if (entries.count() == 0 || slotCount <= 0)
        return;
    VyFontTable* fonts = getFontTable();
    if (fonts) {
        fonts->retainFont(text->fontId, true);
        retainedFont = text->fontId;
        const float scale = textScale != 0.0f ? textScale : 1.0f;
        if (KTextFace* face = fonts->getTextFace(text->fontId))
            text->baseHeight = float(face->getHeight()) / scale;
        if (KTextFace* face = fonts->getTextFace(title->fontId))
            title->baseHeight = float(face->getHeight()) / scale;
    }
    slots = new ESceneElement*[SLOT_LIMIT]();
    speed = creditsVariable(this, "#e_speed");
    paused = creditsVariable(this, "#e_paused");
    verticalOffset = creditsVariable(this, "#e_vertical_offset");
    horizontalOffset = creditsVariable(this, "#e_horizontal_offset");
    topLimit = variableNumber(this, "#e_top_limit", 0.0f);
    bottomLimit = variableNumber(this, "#e_bottom_limit", screenHeight);
    endBorder = variableNumber(this, "#e_end_border", -10.0f);
    nextEntry = 0;
    lastSlot = 0;
    for (int i = 1; i <= slotCount; i++) {
        ESceneElement* slot = elementPool.produce();
        if (!slot)
            break;
        char name[32];
        std::snprintf(name, sizeof name, "e_credits_%02d", i);
        slot->init(this, name);
        slot->currentFrameValue.setNumber(0.0f);
        slot->yValue.setNumber(numberOf(target->cyValue));
        elementList().append(slot);
        updateOrder.append(slot);
        slots[i - 1] = slot;
        fillSlot(i - 1);
    }
}

void ESceneCredits::callLineFunction(VyScriptFunction* function, ESceneElement* slot) {
    if (!function || !function->definition)
        return;
    VyScriptCommand* definition = function->definition;
    EValue values[2];
    values[0].setPointer(vtElement, slot);
    if (slot->textValue.type == vtText)
        values[1] = slot->textValue;
    // Bound to the first two formals for the call; their own values come back afterwards.
    EValue* formals[2] = {};
    EValue saved[2];
    for (int k = 0; k < 2 && k + 1 < definition->parameterCount(); k++) {
        EValue& formalSlot = definition->parameters[k + 1];
        auto* formal =
            formalSlot.type == vtVariable ? static_cast<VyScriptVariable*>(formalSlot.payload.pointer) : nullptr;
        if (!formal || !formal->value)
            continue;
        formals[k] = formal->value;
        saved[k] = *formal->value;
        EValue::copy(formal->value, &values[k]);
    }
    function->call(false, nullptr);
    for (int k = 0; k < 2; k++) {
        if (formals[k])
            *formals[k] = saved[k];
    }
}

void ESceneCredits::fillSlot(int s) {
    if (!slots || s < 0 || s >= slotCount || nextEntry >= entries.count() || !slots[s])
        return;
    const CreditsEnty& entry = entries[nextEntry];
    ESceneElement* slot = slots[s];
    ESceneElement* previousSlot = slots[lastSlot] ? slots[lastSlot] : slot;
    const ESceneElement* look = entry.bold ? title : text;

    const float columnWidth = isFiniteNumber(horizontalOffset) ? horizontalOffset->payload.number : 300.0f;
    slot->xValue.setNumber(float(entry.column) * columnWidth + numberOf(target->cxValue));
    const bool sameRow = nextEntry > 0 && entry.column != 0 && entry.column != entries[nextEntry - 1].column;
    const float previousY = numberOf(previousSlot->yValue);
    if (sameRow) {
        slot->yValue.setNumber(previousY);
    } else {
        const float step =
            isFiniteNumber(verticalOffset) ? verticalOffset->payload.number : previousSlot->baseHeight * 2.0f + 10.0f;
        slot->yValue.setNumber(previousY + step);
    }

    slot->baseWidth = look->baseWidth;
    slot->baseHeight = look->baseHeight;
    slot->sxValue = look->sxValue;
    slot->syValue = look->syValue;
    slot->textColorRValue = look->textColorRValue;
    slot->textColorGValue = look->textColorGValue;
    slot->textColorBValue = look->textColorBValue;
    slot->fontId = look->fontId;
    slot->textAlongQuad = look->textAlongQuad;
    slot->textCentredBlock = look->textCentredBlock;
    slot->textAlignment = look->textAlignment;
    slot->textOutline = look->textOutline;
    slot->textFlag6 = look->textFlag6;
    slot->outlineThickness = look->outlineThickness;
    slot->characterSpacing = look->characterSpacing;
    slot->vspaceValue = look->vspaceValue;
    slot->scaledText = look->scaledText;
    slot->textOffsetXValue = look->textOffsetXValue;
    slot->textOffsetYValue = look->textOffsetYValue;
    // The target's depth: its "z" and its offset.
    slot->zValue.setNumber(numberOf(target->zValue) + numberOf(target->offsetZValue));

    if (entry.text) {
        VyFontTable* fonts = getFontTable();
        if (KTextFace* face = fonts ? fonts->getTextFace(slot->fontId) : nullptr) {
            if (const void* encoded = convertUtf8Text(entry.text, face->getDefaultEncoding()))
                slot->baseHeight = float(face->getMultilineHeight(encoded, -1, 0.0f, slot->baseWidth, 0.0f,
                                                                  slot->textAlignment, slot->characterSpacing, -1.0f));
        }
        slot->textValue.setText(internString(entry.text));
    } else {
        slot->textValue = EValue();
    }
    slot->changed = true;
    callLineFunction(onSet, slot);
    lastSlot = s;
    inBand[s] = false;
    nextEntry++;
}

void ESceneCredits::enter() {
    VyScene::enter();
    nextEntry = 0;
    lastSlot = 0;
    if (scriptContext)
        onEnd = scriptContext->findOrCreateFunction(internString("e_on_end_credits"));
    if (!slots)
        return;
    for (int i = 0; i < slotCount; i++) {
        if (!slots[i])
            continue;
        slots[i]->yValue = target->cyValue;
        fillSlot(i);
    }
}

void ESceneCredits::tick() {
    VyScene::tick();
    if (!slots || slotCount <= 0)
        return;
    if (isFiniteNumber(paused) && paused->payload.number >= 0.5f)
        return;
    const float step = isFiniteNumber(speed) ? speed->payload.number : 1.0f;
    for (int i = 0; i < slotCount; i++) {
        ESceneElement* slot = slots[i];
        if (!slot)
            continue;
        if (slot->yValue.type == vtNumber) {
            slot->yValue.setNumber(slot->yValue.payload.number - step);
            slot->changed = true;
        }
        const float y = numberOf(slot->yValue);
        const float h = slot->baseHeight;
        const bool within = bottomLimit > y - h / 2 && topLimit < y + h / 2;
        if (!inBand[i] && within) {
            inBand[i] = true;
            callLineFunction(onEnter, slot);
        }
        if (inBand[i] && !within) {
            inBand[i] = false;
            callLineFunction(onLeave, slot);
        }
        if (nextEntry < entries.count() && endBorder > y + h / 2)
            fillSlot(i);
    }
    ESceneElement* last = slots[lastSlot];
    if (nextEntry >= entries.count() && last && endBorder > numberOf(last->yValue) + last->baseHeight / 2 && onEnd) {
        VyScriptFunction* ending = onEnd;
        onEnd = nullptr;
        ending->call(true, nullptr);
    }
}
