/*
 * Plays a ball-chain game in which balls follow a path laid through control elements while the
 * player fires more from a gun that turns to the pointer. tick calls trySetUp until the needed
 * elements and script values are there, then runs events, ball updates, chain, shot, dying balls
 * and input in that order. Script events can ask for a reset in the middle of this, so the walking
 * flag turns the request into resetPending, which tick carries out at its end. The path is kept as
 * points one unit apart, so a ball's position is simply an index into it.
 */
#include "source/minigames/ball_chain/VySceneZuma.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/system/KSystem.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyInputState.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/minigames/VyMinigameScript.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"

using VyMinigameScript::bindNative;
using VyMinigameScript::elementOf;
using VyMinigameScript::elementsOf;

namespace {

EValue* variableValue(VyScene* scene, const char* name) {
    if (!scene->scriptContext)
        return nullptr;
    // The variable is created when the script has none, so a null result means that there is no
    // script context or the variable has no value object.
    VyScriptVariable* variable = scene->scriptContext->findOrCreateVariable(name);
    return variable ? variable->value : nullptr;
}

VySceneZuma* sceneZumaOf(VyScriptContext* context) {
    return context ? dynamic_cast<VySceneZuma*>(context->scene) : nullptr;
}

void resetZuma(VyScriptContext* context, void*) {
    VySceneZuma* scene = sceneZumaOf(context);
    if (!scene)
        return;
    // Resetting at once would delete balls that a loop further up the call stack is still going
    // through, so the request is left for the end of the tick.
    if (scene->walking) {
        scene->resetPending = true;
        return;
    }
    scene->reset(true);
}

void swapBulletsFunction(VyScriptContext* context, void*) {
    // No waiting is needed here, even during a tick: a swap changes the two bullets and their kind
    // numbers but not the ball arrays.
    if (VySceneZuma* scene = sceneZumaOf(context))
        scene->swapBullets();
}

// The direction of a step in degrees: 0 down the screen, 90 to the right.
float directionOf(float dx, float dy) {
    // dx comes first, which turns the usual atan2 angle around: (0, 1) gives 0, (1, 0) gives 90
    // and (-1, 0) gives -90. Code that turns such an angle back into a step must therefore use the
    // sine for x and the cosine for y.
    return std::atan2(dx, dy) * RADIANS_TO_DEGREES;
}

}  // namespace

// ---- Figure --------------------------------------------------------------------------------------

VySceneZuma::Figure::Figure(VySceneZuma* owner, ESceneElement* kindElement)
    : VyFigure(owner, kindElement, nullptr), zuma(owner) {
    // The angle the kind's element was given in the scene is added to the path's direction, so a
    // picture drawn at a slant keeps that slant along the way.
    angleOffset = kindElement ? numberOf(kindElement->angleValue) : 0.0f;
}

void VySceneZuma::Figure::setPathPos(int position) {
    if (zuma && zuma->pathLength() > 0) {
        // The lookup is clamped but the stored position isn't: on a path of 500 points, position
        // 520 shows the ball at the last point while pathPos stays 520. Without a path only the
        // number is stored.
        const EVector2& point = zuma->pathPoint(position);
        setX(point.x);
        setY(point.y);
        if (zuma->setting(zuma->ballsRotateSetting, 1.0f) != 0.0f)
            setAngle(zuma->pathAngle(position) + angleOffset);
    }
    pathPos = position;
}

// ---- The scene -----------------------------------------------------------------------------------

VySceneZuma::VySceneZuma(VySceneManager* owner) : VyScene(owner) {
    initState();
}

VyScene* makeZumaScene(VySceneManager* owner) {
    return new VySceneZuma(owner);
}

VySceneZuma::~VySceneZuma() {
    VyRenderImage::restore(renderElement, renderSurface, renderOwnPicture);
    // Passing false skips initState, which would make a new placeholder and bind script functions
    // again for a scene that is going away. The placeholder outlives reset and is deleted here.
    reset(false);
    delete placeholder;
    placeholder = nullptr;
}

