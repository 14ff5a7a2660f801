// The animation and fade commands, which drive an element's own timeline: frame animations, the
// closure run when an animation ends, curve paths played as two keyframe tracks, and show/hide
// fades. Each plain form keeps the content busy while its work runs; its "_fx" twin does the
// same work without blocking.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementProperty.h"
#include "source/SceneObjects/elements/VyAnimationLimits.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptElementCommands.h"

namespace {

void raiseActivity(VyScriptContext* context, int count = 1) {
    if (context->content)
        context->content->activityCount += count;
}

// Script animation positions are seconds; the frame player counts negative ticks. A position
// beyond an hour is held there, said as a script error.
int framePosition(VyScriptContext* context, float seconds) {
    if (std::fabs(seconds) > LONGEST_ANIMATION_SECONDS) {
        const float held = std::copysign(LONGEST_ANIMATION_SECONDS, seconds);
        reportScriptError(context, "Animation position %g beyond an hour, %g used", double(seconds), double(held));
        seconds = held;
    }
    return roundedTicks(-seconds);
}

// A group's own range is in tenths of a second (ten frame positions a step); the scene file's
// reader holds it within the hour, and a range set otherwise is held there as a script's
// position is.
int groupPosition(VyScriptContext* context, std::int32_t setting) {
    return framePosition(context, float(setting) / 10.0f);
}

void animate(VyScriptContext* context, VyScriptCommand* command, bool fx) {
    EValue* last = readSlot(context, command, 2);
    EValue* speed = readSlot(context, command, 3);
    const bool lastGiven = last && last->type == vtNumber;
    const bool speedGiven = speed && speed->type == vtNumber;
    const float first = slotNumber(context, command, 1, 0.0f);
    const int from = framePosition(context, first);
    const int to = lastGiven ? framePosition(context, last->payload.number) : from;
    const float rate = speedGiven ? speed->payload.number : 1.0f;
    const bool counts = !fx && from < 0;

    if (ESceneElement* element = elementSlot(context, command, 0)) {
        element->playFrames(from, to, rate, fx, command->makeClosure(context, 4, fx));
        if (counts)
            raiseActivity(context);
        return;
    }
    ESceneGroup* group = command->groupParameter(context);
    if (!group) {
        command->runBlockParameter(context, 4, false);
        return;
    }
    if (lastGiven || speedGiven) {
        for (ESceneElement* member : group->members) {
            if (!member)
                continue;
            member->savedState = true;
            member->playFrames(from, to, rate, fx, command->makeClosure(context, 4, fx));
            if (counts)
                raiseActivity(context);
        }
        return;
    }
    // Only a speed: every member plays the group's own range.
    const float groupSpeed = slotNumber(context, command, 1, 1.0f);
    const int groupFrom = groupPosition(context, group->firstSetting);
    const int groupTo = groupPosition(context, group->secondSetting);
    for (ESceneElement* member : group->members) {
        if (!member)
            continue;
        member->savedState = true;
        member->playFrames(groupFrom, groupTo, groupSpeed, fx, command->makeClosure(context, 4, fx));
    }
}

void afterAnimate(VyScriptContext* context, VyScriptCommand* command, bool fx) {
    if (ESceneElement* element = elementSlot(context, command, 0)) {
        VyScriptClosure* closure = command->makeClosure(context, 1, fx);
        // A closure still waiting from an earlier call would never run: it is replaced.
        if (element->afterAnimateClosure && element->afterAnimateClosure != closure)
            delete element->afterAnimateClosure;
        element->afterAnimateClosure = closure;
        element->afterAnimate = true;
        element->afterAnimateNonBlocking = fx;
    }
    if (!fx)
        raiseActivity(context);
}

// The point of the curve at t by repeated linear interpolation of the control points.
void curvePoint(std::vector<float>& xs, std::vector<float>& ys, const std::vector<float>& px,
                const std::vector<float>& py, float t, float* x, float* y) {
    xs = px;
    ys = py;
    for (size_t level = xs.size(); level > 1; level--) {
        for (size_t j = 0; j + 1 < level; j++) {
            xs[j] = xs[j] + (xs[j + 1] - xs[j]) * t;
            ys[j] = ys[j] + (ys[j + 1] - ys[j]) * t;
        }
    }
    *x = xs[0];
    *y = ys[0];
}

// Takes the element's earlier curve path off the scene's track list.
void dropEarlierPath(VyScene* scene, const ESceneElement* element) {
    for (int i = scene->tracks.count() - 1; i >= 0; i--) {
        ESceneElementProperty* track = scene->tracks[i];
        if (track && track->scriptPath && track->element == element)
            scene->tracks.remove(track);
    }
}

ESceneElementProperty* pathTrack(VyScene* scene, ESceneElement* element, EValue* target, int keys) {
    ESceneElementProperty* track = scene->trackPool.produce();
    track->bind(element, keys, target);
    track->scriptPath = true;
    scene->tracks.append(track);
    return track;
}

void beizerAnimate(VyScriptContext* context, VyScriptCommand* command, bool fx) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element) {
        context->reportError("Prvi parametar mora biti element koji ce se animirat");
        return;
    }
    EArray<EValue*>* array = EValue::asArray(readSlot(context, command, 1));
    if (!array) {
        context->reportError("Drugi parametar mora biti niz sa x i y koordinatama!");
        return;
    }
    const int length = array->count();
    if (length < 4 || length % 2 != 0) {
        context->reportError("Drugi parametar mora biti niz najmanje duzine 4 tj. dvije tacke: [x,y,x,y]");
        return;
    }
    // A path samples one key a tick: past an hour its keys would run to the hundred million,
    // and past what an int counts the key count itself would overflow.
    EValue* duration = readSlot(context, command, 2);
    if (!duration || duration->type != vtNumber || !(duration->payload.number >= 0.01f) ||
        duration->payload.number > LONGEST_ANIMATION_SECONDS) {
        context->reportError("Treci parametar mora biti duzina animacije u sekundama, ne manji od 1 stotinke");
        return;
    }
    VyScene* scene = element->scene;
    if (!scene)
        return;
    const float seconds = duration->payload.number;
    const float hundredths = seconds * TICKS_PER_SECOND;
    const int ticks = truncatedTicks(seconds);
    const int firstKey = truncatedTicks(-seconds);

    std::vector<float> px, py;
    for (int i = 0; i + 1 < length; i += 2) {
        const EValue* x = (*array)[i];
        const EValue* y = (*array)[i + 1];
        px.push_back(x && x->type == vtNumber ? x->payload.number : 0.0f);
        py.push_back(y && y->type == vtNumber ? y->payload.number : 0.0f);
    }

    // A new path replaces the element's earlier one instead of both writing "x" and "y".
    dropEarlierPath(scene, element);
    ESceneElementProperty* xTrack = pathTrack(scene, element, &element->xValue, ticks + 1);
    ESceneElementProperty* yTrack = pathTrack(scene, element, &element->yValue, ticks + 1);
    std::vector<float> xs, ys;
    for (int i = 0; i <= ticks; i++) {
        const float t = i == ticks ? 0.0f : 1.0f - static_cast<float>(i) / hundredths;
        float x, y;
        curvePoint(xs, ys, px, py, t, &x, &y);
        for (ESceneElementProperty* track : {xTrack, yTrack}) {
            if (!track->keyFrames || !track->keyValues)
                continue;
            track->keyFrames[i] = firstKey + i;
            track->keyValues[i] = track == xTrack ? x : y;
            track->keyCount = i + 1;
        }
    }
    element->trackLength = 0;
    element->playFrames(0, firstKey, 1.0f, fx, command->makeClosure(context, 3, fx));
}

