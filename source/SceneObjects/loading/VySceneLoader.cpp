// The scene's side of scene files: the records of one file applied to the scene in file order
// (loadSceneFile), and the whole content load of a scene (loadContent): its file and includes,
// the zoom-zone frame, parents and the parent-first update order, the frame offset.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/elements/VyAnimationLimits.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/loading/ESceneLoader.h"
#include "source/SceneObjects/elements/VyAnimatedImage.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/EPointerMap.h"
#include "source/core/base/VyTicks.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/base/VySafeFileName.h"

namespace {

// Scene-file names: "$" and at most this many characters of an element name, and the longest
// zoom-zone frame name.
constexpr int ELEMENT_VARIABLE_NAME_LENGTH = 63;
constexpr int FRAME_NAME_LENGTH = 99;
// Includes nest at most this deep (a file that includes itself stops earlier).
constexpr int INCLUDE_DEPTH_LIMIT = 32;
// The smallest key record: its header and one float.
constexpr std::int32_t SCENE_KEY_RECORD_SIZE = SCENE_RECORD_HEADER_SIZE + 4;

// The files being applied on this thread, outermost first: an include of one of them would
// never end.
thread_local std::vector<std::string> openSceneFiles;
// The files the outermost file being applied has included so far, and whether the limit was
// logged.
thread_local int includedSceneFiles = 0;
thread_local bool includeLimitLogged = false;

// The first element of each name in a scene's element list, for the group records and then
// for the update order: the answer a search of the list gives, without the search. While a
// scene's content loads the list only grows at its end, so the index catches up with the
// elements added since it last looked and is never rebuilt; it lives as long as the content
// load (or the outermost file's application, when a file is applied on its own). The names of
// the elements the files make are noted as they are made, so that catching up reads them from
// one small array rather than from each element again.
class ElementNameIndex {
public:
    explicit ElementNameIndex(VyScene* scene) : scene(scene), m_firstMade(scene->elements.count()) {}

    // The files made an element and appended it to the list.
    void elementMade(EInternedString name) { m_madeNames.push_back(name); }

    ESceneElement* find(EInternedString name) {
        const int* place = catchUp().get(name);
        return place ? scene->elements[*place] : nullptr;
    }

    // The list place of the first element of each name, for the whole list as it is now.
    const EPointerMap<EInternedString, int>& catchUp() {
        ENamedArray<ESceneElement*>& list = scene->elements;
        // Every element after the first made ones was made by the files, in list order.
        const bool noted = list.count() == m_firstMade + static_cast<int>(m_madeNames.size());
        for (; m_indexed < list.count(); m_indexed++) {
            ESceneElement* element = list[m_indexed];
            if (!element)
                continue;
            const int made = m_indexed - m_firstMade;
            m_first.add(noted && made >= 0 ? m_madeNames[static_cast<std::size_t>(made)] : element->name, m_indexed);
        }
        return m_first;
    }

    // Whether a lookup has built the index (a scene without group records never needs it
    // while its files are applied).
    bool used() const { return m_indexed > 0; }

    VyScene* const scene;

private:
    EPointerMap<EInternedString, int> m_first;
    int m_indexed = 0;
    // The list's count when the index was made, and the names of the elements made since.
    const int m_firstMade;
    std::vector<EInternedString> m_madeNames;
};

// The index of the scene whose files are being applied on this thread, or null.
thread_local ElementNameIndex* sceneNameIndex = nullptr;

// What the records of one file (each include has its own) are applied with.
struct LoaderState {
    ESceneElement* element = nullptr;
    VySceneImage* sheet = nullptr;
    ESceneGroup* group = nullptr;
    // The value the first key after a track header sets, and the header's scale.
    EValue* pendingTarget = nullptr;
    float scale = 1.0f;
    ESceneElementProperty* track = nullptr;
    int trackCapacity = 0;
    int polygonIndex = 0;
    // The current polygon's next point (its x, then its y) and the end of its points; both
    // null without a current polygon.
    float* point = nullptr;
    float* pointsEnd = nullptr;
    // The length of the element's file name.
    std::size_t fileLength = 0;