void VySceneZuma::unloadContent() {
    // The render element gets its picture back and the balls and held kinds go while their
    // elements exist; the settings are bound again in the fresh script context.
    VyRenderImage::restore(renderElement, renderSurface, renderOwnPicture);
    reset(false);
    VyScene::unloadContent();
    initState();
}

// Returns the scene to its unstarted state, which sends tick back to trySetUp. The shot pointer is
// dropped without deletion and the ball arrays aren't touched, so on a used scene reset must have
// run first.
void VySceneZuma::initState() {
    chainRunning = true;
    started = false;
    controlPoints.clear();
    normalKinds.clear();
    renderElement = nullptr;
    gun = nullptr;
    pathPoints.clear();
    pathAngles.clear();
    splineLength = 0.0f;
    currentBullet = nextBullet = nullptr;
    currentKind = nextKind = 0;
    spawnPosition = SPAWN_POSITION;
    slowTimer = 0.0f;
    spawnedCount = destroyedCount = 0.0f;
    bombElement = slowElement = nullptr;
    shot = nullptr;
    velocityX = velocityY = 1.0f;
    insertionIndex = -1;
    delete placeholder;
    placeholder = new Figure(this, nullptr);
    // The placeholder has no element, and its kind of -1 can't be mistaken for an index into the
    // kinds.
    placeholder->kindIndex = -1;
    inserting = false;
    bindNative(scriptContext, "zuma_reset", resetZuma);
    bindNative(scriptContext, "swap_bullets", swapBulletsFunction);

    struct Binding {
        VyScriptVariable** slot;
        const char* name;
        float fallback;
    };
    const Binding numbers[] = {
        {&enableSetting, "#zuma_enable", 0.0f},
        {&specialChanceSetting, "#zuma_special_chance", 3.0f},
        {&bombRadiusSetting, "#zuma_bomb_radius", 10.0f},
        {&slowDurationSetting, "#zuma_slow_duration", 200.0f},
        {&bombChanceSetting, "#zuma_bomb_chanse", 3.0f},
        {&slowChanceSetting, "#zuma_slow_chanse", 3.0f},
        {&startSpeedSetting, "#zuma_start_speed", 40.0f},
        {&normalSpeedAfterSetting, "#zuma_normal_speed_after", 50.0f},
        {&normalSpeedSetting, "#zuma_normal_speed", 1.0f},
        {&backwardSpeedSetting, "#zuma_backward_speed", 5.0f},
        {&bulletSpeedSetting, "#zuma_bullet_speed", 40.0f},
        {&ballsRotateSetting, "#zuma_balls_rotate", 1.0f},
    };
    for (const Binding& binding : numbers) {
        *binding.slot = scriptContext ? scriptContext->findOrCreateVariable(binding.name) : nullptr;
        // The fallback is written only when the variable holds no number, so a value set by the
        // script wins. Without a script context the slots are null and setting returns its
        // caller's fallback.
        if (*binding.slot && (*binding.slot)->value && (*binding.slot)->value->type != vtNumber)
            (*binding.slot)->value->setNumber(binding.fallback);
    }
    const std::pair<VyScriptVariable**, const char*> elements[] = {
        {&specialParticleSetting, "#zuma_special_particle"}, {&destroyingParticleSetting, "#zuma_destroying_particle"},
        {&bombParticleSetting, "#zuma_bomb_particle"},       {&barrierParticleSetting, "#zuma_barrier_particle"},
        {&slowParticleSetting, "#zuma_slow_particle"},       {&clickIgnoreSetting, "#click_ignore_region"},
    };
    // These variables get no default, because elementSetting already answers null for a value that
    // holds no element.
    for (const auto& [slot, name] : elements)
        *slot = scriptContext ? scriptContext->findOrCreateVariable(name) : nullptr;
    barriers = nullptr;
    destroyedThisTick = specialDestroyed = false;
    // The entries are keyed by variable pointer, and the pointers have just been looked up again,
    // so old entries could belong to variables of an earlier script context.
    reportedSettings.clear();
}