void fade(VyScriptContext* context, VyScriptCommand* command, int show, bool fx, bool invert) {
    const int ticks = roundedTicks(slotNumber(context, command, 1, 0.0f));
    int started = 0;
    const bool target = forEachTargetElement(context, command, [&](ESceneElement* element) {
        const bool shows = invert ? !element->visible : show != 0;
        element->startFade(shows, ticks, fx, command->makeClosure(context, 2, fx));
        started++;
    });
    if (invert) {
        if (!fx)
            raiseActivity(context);
        return;
    }
    if (!target) {
        command->runBlockParameter(context, 2, false);
        return;
    }
    if (!fx)
        raiseActivity(context, started);
}

void scriptAnimate(VyScriptContext* context, VyScriptCommand* command) {
    animate(context, command, false);
}

void scriptAnimateFx(VyScriptContext* context, VyScriptCommand* command) {
    animate(context, command, true);
}

void scriptAfterAnimate(VyScriptContext* context, VyScriptCommand* command) {
    afterAnimate(context, command, false);
}

void scriptAfterAnimateFx(VyScriptContext* context, VyScriptCommand* command) {
    afterAnimate(context, command, true);
}

void scriptBeizerAnimate(VyScriptContext* context, VyScriptCommand* command) {
    beizerAnimate(context, command, false);
}

void scriptBeizerAnimateFx(VyScriptContext* context, VyScriptCommand* command) {
    beizerAnimate(context, command, true);
}

void scriptFadeIn(VyScriptContext* context, VyScriptCommand* command) {
    fade(context, command, 1, false, false);
}

void scriptFadeInFx(VyScriptContext* context, VyScriptCommand* command) {
    fade(context, command, 1, true, false);
}

void scriptFadeOut(VyScriptContext* context, VyScriptCommand* command) {
    fade(context, command, 0, false, false);
}

void scriptFadeOutFx(VyScriptContext* context, VyScriptCommand* command) {
    fade(context, command, 0, true, false);
}

void scriptInvert(VyScriptContext* context, VyScriptCommand* command) {
    fade(context, command, 0, false, true);
}

void scriptInvertFx(VyScriptContext* context, VyScriptCommand* command) {
    fade(context, command, 0, true, true);
}

const VyScriptCommandRow animationRows[] = {
    {CMD_animate, SCRIPT_COMMAND_ORDINARY, "e***b", scriptAnimate},
    {CMD_animate_fx, SCRIPT_COMMAND_ORDINARY, "e***b", scriptAnimateFx},
    {CMD_after_animate, SCRIPT_COMMAND_ORDINARY, "eb", scriptAfterAnimate},
    {CMD_after_animate_fx, SCRIPT_COMMAND_ORDINARY, "eb", scriptAfterAnimateFx},
    {CMD_fadein, SCRIPT_COMMAND_ORDINARY, "e*b", scriptFadeIn},
    {CMD_fadein_fx, SCRIPT_COMMAND_ORDINARY, "e*b", scriptFadeInFx},
    {CMD_fadeout, SCRIPT_COMMAND_ORDINARY, "e*b", scriptFadeOut},
    {CMD_fadeout_fx, SCRIPT_COMMAND_ORDINARY, "e*b", scriptFadeOutFx},
    {CMD_invert, SCRIPT_COMMAND_ORDINARY, "e*b", scriptInvert},
    {CMD_invert_fx, SCRIPT_COMMAND_ORDINARY, "e*b", scriptInvertFx},
    {CMD_beizer_animate, SCRIPT_COMMAND_ORDINARY, "e**b", scriptBeizerAnimate},
    {CMD_beizer_animate_fx, SCRIPT_COMMAND_ORDINARY, "e**b", scriptBeizerAnimateFx},
};

}  // namespace

void registerAnimationCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(animationRows);
}