    // A new element: everything but the current group starts again.
    void startElement(ESceneElement* next) {
        ESceneGroup* keptGroup = group;
        *this = LoaderState();
        group = keptGroup;
        element = next;
    }
};

// Whether the text of that length ends with the ending.
bool endsWith(const char* text, std::size_t length, std::string_view ending) {
    return length >= ending.size() && std::memcmp(text + length - ending.size(), ending.data(), ending.size()) == 0;
}

// "index" from a final "_" and two digits, "index_j" from the first pair of "_dd_dd"; length is
// the name's.
void setIndexValues(ESceneElement* element, std::size_t length) {
    const char* name = element->name ? element->name : "";
    auto pairAt = [name](std::size_t at) { return name[at] == '_' && isDigit(name[at + 1]) && isDigit(name[at + 2]); };
    if (length > 3 && pairAt(length - 3))
        element->indexValue.setNumber(static_cast<float>((name[length - 2] - '0') * 10 + (name[length - 1] - '0')));
    if (length > 6 && pairAt(length - 3) && pairAt(length - 6))
        element->indexJValue.setNumber(static_cast<float>((name[length - 5] - '0') * 10 + (name[length - 4] - '0')));
}

// Hit-polygon points from the scene's point pool, as the x, y pairs the element reads.
static_assert(sizeof(EVector2) == 2 * sizeof(float), "a point is two floats");
float* takeHitPoints(VyScene* scene, int count) {
    return reinterpret_cast<float*>(scene->pointPool.produce(count));
}

// An element whose file is a ".ogv" clip shows it: the clip beside the scene when that file
// has data, else the one of that name among the game's movies. fileLength is the file's.
void attachVideo(VyScene* scene, ESceneElement* element, std::size_t fileLength) {
    const char* file = element->file;
    if (!file || fileLength <= 4 || !endsWith(file, fileLength, ".ogv"))
        return;
    VyResourceManager* manager = getResourceManager();
    if (!manager)
        return;
    char path[PATH_CAPACITY];
    std::snprintf(path, sizeof(path), "%s/%s", scene->folder ? scene->folder : "", file);
    KResourceFileInfo info;
    if (!getResourceFileInfo(path, &info) || info.isFolder || info.size == 0)
        std::snprintf(path, sizeof(path), "data/movies/%s", file);
    element->video = manager->getVideo(path);
    element->activeValue.setNumber(1.0f);
}

// An element whose file ends in ".shader" draws through the shader described in
// "data/shaders/<element name>.shader"; one that does not load is dropped.
void attachShader(ESceneElement* element, std::size_t fileLength) {
    const char* file = element->file;
    if (!file || fileLength <= 8 || !endsWith(file, fileLength, ".shader"))
        return;
    char path[PATH_CAPACITY];
    std::snprintf(path, sizeof(path), "data/shaders/%s.shader", element->name ? element->name : "");
    auto* shader = new VyShader;
    if (shader->load(path, element)) {
        delete element->shader;
        element->shader = shader;
    } else {
        delete shader;
    }
}

// An element whose file ends in ".spine" shows the skeletal animation of its own name (less
// its last three characters, "_NN", when it has an index): made here, loaded when the element
// first acquires its resources.
void attachSkeleton(VyScene* scene, ESceneElement* element, std::size_t fileLength) {
    const char* file = element->file;
    if (!file || fileLength <= 7 || !endsWith(file, fileLength, ".spine"))
        return;
    std::string skeletonName = element->name ? element->name : "";
    if (element->indexValue.type == vtNumber && element->indexValue.payload.number != 0.0f && skeletonName.size() >= 3)
        skeletonName.resize(skeletonName.size() - 3);
    char atlasPath[PATH_CAPACITY];
    char skeletonPath[PATH_CAPACITY];
    std::snprintf(atlasPath, sizeof(atlasPath), "data/spine/%s/%s.atlas", skeletonName.c_str(), skeletonName.c_str());
    std::snprintf(skeletonPath, sizeof(skeletonPath), "data/spine/%s/%s.json", skeletonName.c_str(),
                  skeletonName.c_str());
    element->deleteSkeleton();
    element->skeleton = new SpineAnimation(atlasPath, skeletonPath, scene->fullName ? scene->fullName : "");
}

// A group's own range, tenths of a second of frame positions ("animate" with only a speed plays
// it): held within the hour either way, the group named in one log line when it was not.
void readGroupRange(ESceneGroup* group, std::int32_t first, std::int32_t second) {
    constexpr std::int32_t farthest = LONGEST_ANIMATION_TICKS / 10;
    group->firstSetting = std::clamp(first, -farthest, farthest);
    group->secondSetting = std::clamp(second, -farthest, farthest);
    if (group->firstSetting != first || group->secondSetting != second)
        logMessage("Scene: group %s range %d to %d is beyond an hour, %d to %d used", group->name ? group->name : "",
                   first, second, group->firstSetting, group->secondSetting);
}

// Two pieces as one text of at most SCENE_RECORD_MAX_STRING characters (cut to fit), not
// necessarily terminated: a lone first piece as it is, in place; else both written one after
// the other into the buffer (SCENE_RECORD_MAX_STRING + 1 bytes) and terminated. The string
// table takes texts with their lengths, so the usual name needs no copy.
std::string_view joinParts(const std::string_view (&pieces)[2], char* buffer) {
    if (pieces[1].empty() && pieces[0].data())
        return pieces[0].substr(0, SCENE_RECORD_MAX_STRING);
    std::size_t used = 0;
    for (const std::string_view piece : pieces) {
        const std::size_t length = std::min<std::size_t>(piece.size(), SCENE_RECORD_MAX_STRING - used);
        if (length == 0)
            continue;  // an empty piece may have no characters to point at
        std::memcpy(buffer + used, piece.data(), length);
        used += length;
    }
    buffer[used] = 0;
    return {buffer, used};
}

std::uint8_t sheetCells(float fraction) {
    return static_cast<std::uint8_t>(fraction > 0.0f ? roundToInt(1.0f / fraction) : 1);
}

// The lists a scene file fills with many items (elements, tracks, the "$" variables, groups
// and the members of the group being filled) grow by their current size while a file is
// applied, not by their usual small step, so that a scene of thousands of items is not copied
// over and over; the usual steps come back afterwards (a group's when the next group starts).
class ListGrowth {
public:
    explicit ListGrowth(VyScene* scene)
        : m_scene(scene),
          m_context(scene->scriptContext),
          m_elementStep(scene->elements.growStep()),
          m_trackStep(scene->tracks.growStep()),
          m_variableStep(m_context ? m_context->variables.growStep() : 0),
          m_groupStep(scene->groups.growStep()) {}
    ~ListGrowth() {
        m_scene->elements.setGrowStep(m_elementStep);
        m_scene->tracks.setGrowStep(m_trackStep);
        if (m_context)
            m_context->variables.setGrowStep(m_variableStep);
        m_scene->groups.setGrowStep(m_groupStep);
        groupStarted(nullptr);
    }
    ListGrowth(const ListGrowth&) = delete;
    ListGrowth& operator=(const ListGrowth&) = delete;