void VySceneZuma::reset(bool reinitialise) {
    // The placeholder stays for initState to replace; during an insertion it is in the chain,
    // and is taken out of it here so that it is deleted once.
    if (insertionIndex != -1 && placeholder) {
        for (int i = 0; i < chain.count(); i++)
            if (chain[i] == placeholder)
                chain[i] = nullptr;
    }
    // deleteBalls accepts the null left in place of the placeholder, since deleting null does
    // nothing.
    deleteBalls(chain);
    deleteBalls(dying);
    deleteBalls(pathFigures);
    delete shot;
    shot = nullptr;
    insertionIndex = -1;
    inserting = false;
    pathPoints.clear();
    pathAngles.clear();
    splineLength = 0.0f;
    // The held references go after the figures: deleting a figure gives back its element's
    // resources, and the extra references keep the pictures in place until the last figure is
    // gone.
    releaseHeldElements();
    // The destructor passes false because nothing follows, and unloadContent because it calls
    // initState itself once the content is gone.
    if (reinitialise)
        initState();
}

void VySceneZuma::holdElement(ESceneElement* element) {
    held.hold(element);
}

void VySceneZuma::releaseHeldElements() {
    held.releaseAll();
}

float VySceneZuma::setting(VyScriptVariable* variable, float fallback) const {
    const EValue* value = variable ? variable->value : nullptr;
    return value && value->type == vtNumber ? value->payload.number : fallback;
}

float VySceneZuma::boundedSetting(VyScriptVariable* variable, float fallback, float low, float high) {
    const float value = setting(variable, fallback);
    // A NaN fails both comparisons and so doesn't pass as in range. The fallback must itself lie
    // between low and high: a null variable then returns here and never reaches the use of its
    // name below.
    if (value >= low && value <= high)
        return value;
    auto reported = std::find_if(reportedSettings.begin(), reportedSettings.end(),
                                 [&](const auto& entry) { return entry.first == variable; });
    // Each variable gets one entry, begun with the bit pattern of the fallback, and later calls
    // with the same variable find that entry again.
    if (reported == reportedSettings.end())
        reported = reportedSettings.insert(reported, {variable, std::bit_cast<std::uint32_t>(fallback)});
    return heldSetting(value, fallback, low, high, "ball chain", variable->name, reported->second);
}

ESceneElement* VySceneZuma::elementSetting(VyScriptVariable* variable) {
    return variable ? elementOf(variable->value) : nullptr;
}

const EVector2& VySceneZuma::pathPoint(int position) const {
    static const EVector2 none;
    if (pathPoints.empty())
        return none;
    // Positions outside the path give its nearest end: on 500 points, -3 reads point 0 and 600
    // reads point 499. The reference leads into pathPoints and is good only until the path is
    // changed.
    if (position < 0)
        position = 0;
    if (position >= int(pathPoints.size()))
        position = int(pathPoints.size()) - 1;
    return pathPoints[std::size_t(position)];
}

float VySceneZuma::pathAngle(int position) const {
    if (pathAngles.empty())
        return 0.0f;
    // Clamped in the same way as pathPoint, so a ball beyond an end takes the angle that belongs
    // to the point it is shown at.
    if (position < 0)
        position = 0;
    if (position >= int(pathAngles.size()))
        position = int(pathAngles.size()) - 1;
    return pathAngles[std::size_t(position)];
}

// The leading :: is needed because this member hides the free function of the same name.
void VySceneZuma::showKind(ESceneElement* bullet, ESceneElement* kind) {
    ::showKind(this, bullet, kind);
}

