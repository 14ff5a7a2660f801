/*
 * Runs a puzzle in which strings join pins and the player wins once no two strings cross or meet
 * at too sharp an angle. The pins are picked from the scene's elements after loading, and strings
 * are then added between them one by one. While the puzzle is active, each tick tests the strings
 * in pairs and marks the tangled ones, and drawing uses those marks to choose a figure. When
 * nothing is tangled the puzzle stops itself and calls the script's "on_untangle_game_over". Saves
 * hold just the pin names of each string, so the pins must be in place before a save is read.
 */
#include "source/minigames/untangle/VySceneUntangle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <pugixml.hpp>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/game/inventory/VyFigure.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/base/EMath.h"

namespace {

// Compared with cross products of segment vectors, not with distances.
constexpr float EPSILON = 0.0001f;

EVector2 pinPoint(const ESceneElement* pin) {
    return {numberOf(pin->xValue), numberOf(pin->yValue)};
}

// The segment shortened by one unit at both ends along its own direction.
void shorten(EVector2 a, EVector2 b, EVector2* outA, EVector2* outB, float* theta) {
    // The angle points from b to a, so subtracting the unit vector at a and adding it at b moves
    // both ends inwards. With a = (10, 0) and b = (0, 0) the angle is 0 and the ends become (9, 0)
    // and (1, 0). Without this, two strings on the same pin would meet there and count as
    // crossing.
    const float angle = std::atan2(a.y - b.y, a.x - b.x);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *outA = {a.x - c, a.y - s};
    *outB = {b.x + c, b.y + s};
    if (theta)
        *theta = angle;
}

float distance(EVector2 a, EVector2 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// The number held by the scene variable, found or created in the scene's script.
const EValue* sceneNumber(VyScene* scene, const char* name) {
    if (!scene->scriptContext)
        return nullptr;
    // Looking a setting up may create it, so a scene that never set it gets null here unless the
    // value is a number. Callers then keep their own default.
    VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable(name);
    const EValue* value = variable ? variable->value : nullptr;
    return value && value->type == vtNumber ? value : nullptr;
}

bool isNumberOne(VyScene* scene, const char* name) {
    const EValue* value = sceneNumber(scene, name);
    return value && value->payload.number == 1.0f;
}

}  // namespace

// ---- Strings -----------------------------------------------------------------------------------

VySceneUntangle::UntangleString::UntangleString(ESceneElement* first, ESceneElement* second, VyScene* owner,
                                                bool stretched)
    : pinA(first), pinB(second), scene(owner), stretch(stretched) {}

VySceneUntangle::UntangleString::~UntangleString() {
    delete normalFigure;
    delete tangledFigure;
}

// Takes full pin positions and shortens them itself. The per-tick check calls crossingOfShortened
// directly, because it has the shortened ends already; shortening twice would take two units off
// each end.
EVector2 VySceneUntangle::UntangleString::crossingOf(EVector2 a, EVector2 b, EVector2 c, EVector2 d) {
    EVector2 a1, b1, c1, d1;
    shorten(a, b, &a1, &b1, nullptr);
    shorten(c, d, &c1, &d1, nullptr);
    return crossingOfShortened(a1, b1, c1, d1);
}

EVector2 VySceneUntangle::UntangleString::crossingOfShortened(EVector2 a1, EVector2 b1, EVector2 c1, EVector2 d1) {
    const EVector2 u{b1.x - a1.x, b1.y - a1.y};
    const EVector2 v{d1.x - c1.x, d1.y - c1.y};
    // Solves a1 + ta * u = c1 + tb * v with cross products. For (0, 0)-(10, 0) and (5, -5)-(5, 5),
    // den is 100 and nA and nB are both 50, so ta = tb = 0.5 and the crossing is at (5, 0).
    const float den = u.x * v.y - u.y * v.x;
    const float nA = (a1.y - c1.y) * v.x - (a1.x - c1.x) * v.y;
    const float nB = (a1.y - c1.y) * u.x - (a1.x - c1.x) * u.y;
    // All three near zero means that both segments lie on one line, where no single crossing point
    // exists. The middle of the first is returned so that the caller sees a crossing. This must
    // come before the division, as den is zero here.
    if (std::fabs(nA) < EPSILON && std::fabs(nB) < EPSILON && std::fabs(den) < EPSILON)
        return {(a1.x + b1.x) / 2.0f, (a1.y + b1.y) / 2.0f};
    if (std::fabs(den) >= EPSILON) {
        const float ta = nA / den;
        const float tb = nB / den;
        // The lines cross somewhere, but the segments do so only if the point lies within both,
        // ends included.
        if (ta >= 0.0f && ta <= 1.0f && tb >= 0.0f && tb <= 1.0f)
            return {a1.x + ta * u.x, a1.y + ta * u.y};
    }
    return {NO_CROSSING, NO_CROSSING};
}

EVector2 VySceneUntangle::UntangleString::crossing(const UntangleString& first, const UntangleString& second) {
    return crossingOf(pinPoint(first.pinA), pinPoint(first.pinB), pinPoint(second.pinA), pinPoint(second.pinB));
}

// Gives the angle in degrees between two strings at the pin they share. pins and points run in
// parallel: entries 0 and 1 are the first string, 2 and 3 the second. NO_ANGLE is returned when no
// pin is shared or fewer than two other pins remain.
float VySceneUntangle::UntangleString::angleOf(const void* const pins[4], const EVector2 points[4]) {
    int shared = -1;
    for (int k = 1; k < 4 && shared < 0; k++) {
        for (int j = 0; j < k; j++) {
            if (pins[j] == pins[k]) {
                shared = j;
                break;
            }
        }
    }
    if (shared < 0)
        return NO_ANGLE;
    const void* middle = pins[shared];
    int f = -1;
    int g = -1;
    // Finds the two far ends, which must differ from the shared pin and from each other. Two
    // strings over the same pair of pins leave g unset and have no angle.
    for (int k = 0; k < 4; k++) {
        if (pins[k] == middle)
            continue;
        if (f < 0) {
            f = k;
        } else if (pins[k] != pins[f]) {
            g = k;
            break;
        }
    }
    if (f < 0 || g < 0)
        return NO_ANGLE;
    const float e = distance(points[f], points[g]);
    const float d = distance(points[shared], points[g]);
    const float fLength = distance(points[shared], points[f]);
    // Pins on top of one another make no angle; rounding can push the cosine of nearly
    // collinear strings just past +-1, which acos would turn into NaN (never tangled).
    if (fLength == 0.0f || d == 0.0f)
        return NO_ANGLE;
    // Law of cosines, with e opposite the shared pin. With the shared pin at (0, 0) and the others
    // at (3, 0) and (0, 4), the cosine is (9 + 16 - 25) / 24 = 0, which gives 90 degrees.
    const float cosine = std::clamp((fLength * fLength + d * d - e * e) / (2.0f * fLength * d), -1.0f, 1.0f);
    return std::acos(cosine) * DEGREES_PER_RADIAN;
}

float VySceneUntangle::UntangleString::angleAtSharedPin(const UntangleString& first, const UntangleString& second) {
    const void* const pins[4] = {first.pinA, first.pinB, second.pinA, second.pinB};
    const EVector2 points[4] = {pinPoint(first.pinA), pinPoint(first.pinB), pinPoint(second.pinA),
                                pinPoint(second.pinB)};
    return angleOf(pins, points);
}

// ---- Scene -------------------------------------------------------------------------------------

VySceneUntangle::VySceneUntangle(VySceneManager* owner) : VyScene(owner) {}

// The strings are owned and deleted; the pins are the scene's elements and are just dropped from
// the list.
VySceneUntangle::~VySceneUntangle() {
    deleteStrings();
    pins.removeAll();
}

VyScene* makeUntangleScene(VySceneManager* owner) {
    return new VySceneUntangle(owner);
}

void VySceneUntangle::deleteStrings() {
    strings.deleteAll();
}

// Pins are appended without emptying the list first, so a caller that runs this again must clear
// them beforehand, as clearStrings and unloadContent do.
void VySceneUntangle::afterContentLoaded() {
    if (strings.count() > 0)
        deleteStrings();
    static constexpr char PIN_PREFIX[] = "untangle_pin_";
    for (ESceneElement* element : elements) {
        // The size of the array counts the closing zero, so one is taken off to compare the prefix
        // alone.
        if (element && element->name && std::strncmp(element->name, PIN_PREFIX, sizeof PIN_PREFIX - 1) == 0)
            pins.append(element);
    }
    if (pins.count() == 0) {
        reportEngineMessage("This scene is Untangle mini game but has no pins. Player can't play it.");
        return;
    }
    active = true;
    if (const EValue* angle = sceneNumber(this, "#UNTANGLE_LOW_ANGLE"))
        minimumAngle = angle->payload.number;
    // With this on, the strings are still drawn after the puzzle has been solved.
    if (const EValue* keep = sceneNumber(this, "#UNTANGLE_KEEP_STRINGS"))
        keepStrings = keep->payload.number == 1.0f;
    if (const EValue* stretch = sceneNumber(this, "#UNTANGLE_STRETCH_STRINGS"))
        stretchStrings = stretch->payload.number == 1.0f;
}

// The strings point at pins and are dropped before the base class unloads the content. Clearing
// active keeps later ticks from checking.
void VySceneUntangle::unloadContent() {
    deleteStrings();
    pins.removeAll();
    active = false;
    VyScene::unloadContent();
}

// Returns false and adds nothing when a pin is null, a base element is missing or the pair is
// already joined. The pair is compared in both directions, so B-A is a duplicate of A-B.
bool VySceneUntangle::addString(ESceneElement* first, ESceneElement* second) {
    if (!first || !second)
        return false;
    ESceneElement* normal = findElementByText("untangle_string");
    ESceneElement* tangled = findElementByText("untangle_string_tangled");
    if (!normal || !tangled) {
        reportEngineMessage("new_untangle_string() called but cannot find base elements in scene.");
        return false;
    }
    // A save read over the strings the script has made would double them, and two identical
    // strings always count as crossing: the puzzle could never be solved.
    for (const UntangleString* string : strings) {
        if ((string->pinA == first && string->pinB == second) || (string->pinA == second && string->pinB == first)) {
            logMessage("Untangle: a string between \"%s\" and \"%s\" exists already; no second one is made",
                       first->name ? first->name : "", second->name ? second->name : "");
            return false;
        }
    }
    // The stretch setting is copied into the string, so a later change of the setting affects new
    // strings only.
    auto* string = new UntangleString(first, second, this, stretchStrings);
    if (string->stretch) {
        // A stretched string is placed by its A end alone, so the pivot has to be set before the
        // figures are built from these elements.
        normal->transform.pivotX.setNumber(1.0f);
        tangled->transform.pivotX.setNumber(1.0f);
    }
    string->normalFigure = new VyFigure(this, normal);
    string->tangledFigure = new VyFigure(this, tangled);
    // drawUntangleStrings later compares against this depth to know when the strings' turn has
    // come.
    stringDepth = numberOf(normal->zValue);
    strings.append(string);
    return true;
}

// Besides removing the strings, this finds the pins again, rereads the settings and makes the
// puzzle active, which lets a script begin another round after a win.
void VySceneUntangle::clearStrings() {
    deleteStrings();
    pins.removeAll();
    afterContentLoaded();
}

void VySceneUntangle::tick() {
    VyScene::tick();
    if (active)
        checkStrings();
}

void VySceneUntangle::checkStrings() {
    const int count = strings.count();
    // Each string's shortened ends once per tick, not once per pair.
    struct Ends {
        EVector2 a, b;
    };
    // Kept between calls so that its memory is reused from tick to tick.
    thread_local std::vector<Ends> ends;
    ends.resize(std::size_t(count));
    for (int i = 0; i < count; i++) {
        UntangleString* string = strings[i];
        // All marks are cleared before any pair is tested, because a pair marks both of its
        // strings and a later reset would wipe out a result.
        string->tangled = false;
        shorten(pinPoint(string->pinA), pinPoint(string->pinB), &ends[std::size_t(i)].a, &ends[std::size_t(i)].b,
                nullptr);
    }
    bool anyTangled = false;
    for (int i = 0; i < count; i++) {
        UntangleString* first = strings[i];
        for (int j = 0; j < count; j++) {
            // A string lies on its own line and would count as crossing itself.
            if (i == j)
                continue;
            UntangleString* second = strings[j];
            const EVector2 point = UntangleString::crossingOfShortened(ends[std::size_t(i)].a, ends[std::size_t(i)].b,
                                                                       ends[std::size_t(j)].a, ends[std::size_t(j)].b);
            // Strings that share no pin have no angle to test.
            const bool sharing = first->pinA == second->pinA || first->pinA == second->pinB ||
                                 first->pinB == second->pinA || first->pinB == second->pinB ||
                                 first->pinA == first->pinB || second->pinA == second->pinB;
            const float angle = sharing ? UntangleString::angleAtSharedPin(*first, *second) : NO_ANGLE;
            // Strings can be tangled without crossing: with a minimum angle of 10, two strings
            // meeting at 6 degrees are tangled, while exactly 10 is allowed.
            if ((point.x != NO_CROSSING && point.y != NO_CROSSING) || minimumAngle > angle) {
                first->tangled = true;
                second->tangled = true;
                anyTangled = true;
            }
        }
    }
    // An empty board is not a win, since the script may not have added its strings yet. The script
    // can also hold the win back by setting the block variable to 1; the tangled marks are still
    // updated, and the next tick tests again.
    if (anyTangled || count == 0 || isNumberOne(this, "#UNTANGLE_BLOCK_CHECK") || !scriptContext)
        return;
    // The puzzle stops before the script hears of it: a handler that starts the next round
    // leaves that round running.
    active = false;
    if (VyScriptFunction* gameOver = scriptContext->findOrCreateFunction(internString("on_untangle_game_over")))
        gameOver->call(true, nullptr);
}

void VySceneUntangle::draw(float alpha, ESceneGroup* group, bool setView) {
    VyScene::draw(alpha, group, setView);
}

// The depths are compared exactly, so the strings are drawn when the caller passes the same depth
// as the "untangle_string" element had when the last string was added.
void VySceneUntangle::drawUntangleStrings(float elementDepth) {
    if (pins.count() > 0 && elementDepth == stringDepth)
        drawStrings();
}

void VySceneUntangle::drawStrings() {
    if (!active && !keepStrings)
        return;
    for (UntangleString* string : strings) {
        if (!string->pinA || !string->pinB || !string->normalFigure || !string->tangledFigure)
            continue;
        VyFigure* figure = string->tangled ? string->tangledFigure : string->normalFigure;
        EVector2 a, b;
        float theta = 0.0f;
        // The ends are worked out from the pins on each draw, so the strings follow pins that
        // move.
        shorten(pinPoint(string->pinA), pinPoint(string->pinB), &a, &b, &theta);
        const float length = distance(a, b);
        // A string shortened to nothing has no direction to lay pieces along; one between pins
        // too far apart for a float has no length to lay them on.
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        figure->setAngle(1.0f - theta * DEGREES_PER_RADIAN);
        if (string->stretch) {
            // One figure is widened to cover the whole length, instead of being repeated along it.
            figure->setWidth(length);
            figure->setX(a.x);
            figure->setY(a.y);
            figure->draw(1.0f);
            continue;
        }
        // Pieces overlap by one unit to leave no gaps. A figure 16 wide at scale 1 gives a step of
        // 15, so if the piece limit does not widen that, a length of 100 takes pieces at 0, 15 and
        // so on up to 90, seven in all. The lower bound of 1 keeps a tiny figure from giving a
        // zero step.
        const int step = std::max(1, int(roundToInt(figure->scaleX * figure->width)) - 1);
        // Pieces lie one step apart; a string longer than any screen shows lays at most
        // PIECE_LIMIT of them, spread evenly. They are counted, not found by adding steps to a
        // float, which stops growing once it is large enough.
        const float spacing = std::max(float(step), length / float(PIECE_LIMIT));
        const int pieces = int(length / spacing);
        for (int i = 0; i <= pieces; i++) {
            const float s = float(i) * spacing;
            figure->setX(float(roundToInt(a.x + (b.x - a.x) * s / length)));
            figure->setY(float(roundToInt(a.y + (b.y - a.y) * s / length)));
            figure->draw(1.0f);
        }
    }
}

// ---- Saves -------------------------------------------------------------------------------------

bool VySceneUntangle::serializeBinary(VySaveStream* stream) {
    // The base scene's data comes first in the stream, then the count, then two pin names per
    // string. Reading and writing must keep this order.
    if (!VyScene::serializeBinary(stream))
        return false;
    std::int32_t count = stream->isWriting() ? std::int32_t(strings.count()) : 0;
    if (!stream->serializeInt(count))
        return false;
    if (stream->isWriting()) {
        for (UntangleString* string : strings) {
            EInternedString first = string->pinA ? string->pinA->name : nullptr;
            EInternedString second = string->pinB ? string->pinB->name : nullptr;
            if (!stream->serializeString(first) || !stream->serializeString(second))
                return false;
        }
        return true;
    }
    // Each string takes two texts of at least a length each: a count the rest of the file
    // cannot hold is damage.
    if (count < 0 || count > stream->remainingBytes() / 8)
        return false;
    for (std::int32_t i = 0; i < count; i++) {
        EInternedString first = nullptr;
        EInternedString second = nullptr;
        if (!stream->serializeString(first) || !stream->serializeString(second))
            return false;
        // A name that matches no element gives a null pin, and addString refuses it. The result is
        // ignored so that one lost pin does not stop the rest of the save from being read.
        addString(first ? findElement(first) : nullptr, second ? findElement(second) : nullptr);
    }
    return true;
}

bool VySceneUntangle::serializeXml(VySaveArchive* archive) {
    VyScene::serializeXml(archive);
    if (!archive || !archive->currentNode)
        return true;
    if (archive->isWriting()) {
        VySaveNode list = archive->currentNode.append_child("MG_UNTANGLE");
        for (UntangleString* string : strings) {
            VySaveNode entry = list.append_child("UntangleElement");
            const char* first = string->pinA && string->pinA->name ? string->pinA->name : "";
            const char* second = string->pinB && string->pinB->name ? string->pinB->name : "";
            entry.append_child("StartElement").text().set(first);
            entry.append_child("StopElement").text().set(second);
        }
        return true;
    }
    // A save without this node gives an empty pugixml node, whose loop simply does not run.
    const VySaveNode list = archive->currentNode.child("MG_UNTANGLE");
    for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
        const pugi::xml_node first = entry.child("StartElement");
        const pugi::xml_node second = entry.child("StopElement");
        // An entry lacking either end is skipped, and reading goes on with the next.
        if (!first || !second)
            continue;
        addString(findElementByText(first.text().get()), findElementByText(second.text().get()));
    }
    return true;
}