    // Called before an item is added to one of the lists.
    void elementAdded() { widen(m_scene->elements, m_elementStep); }
    void trackAdded() { widen(m_scene->tracks, m_trackStep); }
    void variableAdded(VyScriptContext* context) {
        if (context == m_context && context)
            widen(context->variables, m_variableStep);
    }
    void groupAdded() { widen(m_scene->groups, m_groupStep); }
    // The group the member records fill from now on (null: none).
    void groupStarted(ESceneGroup* group) {
        if (m_group)
            m_group->members.setGrowStep(m_memberStep);
        m_group = group;
        m_memberStep = group ? group->members.growStep() : 0;
    }
    void memberAdded() {
        if (m_group)
            widen(m_group->members, m_memberStep);
    }

private:
    template <typename List>
    static void widen(List& list, int usualStep) {
        if (list.count() == list.capacity())
            list.setGrowStep(std::max(usualStep, list.capacity()));
    }

    VyScene* m_scene;
    VyScriptContext* m_context;
    int m_elementStep;
    int m_trackStep;
    int m_variableStep;
    int m_groupStep;
    ESceneGroup* m_group = nullptr;
    int m_memberStep = 0;
};

// Applies one record of a scene file.
class VySceneFileApplier {
public:
    VySceneFileApplier(VyScene* scene, const ESceneLoader* loader, EInternedString fileFolder)
        : m_scene(scene), m_loader(loader), m_folder(fileFolder), m_growth(scene) {}

    // A record of a short layout: inlined into the record walk, where it stays in registers
    // (most records are a few stores). Any other record: out of line, so the walk stays small.
    [[gnu::always_inline]] inline void apply(const ESceneShortRecord& record) { applyRecord(record); }
    [[gnu::noinline]] void apply(const ESceneRecordView& record) { applyRecord(record); }

private:
    template <typename Record>
    [[gnu::always_inline]] inline void applyRecord(const Record& record);
    // Takes its record by value: a reference would make the walk write every record out to
    // memory, the common ones too.
    template <typename Record>
    [[gnu::noinline]] void applyOtherRecord(Record record);
    void newElement(const char* recordName);
    // The first element of the scene named by the text, as VyScene::findElementByText finds it.
    ESceneElement* findMember(const char* text);
    EInternedString parentName(const char* text);
    void setPicture(const char* text);
    // A track header of the current element (none: the header changes nothing): the next key
    // sets the value, and a header of more than one key makes a track for its keys.
    [[gnu::always_inline]] inline void trackHeader(ESceneElement* element, EValue ESceneElement::*value, float scale,
                                                   std::int32_t count);
    void startTrack(EValue* target, std::int32_t count);
    void key(std::int32_t frame, float value);
    void textBlock(const ESceneRecordView& record);
    void meshWarp(const ESceneRecordView& record);
    void swayMotion(ESceneElement* element, const ESceneRecordView& record);
    void animatedTexture(ESceneElement* element, const ESceneRecordView& record);

    VyScene* m_scene;
    const ESceneLoader* m_loader;
    EInternedString m_folder;
    LoaderState m_state;
    ListGrowth m_growth;
    // The parent name given last: siblings usually follow each other in a file.
    EInternedString m_lastParentName = nullptr;
};

}  // namespace