void VySceneZuma::swapBullets() {
    if (shot || !started || normalKinds.empty())
        return;
    // The pictures are exchanged while the numbers are still the old ones. With current 0 and next
    // 1, the current bullet shows kind 1 and the next one kind 0, and then the numbers become 1
    // and 0. Swapping the numbers first would leave the pictures as they were.
    showKind(currentBullet, normalKinds[std::size_t(nextKind)]);
    showKind(nextBullet, normalKinds[std::size_t(currentKind)]);
    std::swap(currentKind, nextKind);
}

// ---- Set-up and the path -----------------------------------------------------------------------

bool VySceneZuma::trySetUp() {
    // Each part is looked up only while it is still lacking, so repeated calls add what has
    // appeared since the last tick. Nothing starts until the full set is there.
    if (controlPoints.empty()) {
        if (EArray<EValue*>* points = EValue::asArray(variableValue(this, "#zuma_main_points")))
            controlPoints = elementsOf(points);
    }
    if (normalKinds.empty()) {
        if (EArray<EValue*>* kinds = EValue::asArray(variableValue(this, "$ball"))) {
            // "$ball" comes in two shapes. If its first entry is an array, that array lists the
            // normal kinds and the second entry the special ones; otherwise the whole list serves
            // as both.
            if (kinds->count() > 0 && (*kinds)[0] && (*kinds)[0]->type == vtArray) {
                normalKinds = elementsOf(EValue::asArray((*kinds)[0]));
                if (kinds->count() > 1)
                    specialKinds = elementsOf(EValue::asArray((*kinds)[1]));
            } else {
                normalKinds = elementsOf(kinds);
                specialKinds = normalKinds;
            }
        }
    }
    if (!renderElement && tickCount > 1) {
        ESceneElement* render = findElementByText("render");
        if (render && render->picture) {
            renderElement = render;
            // A reset clears renderElement but leaves the surface installed, so the element is
            // found again here and the surface isn't installed a second time.
            if (!renderSurface) {
                renderSurface = new VyRenderImage(this);
                VyRenderImage::install(render, renderSurface, renderOwnPicture);
            }
        }
    }
    if (!currentBullet || !nextBullet) {
        currentBullet = findElementByText("place_00");
        nextBullet = findElementByText("place_01");
        if (currentBullet)
            currentBullet->visible = true;
        if (nextBullet)
            nextBullet->visible = true;
    }
    if (!gun)
        gun = findElementByText("gun");
    // A length of 0 marks a path that hasn't been built. A path given up as too long keeps its
    // length, so it isn't computed again on each tick; its empty point list still holds back the
    // start.
    if (splineLength == 0.0f && !controlPoints.empty())
        buildPath();

    if (controlPoints.empty() || normalKinds.empty() || !renderElement || !gun || !currentBullet || !nextBullet ||
        pathPoints.empty())
        return false;
    // Balls are born at position 100 and leave 100 units before the end: a path of no more
    // than 101 units has no room for a ball.
    if (pathLength() <= SPAWN_POSITION + 1) {
        // trySetUp runs again on the next tick, so the flag keeps the message from being logged
        // each time.
        if (!shortPathReported)
            logMessage("Game: ball chain path of %d units is too short to play on, ERROR", pathLength());
        shortPathReported = true;
        return false;
    }
    ESceneElement* bomb = findElementByText("bomb");
    // The bomb and slow elements are optional. One without a picture counts as absent, and neither
    // holds back the start.
    bombElement = bomb && bomb->picture ? bomb : nullptr;
    ESceneElement* slow = findElementByText("slow");
    slowElement = slow && slow->picture ? slow : nullptr;
    // With a single kind both bullets show it.
    currentKind = 0;
    nextKind = normalKindCount() > 1 ? 1 : 0;
    showKind(currentBullet, normalKinds[std::size_t(currentKind)]);
    showKind(nextBullet, normalKinds[std::size_t(nextKind)]);
    for (ESceneElement* kind : normalKinds)
        holdElement(kind);
    // When both lists are the same, these calls add nothing, because an element already held is
    // skipped.
    for (ESceneElement* kind : specialKinds)
        holdElement(kind);
    holdElement(bombElement);
    holdElement(slowElement);
    const EValue* group = variableValue(this, "#zuma_barriers");
    barriers = group && group->type == vtGroup ? static_cast<ESceneGroup*>(group->payload.pointer) : nullptr;
    started = true;
    return true;
}

