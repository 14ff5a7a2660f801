// An element's state in saves: one walk over its saved fields for both forms (frame animation,
// forced values, parent, visibility, interaction flags, references, hover sound and text), the
// custom properties that only the XML form keeps under the element, and what reading does
// beyond storing the fields (the emitter restarted from its saved owner, the borrowed picture).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyAnimationLimits.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveSerializer.h"
#include "source/save/VySaveStream.h"

namespace {

// Stream versions from which the fields exist; older streams carry no element payload.
constexpr std::int32_t PAYLOAD_SINCE = 10;
constexpr std::int32_t NO_HINT_SINCE = 23;
constexpr std::int32_t FRAME_STATE_SINCE = 25;
constexpr std::int32_t PARENT_SINCE = 29;
constexpr std::int32_t TAKEABLE_SINCE = 34;
constexpr std::int32_t FORCED_COLOUR_SINCE = 36;

}  // namespace

bool ESceneElement::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    VyStreamSerializer out(*stream);
    return serializeState(out);
}

bool ESceneElement::serializeXml(VySaveArchive* archive) {
    if (!archive || !archive->currentNode)
        return true;
    VyArchiveSerializer out(*archive);
    serializeState(out);
    return true;
}

template <typename Serializer>
bool ESceneElement::serializeState(Serializer& out) {
    // Once written or read, every later save writes the element again. Set only when it was
    // not: a write leaves the element's memory as it found it.
    if (!savedState)
        savedState = true;
    if (!out.since(PAYLOAD_SINCE))
        return true;
    const bool reading = !out.isWriting();
    // Fields of a few bytes that follow one another travel as runs (see VyStreamSerializer::run).
    if (!out.run(numberField("_AnimateFromTime", frameFrom), numberField("_AnimateToTime", frameTo)))
        return false;
    // Only the XML form keeps the custom properties under the element (the binary form has
    // records of the scene's own for them).
    if (VySaveArchive* archive = out.archive())
        archive->serializeNamedValues(customProperties, "ELEMENT_PROPERTIES", "ElementProperty", "NamedValueName",
                                      "NamedVal");
    if (out.since(FRAME_STATE_SINCE)) {
        if (!out.run(numberField("_AnimateSpeed", frameSpeed), numberField("_CurrentTime", frameTime),
                     flagField("_IsAnimateActive", isAnimating), flagField("_AnimateIsEffect", animateIsEffect)))
            return false;
    }
    if (reading)
        holdSavedFrames();
    if (!out.run(flagField("_HasForcedPosition", forcedPosition), numberField("_ForcedX", forcedX),
                 numberField("_ForcedY", forcedY), flagField("_HasForcedZ", forcedZ),
                 flagField("_HasForcedRGBA", forcedRgba), flagField("_HasForcedRGB", forcedRgb)))
        return false;
    // Which colour fields travel follows the flags just written or read.
    if (out.since(FORCED_COLOUR_SINCE) && (forcedRgba || forcedRgb)) {
        if (!out.field("_ForcedR", forcedRed) || !out.field("_ForcedG", forcedGreen) ||
            !out.field("_ForcedB", forcedBlue))
            return false;
        if (forcedRgba && !out.field("_ForcedA", forcedAlpha))
            return false;
    }
    if (!out.run(numberField("_ForcedZ", forcedZValue), flagField("_HasForcedAngle", forcedAngle),
                 numberField("_ForcedAngle", forcedAngleValue), numberField("_CustomAlpha", customAlpha)))
        return false;
    if (out.since(PARENT_SINCE) && !out.field("_Parent", parent))
        return false;
    if (!out.flag("_IsVisible", visible) || !out.field("_IsActiveVar", activeValue) ||
        !out.field("_IsProActiveVar", proActiveValue) ||
        !out.run(flagField("_IsLookable", isLookable), flagField("_IsPickable", isPickable),
                 flagField("_IsGotoable", isGotoable), flagField("_IsMovable", isMovable)) ||
        !out.field("_ForcedBounder", forcedBounder) ||
        !out.run(byteField("_MovingType", movingType), flagField("_IsRotatable", isRotatable),
                 flagField("_IsClickable", isClickable), flagField("_IsSlidable", isSlidable)))
        return false;
    if (out.since(TAKEABLE_SINCE) && !out.flag("_IsTakeable", isTakeable))
        return false;
    if (!out.byte("_PointerIndex", pointerIndex))
        return false;
    if (out.since(NO_HINT_SINCE) && !out.field("_NoHintVar", noHintValue))
        return false;
    ESceneElement* emitterOwner = reading ? nullptr : savedEmitterOwner();
    if (!out.field("ParticlesElement", emitterOwner))
        return false;
    if (reading && emitterOwner)
        restartSavedEmitter(emitterOwner);
    ESceneElement* shown = reading ? nullptr : imageElement;
    if (!out.field("_ImageElement", shown))
        return false;
    if (reading && shown) {
        // The element shows the named element's picture and keeps its own to go back to. An
        // element already showing another's picture keeps the own picture it kept then: a
        // second load must not make the borrowed picture its own.
        if (!imageElement && !previousPicture)
            previousPicture = picture;
        picture = shown->picture;
        imageElement = shown;
    }
    return out.field("_HoverSound", hoverSound) && out.field("_HoverVolume", hoverVolume) &&
           out.field("_CustomText", textValue) && out.field("_TextKey", textKeyValue) &&
           out.field("_TextColorR", textColorRValue) && out.field("_TextColorG", textColorGValue) &&
           out.field("_TextColorB", textColorBValue);
}