template <typename Record>
inline void VySceneFileApplier::applyRecord(const Record& record) {
    // The records of an element change nothing before the first element: each of their cases
    // checks for one (one dispatch per record, no table read before it).
    ESceneElement* element = m_state.element;
    switch (record.tag) {
    case 'O': newElement(record.text); return;
    case 'K':
        if (record.layout == 0)
            key(record.intAt(0), record.floatAt(1));
        else
            key(0, record.floatAt(0));
        return;
    // The records below belong to an element and change nothing before the first one.
    case 'P':
        if (element)
            element->parentName = parentName(record.text);
        return;
    case 'I':
        if (element)
            setPicture(record.text);
        return;
    case 'W':
        if (element)
            element->baseWidth = record.floatAt(0);
        return;
    case 'H':
        if (element)
            element->baseHeight = record.floatAt(0);
        return;
    case 'U':
        if (element)
            element->transform.pivotX.setNumber(record.floatAt(0));
        return;
    case 'V':
        if (element)
            element->transform.pivotY.setNumber(record.floatAt(0));
        return;
    case 'F':
        if (element) {
            // The first characters of the text, as many as there are flags (no measure of the
            // whole text first).
            for (int i = 0; i < PLACE_FLAG_COUNT && record.text[i] != 0; i++)
                element->placementFlags[i] = record.text[i] == '1';
            // Depth is never added from the parent through the file.
            element->placementFlags[PLACE_ADD_DEPTH] = 0;
        }
        return;
    // Track headers: the value each animates, and the scale of its keys (colour keys are
    // given in 0..255).
    case 'X': trackHeader(element, &ESceneElement::xValue, 1.0f, record.intAt(0)); return;
    case 'Y': trackHeader(element, &ESceneElement::yValue, 1.0f, record.intAt(0)); return;
    case 'Z': trackHeader(element, &ESceneElement::zValue, 1.0f, record.intAt(0)); return;
    case 'R': trackHeader(element, &ESceneElement::sxValue, 1.0f, record.intAt(0)); return;
    case 'S': trackHeader(element, &ESceneElement::syValue, 1.0f, record.intAt(0)); return;
    case 'A': trackHeader(element, &ESceneElement::angleValue, 1.0f, record.intAt(0)); return;
    case 'B': trackHeader(element, &ESceneElement::aValue, 1.0f, record.intAt(0)); return;
    case 'E': trackHeader(element, &ESceneElement::runValue, 1.0f, record.intAt(0)); return;
    case 'r': trackHeader(element, &ESceneElement::rValue, 1.0f / 255.0f, record.intAt(0)); return;
    case 'g': trackHeader(element, &ESceneElement::gValue, 1.0f / 255.0f, record.intAt(0)); return;
    case 'b': trackHeader(element, &ESceneElement::bValue, 1.0f / 255.0f, record.intAt(0)); return;
    case 'q':
        if (element) {
            const int count = std::clamp(record.intAt(0), 0, ELEMENT_HIT_POLYGON_LIMIT);
            element->hotspots = count > 0 ? m_scene->hotspotPool.produce(count) : nullptr;
            element->hotspotCount = count;
            m_state.polygonIndex = 0;
            m_state.point = nullptr;
            m_state.pointsEnd = nullptr;
        }
        return;
    case 'Q':
        if (element && m_state.polygonIndex < element->hotspotCount) {
            ESceneElementHotspot* polygon = &element->hotspots[m_state.polygonIndex++];
            polygon->count = std::clamp(record.intAt(0), 0, ELEMENT_HIT_POINT_LIMIT);
            polygon->points = takeHitPoints(m_scene, polygon->count + 1);
            m_state.point = polygon->points;
            m_state.pointsEnd = polygon->points + 2 * polygon->count;
        }
        return;
    // Points need a current polygon, which only an element's "Q" record makes.
    case 'u':
        if (m_state.point != m_state.pointsEnd)
            m_state.point[0] = record.floatAt(0);
        return;
    case 'v':
        if (m_state.point != m_state.pointsEnd) {
            m_state.point[1] = -record.floatAt(0);
            m_state.point += 2;
        }
        return;
    default:
        // The rarer records, out of line: the walk keeps only the common ones inlined.
        applyOtherRecord(record);
        return;
    }
}