void VySceneZuma::buildPath() {
    const int n = int(controlPoints.size());
    if (n < 2)
        return;
    std::vector<EVector2> list(std::size_t(n + 2));
    for (int i = 0; i < n; i++) {
        ESceneElement* point = controlPoints[std::size_t(i)];
        list[std::size_t(i + 1)] = {point ? numberOf(point->xValue) : 0.0f, point ? numberOf(point->yValue) : 0.0f};
    }
    // A curve segment needs a neighbour on either side, so the first and last points are doubled.
    // Three control points make a list of five and give two segments.
    list[0] = list[1];
    list[std::size_t(n + 1)] = list[std::size_t(n)];

    // Uniform Catmull-Rom, 101 samples a segment (t from 0 in single-precision steps of 0.01
    // while below 1).
    std::vector<EVector2> samples;
    samples.reserve(std::size_t(101 * (n - 1) + 1));
    float length = 0.0f;
    for (int segment = 0; segment < n - 1; segment++) {
        const EVector2& p0 = list[std::size_t(segment)];
        const EVector2& p1 = list[std::size_t(segment + 1)];
        const EVector2& p2 = list[std::size_t(segment + 2)];
        const EVector2& p3 = list[std::size_t(segment + 3)];
        // resamplePath counts on 101 samples a segment to find the control points again, so a
        // change of this step must be matched there.
        for (float t = 0.0f; t < 1.0f; t += 0.01f) {
            const float t2 = t * t, t3 = t2 * t;
            // The four weights, halved, add up to 1. At t = 0 they are 0, 2, 0 and 0, which gives
            // p1 itself; at t = 0.5 they are -0.125, 1.125, 1.125 and -0.125, so the curve passes
            // between p1 and p2 with a slight pull from the outer points.
            const float a = -t + 2.0f * t2 - t3;
            const float b = 3.0f * t3 - 5.0f * t2 + 2.0f;
            const float c = t + 4.0f * t2 - 3.0f * t3;
            const float d = t3 - t2;
            const EVector2 point = {0.5f * (p0.x * a + p1.x * b + p2.x * c + p3.x * d),
                                    0.5f * (p0.y * a + p1.y * b + p2.y * c + p3.y * d)};
            if (!samples.empty()) {
                const float dx = point.x - samples.back().x, dy = point.y - samples.back().y;
                length += std::sqrt(dx * dx + dy * dy);
            }
            samples.push_back(point);
        }
    }
    splineLength = length;
    // A curve no longer than one unit isn't resampled, which leaves the path without points and
    // the scene unstarted.
    if (!samples.empty() && splineLength > 1.0f)
        resamplePath(samples);
}