// A save may hold any numbers here, and a playing animation that never reaches its end keeps the
// content busy for good (no save, no wait ends). While the animation plays, its speed is held to
// the slowest the frame player takes (a speed of no number to the usual 1), its positions to an
// hour either way, as a script places them, and a time outside a range that has an end to the
// nearest end of it (one of no number to its start). A free-running clock (from 0 or later,
// forwards) keeps its time; an animation that does not play keeps its numbers as they were saved.
void ESceneElement::holdSavedFrames() {
    if (!isAnimating)
        return;
    const std::int32_t savedFrom = frameFrom;
    const std::int32_t savedTo = frameTo;
    const float savedSpeed = frameSpeed;
    const float savedTime = frameTime;
    if (std::isnan(frameSpeed))
        frameSpeed = 1.0f;
    else if (frameSpeed < SLOWEST_FRAME_SPEED)
        frameSpeed = SLOWEST_FRAME_SPEED;
    frameFrom = framePositionWithinTheHour(frameFrom);
    frameTo = framePositionWithinTheHour(frameTo);
    if (frameFrom > frameTo || frameFrom < 0) {
        const auto [low, high] = std::minmax(frameFrom, frameTo);
        frameTime = std::isnan(frameTime) ? static_cast<float>(frameFrom)
                                          : std::clamp(frameTime, static_cast<float>(low), static_cast<float>(high));
    }
    // Compared by bits: a time of no number held to the start is a change, one kept is none.
    const bool sameTime = std::isnan(savedTime) ? std::isnan(frameTime) : savedTime == frameTime;
    if (savedFrom == frameFrom && savedTo == frameTo && savedSpeed == frameSpeed && sameTime)
        return;
    logMessage(
        "Saved animation of %s out of range: frame range %d to %d at speed %g from %g taken as %d to %d at %g "
        "from %g",
        name ? name : "", savedFrom, savedTo, static_cast<double>(savedSpeed), static_cast<double>(savedTime),
        frameFrom, frameTo, static_cast<double>(frameSpeed), static_cast<double>(frameTime));
}

void ESceneElement::prefetchSavedState() const {
    // The saved fields lie together at the element's front, from the virtual table pointer the
    // save's call goes through to the last text colour: asked for a line at a time, then the
    // list of the custom properties.
    constexpr std::size_t LINE = 64;
    const char* const first = reinterpret_cast<const char*>(this);
    const char* const last = reinterpret_cast<const char*>(&textColorBValue + 1) - 1;
    for (const char* line = first; line < last; line += LINE)
        __builtin_prefetch(line, 1);
    __builtin_prefetch(last, 1);
    __builtin_prefetch(&customProperties.entries(), 1);
}

void ESceneElement::prefetchCustomProperties() const {
    const auto& entries = customProperties.entries();
    for (const ENamedValue* property : entries)
        __builtin_prefetch(property, 1);
}

// The owner of the running emitter. An instance not started yet records none: it has no owner
// of its own until its first tick starts it with this element, and the owner it still holds
// is the one of its last use, which may be gone.
ESceneElement* ESceneElement::savedEmitterOwner() const {
    return particleInstance && particleInstance->started ? particleInstance->owner : nullptr;
}

// A read that names an owner starts a fresh looping emitter of that owner's description,
// attached to this element: the instance it had goes back to the pools with its particles.
// The element draws its particles, as it did when "particles" gave it the emitter (a flag the
// save does not hold: a plain element of the freshly loaded scene would tick the emitter and
// never show it).
void ESceneElement::restartSavedEmitter(ESceneElement* owner) {
    VyParticlePools* pools = VyParticlePools::of(this);
    if (!owner || !pools)
        return;
    isParticleElement = true;
    if (VyParticleSystemInstance* old = particleInstance) {
        old->clear(pools);
        pools->giveBackInstance(old);
        particleInstance = nullptr;
    }
    particleInstance = pools->takeInstance();
    particleInstance->start(owner, true, nullptr, this, 0.0f, 0.0f, -1.0f);
}