// The records most elements do not have, and group, include and sheet records.
template <typename Record>
void VySceneFileApplier::applyOtherRecord(Record record) {
    ESceneElement* element = m_state.element;
    switch (record.tag) {
    case 'C': {
        ESceneGroup* group = m_scene->groupPool.produce();
        group->init(m_scene, internString(record.text));
        if (record.layout == 0)
            readGroupRange(group, record.intAt(1), record.intAt(2));
        group->members.removeAll();
        m_growth.groupAdded();
        m_scene->groups.append(group);
        m_state.group = group;
        m_growth.groupStarted(group);
        return;
    }
    case 'c':
        if (m_state.group) {
            if (ESceneElement* member = findMember(record.text)) {
                m_growth.memberAdded();
                m_state.group->members.append(member);
            }
        }
        return;
    case 'L': m_scene->loadSceneFile(m_folder, record.text); return;
    case 'f':
        if (m_state.sheet)
            m_state.sheet->frameRate = record.floatAt(0);
        return;
    case 's':
        if (m_state.sheet)
            m_state.sheet->firstFrame = static_cast<std::int8_t>(record.intAt(0));
        return;
    case 'd':
        if (m_state.sheet)
            m_state.sheet->delay = static_cast<std::int16_t>(roundedTicks(record.floatAt(0)));
        return;
    case 'w':
        if (m_state.sheet)
            m_state.sheet->columns = static_cast<std::int8_t>(sheetCells(record.floatAt(0)));
        return;
    case 'h':
        if (m_state.sheet)
            m_state.sheet->rows = static_cast<std::int8_t>(sheetCells(record.floatAt(0)));
        return;
    case 'm':
        if (element && element->picture)
            element->picture->blendMode = static_cast<std::int8_t>(record.intAt(0));
        return;
    case 'M':
        if (element) {
            element->flipXValue.setNumber(record.floatAt(0));
            element->flipYValue.setNumber(record.floatAt(1));
        }
        return;
    case 't':
        if (element)
            element->textKeyValue.setText(internString(record.text));
        return;
    case 'G':
        // Twelve fields: never a short record.
        if constexpr (std::is_same_v<Record, ESceneRecordView>) {
            if (element)
                textBlock(record);
        }
        return;
    case 'p':
        if (element) {
            element->parallaxFactor = record.floatAt(0);
            element->parallaxXEnabled = record.intAt(1) == 1;
            element->parallaxYEnabled = record.intAt(2) == 1;
            element->parallaxSmoothing = record.floatAt(3);
        }
        return;
    case 'T':
        // Eight fields: never a short record.
        if constexpr (std::is_same_v<Record, ESceneRecordView>) {
            if (element)
                meshWarp(record);
        }
        return;
    case 'y':
        if (element) {
            // Every tile is a quad at every draw: a file may ask for billions.
            element->tileCountX = std::min(record.intAt(0), ESceneElement::MAX_TILE_COUNT);
            element->tileCountY = std::min(record.intAt(1), ESceneElement::MAX_TILE_COUNT);
        }
        return;
    case 'D':
        // Seventeen fields: never a short record.
        if constexpr (std::is_same_v<Record, ESceneRecordView>) {
            if (element && record.fieldCount >= 17)
                swayMotion(element, record);
        }
        return;
    case 'a':
        if constexpr (std::is_same_v<Record, ESceneRecordView>) {
            if (element && record.fieldCount >= 12 && record.intAt(0) == 1)
                animatedTexture(element, record);
        }
        return;
    default:
        // Unknown tags are skipped.
        return;
    }
}

void VySceneFileApplier::newElement(const char* recordName) {
    ESceneElement* element = m_scene->elementPool.produce();
    m_state.startElement(element);
    // A record's string holds at most SCENE_RECORD_MAX_STRING characters, so each joined part
    // fits its buffer; a longer name from elsewhere is cut.
    const ESceneRecordNameParts parts = ESceneElement::recordNameParts(recordName ? recordName : "");
    char nameText[SCENE_RECORD_MAX_STRING + 1];
    char fileText[SCENE_RECORD_MAX_STRING + 1];
    const std::string_view elementName = joinParts(parts.name, nameText);
    const std::string_view fileName = joinParts(parts.file, fileText);
    // The element's variable: "$" and at most 63 characters of the name. Its name is interned
    // with the element's name and file (their table lookups overlap); for a name that fits,
    // the string table stores the two as one ("$name", the name one byte in), so that a
    // reload of the scene finds the "$" name without a lookup of its own. Without a script
    // context there is no variable and its name is not interned.
    VyScriptContext* context = m_scene->scriptContext;
    const char* texts[3] = {elementName.data(), fileName.data(), nullptr};
    std::size_t lengths[3] = {elementName.size(), fileName.size(), 0};
    EInternedString interned[3] = {};
    if (!context) {
        internStrings(texts, lengths, 2, interned);
    } else if (elementName.size() <= ELEMENT_VARIABLE_NAME_LENGTH) {
        internStrings(texts, lengths, 2, interned, &interned[2]);
    } else {
        char variableName[ELEMENT_VARIABLE_NAME_LENGTH + 2];
        variableName[0] = '$';
        std::memcpy(variableName + 1, elementName.data(), ELEMENT_VARIABLE_NAME_LENGTH);
        variableName[ELEMENT_VARIABLE_NAME_LENGTH + 1] = 0;
        texts[2] = variableName;
        lengths[2] = ELEMENT_VARIABLE_NAME_LENGTH + 1;
        internStrings(texts, lengths, 3, interned);
    }
    if (context)
        context->prefetchVariable(interned[2]);
    element->initNamed(m_scene, interned[0], interned[1]);
    m_growth.elementAdded();
    m_scene->elements.append(element);
    if (sceneNameIndex && sceneNameIndex->scene == m_scene)
        sceneNameIndex->elementMade(element->name);
    if (context) {
        m_growth.variableAdded(context);
        const std::size_t variableLength = std::min<std::size_t>(elementName.size(), ELEMENT_VARIABLE_NAME_LENGTH) + 1;
        if (VyScriptVariable* variable =
                context->findOrCreateInternedVariable(interned[2], variableLength, &element->selfValue)) {
            if (variable->value && variable->value != &element->selfValue)
                variable->value->setPointer(vtElement, element);
            variable->saved = 0;
        }
    }
    m_state.fileLength = element->file ? fileName.size() : 0;
    setIndexValues(element, element->name ? elementName.size() : 0);
    attachVideo(m_scene, element, m_state.fileLength);
    attachShader(element, m_state.fileLength);
    attachSkeleton(m_scene, element, m_state.fileLength);
}