// Turns the uneven curve samples into points one unit apart. A walker steps towards each sample
// until it is less than a unit away, then turns to the next one without stepping onto it. From (0,
// 0) towards (2.5, 0) it leaves points at (1, 0) and (2, 0), and the remaining half unit counts
// towards the next sample.
void VySceneZuma::resamplePath(const std::vector<EVector2>& samples) {
    pathPoints.clear();
    pathAngles.clear();
    deleteBalls(pathFigures);
    EVector2 walker = samples[0];
    pathPoints.push_back(walker);
    // A marker is a figure of a control element with its place on the path, so that drawBalls can
    // draw it between the balls. A null control gets none.
    auto addMarker = [&](std::size_t control, int position) {
        ESceneElement* element = control < controlPoints.size() ? controlPoints[control] : nullptr;
        if (!element)
            return;
        auto* marker = new Figure(this, element);
        marker->setX(numberOf(element->transform.absX));
        marker->setY(numberOf(element->transform.absY));
        marker->pathPos = position;
        pathFigures.append(marker);
    };
    addMarker(0, 0);
    if (!controlPoints.empty() && controlPoints[0])
        controlPoints[0]->visible = false;
    for (std::size_t j = 1; j < samples.size(); j++) {
        const EVector2& target = samples[j];
        for (;;) {
            const float dx = target.x - walker.x, dy = target.y - walker.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // Written as a negation so that a NaN distance also ends the loop.
            if (!(distance >= 1.0f))
                break;
            if (int(pathPoints.size()) >= PATH_POINT_LIMIT) {
                logMessage("Game: ball chain path of more than %d units is too long to play on, ERROR",
                           PATH_POINT_LIMIT);
                // An overlong path is dropped whole, markers included, so that trySetUp sees no
                // points and the scene doesn't start on part of it.
                pathPoints.clear();
                pathAngles.clear();
                deleteBalls(pathFigures);
                return;
            }
            walker.x += dx / distance;
            walker.y += dy / distance;
            pathPoints.push_back(walker);
            pathAngles.push_back(directionOf(dx, dy));
        }
        // Sample 101 is the first of the second segment and so lies on control point 1, sample 202
        // on control point 2. The samples end just before the last control point, so that one gets
        // no marker.
        if (j % 101 == 0) {
            const std::size_t control = j / 101;
            addMarker(control, int(pathPoints.size()));
            if (control < controlPoints.size() && controlPoints[control])
                controlPoints[control]->zValue.setNumber(5000.0f);
        }
    }
    // The angle of a point is the direction of the step that leaves it; the last point keeps
    // the direction it was reached in.
    pathAngles.push_back(pathAngles.empty() ? 0.0f : pathAngles.back());
}

// ---- Tick ----------------------------------------------------------------------------------------

void VySceneZuma::tick() {
    VyScene::tick();
    bindNative(scriptContext, "zuma_reset", resetZuma);
    if (!started) {
        trySetUp();
        return;
    }
    // From here until the flag is cleared, a script's "zuma_reset" only sets resetPending, which
    // keeps the arrays valid for the loops below.
    walking = true;
    if (destroyedThisTick) {
        const bool special = specialDestroyed;
        // The flags are cleared before the event runs, so balls destroyed as a result of it are
        // reported on the next tick.
        destroyedThisTick = specialDestroyed = false;
        const float value = special ? 1.0f : 0.0f;
        fireBallEvent("have_special", nullptr, &value, 1);
    }
    for (int i = 0; i < chain.count(); i++)
        chain[i]->update();
    if (chain.count() > 0 && !resetPending) {
        // The leading ball is the last entry of the chain. Its event gets the four ball numbers
        // and then the position as a percentage, the path length and the position: at 250 on a
        // path of 1000 the percentage is 250 / 10 = 25.
        Figure* first = chainBall(chain.count() - 1);
        const float length = float(pathLength());
        const float extra[3] = {float(first->pathPos) / (length * 0.01f), length, float(first->pathPos)};
        fireBallEvent("first_ball_position", first, extra, 3);
    }
    for (int i = 0; i < dying.count(); i++)
        dying[i]->update();

    VySceneManager* manager = content;
    const float pointerX = manager ? manager->interaction.pointerX : 0.0f;
    const float pointerY = manager ? manager->interaction.pointerY : 0.0f;
    if (gun)
        gun->angleValue.setNumber(directionOf(pointerX - numberOf(gun->xValue), pointerY - numberOf(gun->yValue)));

    // Each step can run script events, so resetPending is tested again before the next one. Once a
    // reset is due, the remaining steps are skipped, since the balls they would work on are about
    // to be deleted.
    if (!resetPending && setting(enableSetting, 0.0f) != 0.0f) {
        stepChain();
        if (!resetPending)
            stepShot();
        if (!resetPending)
            stepDying();
        if (!resetPending && manager && manager->interaction.pressEdge) {
            bool ignored = false;
            if (EArray<EValue*>* regions = clickIgnoreSetting ? EValue::asArray(clickIgnoreSetting->value) : nullptr) {
                // The first region under the pointer settles it and ends the loop. Entries that
                // hold no element are passed over.
                for (int i = 0; i < regions->count() && !ignored; i++)
                    if (ESceneElement* region = elementOf((*regions)[i]))
                        ignored = region->hitTestPointer(pointerX, pointerY);
            }
            if (!ignored)
                fire();
        }
        VyInputState* input = getInputState();
        if (!resetPending && input && input->buttonPressed[1]) {
            swapBullets();
            if (VyScriptFunction* function = VyMinigameScript::definedFunction(scriptContext, "onChangeFigure"))
                function->call(false, nullptr);
        }
    }
    if (shot && !resetPending)
        shot->update();
    // The walk must be over before reset deletes the balls. The scene is unstarted afterwards, so
    // the next tick goes to trySetUp.
    walking = false;
    if (resetPending) {
        resetPending = false;
        reset(true);
    }
}