ESceneElement* VySceneFileApplier::findMember(const char* text) {
    // Only a scene that is not loaded yet does more than search its list: it loads its tree.
    if (!sceneNameIndex || sceneNameIndex->scene != m_scene || (m_scene->lazy && !m_scene->loaded))
        return m_scene->findElementByText(text);
    EInternedString name = text ? findInternedString(text) : nullptr;
    return name ? sceneNameIndex->find(name) : nullptr;
}

// The interned parent name. A parent name equal to the one given last is that interned name,
// found by one comparison instead of a string-table lookup.
EInternedString VySceneFileApplier::parentName(const char* text) {
    if (m_lastParentName && std::strcmp(text, m_lastParentName) == 0)
        return m_lastParentName;
    m_lastParentName = internString(text);
    return m_lastParentName;
}

void VySceneFileApplier::setPicture(const char* text) {
    ESceneElement* element = m_state.element;
    const char* file = element->file ? element->file : "";
    if (m_state.fileLength > 5 && endsWith(file, m_state.fileLength, ".anim")) {
        VyAnimatedImage* animation = m_scene->animatedImagePool.produce();
        animation->loadAnimFile(m_scene->folder, file);
        element->picture = animation;
        return;
    }
    VySceneImage* sheet = VySceneImage::produceFrom(&m_scene->imagePool);
    if (std::strchr(text, '/')) {
        // The path as given when it names a folder. A picture named like the element's file
        // (the usual case) takes the file's interned name without another table lookup.
        if (element->file && std::strcmp(text, element->file) == 0)
            sheet->setInternedTexture(element->file);
        else
            sheet->setTexture(text);
    } else {
        // Else in the current file's folder, cut to what the path buffer holds.
        char picturePath[PATH_CAPACITY];
        std::size_t used = 0;
        auto put = [&picturePath, &used](const char* part) {
            const std::size_t length = strnlen(part, PATH_CAPACITY - 1 - used);
            std::memcpy(picturePath + used, part, length);
            used += length;
        };
        put(m_folder ? m_folder : "");
        put("/");
        put(text);
        picturePath[used] = 0;
        sheet->setTexture(picturePath);
    }
    m_state.sheet = sheet;
    element->picture = sheet;
}

inline void VySceneFileApplier::trackHeader(ESceneElement* element, EValue ESceneElement::*value, float scale,
                                            std::int32_t count) {
    if (!element)
        return;
    // Most headers hold one key and make no track: they stay in the record walk.
    m_state.pendingTarget = &(element->*value);
    m_state.scale = scale;
    m_state.track = nullptr;
    m_state.trackCapacity = 0;
    if (count > 1)
        startTrack(m_state.pendingTarget, count);
}

void VySceneFileApplier::startTrack(EValue* target, std::int32_t count) {
    // The keys of a track follow its header in the same file: room for more keys than the
    // rest of the data can hold would never be used.
    const std::int32_t keysLeft = (m_loader->size - m_loader->position) / SCENE_KEY_RECORD_SIZE;
    count = std::max(2, std::min(count, keysLeft));
    ESceneElementProperty* track = m_scene->trackPool.produce();
    track->bind(m_state.element, count, target);
    m_growth.trackAdded();
    m_scene->tracks.append(track);
    m_state.track = track;
    m_state.trackCapacity = count;
}

void VySceneFileApplier::key(std::int32_t frame, float value) {
    value *= m_state.scale;
    if (m_state.element)
        m_state.element->trackLength = std::max(m_state.element->trackLength, frame);
    if (m_state.pendingTarget) {
        m_state.pendingTarget->setNumber(value);
        m_state.pendingTarget = nullptr;
    }
    ESceneElementProperty* track = m_state.track;
    if (!track)
        return;
    // The count read once: the key stores could otherwise change it, as far as the compiler
    // knows, and it would be read again after each.
    const int count = track->keyCount;
    if (count < m_state.trackCapacity) {
        track->keyFrames[count] = frame;
        track->keyValues[count] = value;
        track->keyCount = count + 1;
    }
}

void VySceneFileApplier::textBlock(const ESceneRecordView& record) {
    ESceneElement* element = m_state.element;
    element->fontId = record.intAt(0);
    element->textAlongQuad = record.intAt(1) != 0;
    element->textColorRValue.setNumber(record.floatAt(2) / 255.0f);
    element->textColorGValue.setNumber(record.floatAt(3) / 255.0f);
    element->textColorBValue.setNumber(record.floatAt(4) / 255.0f);
    element->textNotDrawn = record.intAt(5) != 0;
    element->textCentredBlock = record.intAt(6) != 0;
    element->characterSpacing = record.floatAt(7);
    element->textAlignment = record.intAt(8) != 0;
    element->outlineThickness = record.intAt(9);
    element->textOutline = record.intAt(10) == 1;
    element->scaledText = record.intAt(11) == 1;
}

void VySceneFileApplier::meshWarp(const ESceneRecordView& record) {
    ESceneElement* element = m_state.element;
    int columns = record.intAt(0);
    int rows = record.intAt(3);
    if (columns > ELEMENT_MESH_LIMIT || rows > ELEMENT_MESH_LIMIT) {
        columns = std::min(columns, ELEMENT_MESH_LIMIT);
        rows = std::min(rows, ELEMENT_MESH_LIMIT);
    }
    element->meshColumns = columns;
    element->meshColumnSpeed = record.floatAt(1);
    element->meshColumnAmplitude = record.floatAt(2);
    element->meshRows = rows;
    element->meshRowSpeed = record.floatAt(4);
    element->meshRowAmplitude = record.floatAt(5);
    element->meshShadingMode = static_cast<std::uint8_t>(record.intAt(6) & 0xFF);
    element->meshShadeColour = record.intAt(7);
}

void VySceneFileApplier::swayMotion(ESceneElement* element, const ESceneRecordView& record) {
    // A second "D" record replaces the first.
    delete element->wiggler;
    auto* wiggler = new EWiggler(element);
    EWiggler::Parameters& p = wiggler->parameters;
    p.enabled = record.intAt(0);
    p.swingPeriod = record.floatAt(1);
    p.swingAmplitude = record.floatAt(2);
    p.swingRandomised = record.intAt(3);
    p.scalePeriod = record.floatAt(4);
    p.scaleXAmount = record.floatAt(5);
    p.scaleYAmount = record.floatAt(6);
    p.scaleRandomised = record.intAt(7);
    p.easedWayPoints = record.intAt(8);
    p.driftPeriod = record.floatAt(9);
    p.driftXRange = record.floatAt(10);
    p.driftYRange = record.floatAt(11);
    p.xWayPoints = record.intAt(12);
    p.yWayPoints = record.intAt(13);
    p.alphaPeriod = record.floatAt(14);
    p.alphaAmount = record.floatAt(15);
    p.alphaRandomised = record.intAt(16);
    element->wiggler = wiggler;
}

namespace {
// A whole number of seconds in the file as ticks, held inside the integer range.
std::int32_t pauseTicks(std::int32_t seconds) {
    const std::int64_t ticks = static_cast<std::int64_t>(seconds) * TICKS_PER_SECOND;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ticks, INT32_MIN, INT32_MAX));
}
}  // namespace

void VySceneFileApplier::animatedTexture(ESceneElement* element, const ESceneRecordView& record) {
    delete element->animateTexture;
    auto* animation = new EAnimateTexture(element);
    animation->loop = record.intAt(1) == 1;
    animation->horizontalOn = record.intAt(2) == 1;
    animation->verticalOn = record.intAt(3) == 1;
    animation->horizontalReversed = record.intAt(4) == 1;
    animation->verticalReversed = record.intAt(5) == 1;
    animation->horizontalPause = pauseTicks(record.intAt(6));
    animation->verticalPause = pauseTicks(record.intAt(7));
    animation->horizontalDuration = record.floatAt(8) * static_cast<float>(TICKS_PER_SECOND);
    animation->verticalDuration = record.floatAt(9) * static_cast<float>(TICKS_PER_SECOND);
    animation->horizontalSpeed = record.floatAt(10);
    animation->verticalSpeed = record.floatAt(11);
    // A reversed direction starts one toggle behind; the vertical setting wins.
    if (animation->horizontalOn)
        animation->toggleCount = animation->horizontalReversed ? -1 : 0;
    if (animation->verticalOn)
        animation->toggleCount = animation->verticalReversed ? -1 : 0;
    element->animateTexture = animation;
}