void VySceneZuma::fire() {
    // One shot is in flight at a time; a click made meanwhile is dropped, not stored.
    if (shot || !started || normalKinds.empty() || !gun)
        return;
    VySceneManager* manager = content;
    const float pointerX = manager ? manager->interaction.pointerX : 0.0f;
    const float pointerY = manager ? manager->interaction.pointerY : 0.0f;
    const float gunX = numberOf(gun->xValue), gunY = numberOf(gun->yValue);
    const float a = directionOf(pointerX - gunX, pointerY - gunY);
    shot = makeBall(NORMAL, currentKind);
    if (currentBullet)
        currentBullet->visible = false;
    shot->setX(gunX);
    shot->setY(gunY);
    const unsigned short index = sinCosIndex(a);
    // A shot of no speed would never leave, and the game would take no other.
    const float speed = boundedSetting(bulletSpeedSetting, 40.0f, 1.0f, SPEED_LIMIT);
    // Sine goes with x and cosine with y because directionOf measures from straight down. At 90
    // degrees and a speed of 40 the velocity is about (40, 0), which is to the right.
    velocityX = speed * sinTable[index];
    velocityY = speed * cosTable[index];
    fireBallEvent("onGunFired", shot);
}

// ---- Drawing -------------------------------------------------------------------------------------

void VySceneZuma::drawBalls(float alpha) {
    if (!started)
        return;
    // The earlier value is put back at the end, not false, so that a draw made during a tick
    // doesn't lift the tick's own protection. A reset asked for while drawing waits for the end of
    // the next started tick.
    const bool wasWalking = walking;
    walking = true;
    auto marker = [&](int k) { return static_cast<Figure*>(pathFigures[k]); };
    int k = 0;
    if (pathFigures.count() > 0)
        pathFigures[0]->draw(alpha);
    for (int i = 0; i < chain.count(); i++) {
        Figure* ball = chainBall(i);
        // k is the last marker drawn, and the next one is drawn before the first ball that has
        // reached marker k. With markers at 0, 300 and 600, the marker of 300 comes before a ball
        // at 100 and the marker of 600 before a ball at 350, so that marker lies over the balls
        // that are still short of 300.
        while (k + 1 < pathFigures.count() && ball->pathPos >= marker(k)->pathPos) {
            k++;
            marker(k)->draw(alpha);
            endSpriteBatch();
        }
        ball->draw(alpha);
    }
    // Markers that no ball has brought up yet are drawn after the chain, and so over it.
    for (int rest = k + 1; rest < pathFigures.count(); rest++)
        pathFigures[rest]->draw(alpha);
    bool bombAnimating = false;
    for (int i = 0; i < dying.count(); i++) {
        const auto* ball = static_cast<Figure*>(dying[i]);
        if (ball->type == BOMB && ball->animating)
            bombAnimating = true;
    }
    for (int i = 0; i < dying.count(); i++) {
        auto* ball = static_cast<Figure*>(dying[i]);
        // While a dying bomb is animating, the other dying balls are drawn with alpha 0, which
        // leaves the bomb alone in view.
        ball->draw(bombAnimating && ball->type != BOMB ? 0.0f : alpha);
    }
    if (shot)
        shot->draw(alpha);
    walking = wasWalking;
}