void VyScene::loadSceneFile(const char* sceneFolder, const char* name) {
    ESceneLoader loader;
    EInternedString fileFolder = nullptr;
    if (!loader.openScene(sceneFolder, name, &fileFolder))
        return;
    const std::string path = loader.path();
    if (openSceneFiles.size() >= INCLUDE_DEPTH_LIMIT ||
        std::find(openSceneFiles.begin(), openSceneFiles.end(), path) != openSceneFiles.end()) {
        logMessage("Scene file %s includes itself; the include is skipped", path.c_str());
        return;
    }
    if (openSceneFiles.empty()) {
        includedSceneFiles = 0;
        includeLimitLogged = false;
    } else if (++includedSceneFiles > SCENE_INCLUDE_FILE_LIMIT) {
        if (!includeLimitLogged)
            logMessage("Scene file %s includes more than %d files; the rest are skipped", openSceneFiles[0].c_str(),
                       SCENE_INCLUDE_FILE_LIMIT);
        includeLimitLogged = true;
        return;
    }
    openSceneFiles.push_back(path);
    // The outermost file of this scene makes the name index its includes share.
    ElementNameIndex* outerIndex = sceneNameIndex;
    std::optional<ElementNameIndex> ownIndex;
    if (!sceneNameIndex || sceneNameIndex->scene != this)
        sceneNameIndex = &ownIndex.emplace(this);
    {
        VySceneFileApplier applier(this, &loader, fileFolder);
        loader.walkRecords([&applier](const auto& record) { applier.apply(record); });
    }
    sceneNameIndex = outerIndex;
    openSceneFiles.pop_back();
}

void VyScene::loadContent() {
    // One name index for the whole load: the group records of the files and then the update
    // order read it.
    ElementNameIndex* outerIndex = sceneNameIndex;
    ElementNameIndex names(this);
    sceneNameIndex = &names;
    loadSceneFile(folder, localName);
    const int elementCount = elements.count();
    const int trackCount = tracks.count();

    // A zoom zone without its own backdrop gets the frame registered for its background's size.
    bool framed = false;
    if (isZoomZone && !findElementByText("BACKDROP")) {
        if (ESceneElement* background = findElementByText("BACKGROUND")) {
            char frameName[FRAME_NAME_LENGTH + 1];
            std::snprintf(frameName, sizeof(frameName), "zz_%d_%d", roundToInt(background->baseWidth),
                          roundToInt(background->baseHeight));
            VyScene* frame = content ? content->findScene(frameName) : nullptr;
            if (frame) {
                loadSceneFile(frame->folder, frame->localName);
                char scriptPath[PATH_CAPACITY];
                std::snprintf(scriptPath, sizeof(scriptPath), "%s/%s.script", frame->folder ? frame->folder : "",
                              frameName);
                if (scriptContext)
                    scriptContext->loadScriptFile(scriptPath, &scriptContext->topLevelBlock, frameName);
                framed = true;
            }
        }
    }

    // The index has every name when the group records built it; else the order makes its own.
    buildUpdateOrder(names.used() ? &names.catchUp() : nullptr);
    sceneNameIndex = outerIndex;

    // The frame's root carries the scene's own elements and tracks with it.
    ESceneElement* root = framed ? findElementByText("BACKGROUND_ROOT") : nullptr;
    if (root) {
        const float rootX = root->xValue.payload.number;
        const float rootY = root->yValue.payload.number;
        const float rootZ = root->zValue.payload.number;
        for (int i = 0; i < elementCount; i++) {
            ESceneElement* element = elements[i];
            if (!element->parent) {
                element->xValue.setNumber(rootX + element->xValue.payload.number);
                element->yValue.setNumber(rootY + element->yValue.payload.number);
            }
            element->zValue.setNumber(rootZ + element->zValue.payload.number);
        }
        for (int i = 0; i < trackCount; i++) {
            ESceneElementProperty* track = tracks[i];
            ESceneElement* owner = track->element;
            float offset = 0.0f;
            if (track->target == &owner->zValue)
                offset = rootZ;
            else if (!owner->parent && track->target == &owner->xValue)
                offset = rootX;
            else if (!owner->parent && track->target == &owner->yValue)
                offset = rootY;
            else
                continue;
            for (int k = 0; k < track->keyCount; k++)
                track->keyValues[k] += offset;
        }
    }
    contentLoaded = true;
}