// ---- Events and balls ----------------------------------------------------------------------------

void VySceneZuma::fireBallEvent(const char* name, const Figure* ball, const float* extra, int extraCount) {
    VyScriptFunction* function = VyMinigameScript::definedFunction(scriptContext, name);
    if (!function)
        return;
    // The order is type, kind, x, y and then the extras, up to eight numbers in all. Without a
    // ball the extras begin at the first formal, which is how "have_special" gets its flag.
    float values[8] = {};
    int count = 0;
    if (ball) {
        values[0] = float(ball->type);
        values[1] = float(ball->kindIndex);
        values[2] = ball->x;
        values[3] = ball->y;
        count = 4;
    }
    for (int i = 0; i < extraCount && count < 8; i++)
        values[count++] = extra[i];
    VyMinigameScript::setNumberArguments(function, values, count);
    function->call(false, nullptr);
}

VySceneZuma::Figure* VySceneZuma::makeBall(int type, int kind) {
    // A kind out of range, or a bomb or slow element that wasn't found, leaves this null. The ball
    // is still made, and the caller owns it.
    ESceneElement* element = nullptr;
    if (type == NORMAL && kind >= 0 && kind < normalKindCount())
        element = normalKinds[std::size_t(kind)];
    else if (type == SPECIAL && kind >= 0 && kind < int(specialKinds.size()))
        element = specialKinds[std::size_t(kind)];
    else if (type == BOMB)
        element = bombElement;
    else if (type == SLOW)
        element = slowElement;
    auto* ball = new Figure(this, element);
    ball->type = type;
    ball->kindIndex = kind;
    return ball;
}

void VySceneZuma::deleteBalls(EArray<VyFigure*>& balls) {
    for (int i = 0; i < balls.count(); i++) {
        // The cast requires that the array holds nothing but Figure objects or null.
        delete static_cast<Figure*>(balls[i]);
        balls[i] = nullptr;
    }
    balls.removeAll();
}

void VySceneZuma::attachParticle(Figure* ball, ESceneElement* particle) {
    if (!ball || !particle)
        return;
    // The particle element is held before a figure shows it, so that deleting one such figure
    // doesn't take its resources from the others.
    holdElement(particle);
    auto* figure = new VyFigure(this, particle);
    figure->setX(ball->x);
    figure->setY(ball->y);
    ball->addChild(figure);
}

void VySceneZuma::insertIntoChain(int index, Figure* ball) {
    if (index < 0)
        index = 0;
    if (index >= chain.count()) {
        chain.append(ball);
        return;
    }
    // insertAt opens a gap that is filled at once. In a chain of five, inserting at 2 moves the
    // old entries 2 to 4 to 3 to 5. An index past the end was appended above, and path positions
    // aren't changed here.
    chain.insertAt(index);
    chain[index] = ball;
}

void VySceneZuma::removeFromChain(int index) {
    if (index < 0 || index >= chain.count())
        return;
    // Later entries move down by one, which keeps the chain in order. The ball itself isn't
    // deleted, so the caller must keep its pointer beforehand and decide what becomes of it.
    for (int i = index; i + 1 < chain.count(); i++)
        chain[i] = chain[i + 1];
    chain.truncate(chain.count() - 1);
}
