// The sound and video commands: sounds played, stopped, paused, panned and pitched, the hover
// sound of an element, the content's music, and the video of an element played, paused and
// sought. Sounds are the resources the binder found for the slots; the platform sound is only
// reached when the sound's file loaded.
#include <cstdio>
#include <vector>

#include "compat/videokit/TheoraVideoManager.h"
#include "platform/sound/KSound.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySound.h"
#include "source/core/services/VyVideo.h"
#include "source/game/VyContent.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// A number slot rounded half away from zero; a slot that is not a number gives 0.
int roundedSlot(VyScriptContext* context, VyScriptCommand* command, int index) {
    const EValue* value = readSlot(context, command, index);
    return value && value->type == vtNumber ? roundToInt(value->payload.number) : 0;
}

// True only when the slot is exactly the number.
bool slotIs(VyScriptContext* context, VyScriptCommand* command, int index, float number) {
    const EValue* value = readSlot(context, command, index);
    return value && value->type == vtNumber && value->payload.number == number;
}

void addLoopingSound(VyResourceManager* manager, VySound* sound) {
    if (!manager)
        return;
    KSysLockAutoRelease guard(&resourceLock);
    EArray<VySound*>& looping = manager->loopingSounds();
    if (looping.indexOf(sound) < 0)
        looping.append(sound);
}

void removeLoopingSound(VyResourceManager* manager, VySound* sound) {
    if (!manager)
        return;
    KSysLockAutoRelease guard(&resourceLock);
    manager->loopingSounds().remove(sound);
}

void scriptSound(VyScriptContext* context, VyScriptCommand* command) {
    VySound* sound = command->soundParameter(context, 0);
    if (!sound)
        return;
    const float volume = slotNumber(context, command, 1, 1.0f);
    const bool fadeExempt = roundedSlot(context, command, 2) != 0;
    const bool stop = roundedSlot(context, command, 3) != 0;
    const float pan = slotNumber(context, command, 4, 0.0f);
    const float pitch = slotNumber(context, command, 5, 1.0f);
    VyResourceManager* manager = getResourceManager();
    const bool runtime = context->isRuntimeSoundLoadingOn();
    if (volume > 0.001f) {
        // A scene that is being left or closed starts nothing: neither while it drains its
        // closures nor while the handlers of its leave and close events run.
        if ((context->scene && context->scene->isLeaving) || context->sceneEndHandlers > 0)
            return;
        if (runtime)
            context->registerRuntimeSound(sound);
        if (sound->looping) {
            if (sound->soundObject && sound->soundObject->isPlaying()) {
                sound->setVolume(volume, manager);
                sound->setPan(pan);
                sound->setPitch(pitch);
            } else {
                sound->play(manager, false, false, pan, pitch, volume);
            }
            addLoopingSound(manager, sound);
        } else {
            sound->play(manager, false, fadeExempt, pan, pitch, volume);
        }
        return;
    }
    // Silence stops a loop; a one-shot only with the stop flag, else it plays to its end.
    if (!sound->looping && !stop)
        return;
    sound->stop();
    if (runtime)
        context->releaseRuntimeSound(sound);
    if (sound->looping)
        removeLoopingSound(manager, sound);
}

void scriptPanSound(VyScriptContext* context, VyScriptCommand* command) {
    if (VySound* sound = command->soundParameter(context, 0))
        sound->setPan(slotNumber(context, command, 1, 0.0f));
}

void scriptPitchShift(VyScriptContext* context, VyScriptCommand* command) {
    if (VySound* sound = command->soundParameter(context, 0))
        sound->setPitch(slotNumber(context, command, 1, 1.0f));
}

void scriptControlSound(VyScriptContext* context, VyScriptCommand* command) {
    VySound* sound = command->soundParameter(context, 0);
    if (sound && sound->soundObject)
        sound->soundObject->pause(slotIs(context, command, 1, 1.0f));
}

// The manager's sounds that have a platform sound and that the filter takes, in the order
// they were made (the order changes nothing in what the commands do). Taken under the
// manager's lock, used after it: pausing takes the sound system's own lock.
template <typename Filter>
std::vector<VySound*> soundsWhere(Filter takes) {
    std::vector<VySound*> found;
    VyResourceManager* manager = getResourceManager();
    if (!manager)
        return found;
    KSysLockAutoRelease guard(&resourceLock);
    for (VyResource* resource = manager->firstResource(); resource; resource = resource->listNext) {
        auto* sound = resource->kind == RESOURCE_KIND_SOUND ? static_cast<VySound*>(resource) : nullptr;
        if (sound && sound->soundObject && takes(sound))
            found.push_back(sound);
    }
    return found;
}

// Pauses the playing sounds the filter takes, or resumes every one it takes.
template <typename Filter>
void pauseSounds(bool pause, Filter takes) {
    for (VySound* sound : soundsWhere(takes)) {
        if (!pause)
            sound->soundObject->pause(false);
        else if (sound->soundObject->isPlaying())
            sound->soundObject->pause(true);
    }
}

void scriptPauseAllVoice(VyScriptContext* context, VyScriptCommand* command) {
    pauseSounds(slotIs(context, command, 0, 1.0f), [](VySound* sound) { return sound->voice != 0; });
}

void scriptPauseSounds(VyScriptContext* context, VyScriptCommand* command) {
    pauseSounds(slotIs(context, command, 0, 1.0f), [](VySound* sound) { return sound->voice == 0; });
}

// The ambient sounds are the loops that are no music.
void scriptAmbientalSounds(VyScriptContext* context, VyScriptCommand* command) {
    const bool off = slotIs(context, command, 0, 0.0f);
    for (VySound* sound : soundsWhere([](VySound* sound) { return sound->looping && !sound->music; }))
        sound->soundObject->pause(off);
}

void scriptHoverSound(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    if (element->hoverSound) {
        element->hoverSound->stop();
        if (element->hoverSound->hoverOwner == element)
            element->hoverSound->hoverOwner = nullptr;
        element->hoverSound = nullptr;
    }
    VySound* sound = command->soundParameter(context, 1);
    element->hoverSound = sound;
    if (sound)
        sound->hoverOwner = element;
    element->hoverVolume = slotNumber(context, command, 2, 1.0f);
}

void scriptMusic(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    const EValue* value = readSlot(context, command, 0);
    auto* music = value && value->type == vtSound ? static_cast<VySound*>(value->payload.pointer) : nullptr;
    const float volume = slotNumber(context, command, 1, 1.0f);
    if (music != content->currentMusic) {
        content->crossFadeMusic(volume, music, roundedSlot(context, command, 2) == 1,
                                slotNumber(context, command, 3, 0.0f), slotNumber(context, command, 4, 0.0f),
                                roundedSlot(context, command, 5) == 1);
    } else {
        content->musicBaseFactor = volume;
    }
    content->flightCount++;
}

// --- Videos ---

// The element of slot 0 when it has a video.
ESceneElement* videoElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    return element && element->video ? element : nullptr;
}

void scriptVideo(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = videoElement(context, command);
    if (!element)
        return;
    VyVideo* video = element->video;
    element->runValue.setNumber(1.0f);
    video->paused = 0;
    TheoraVideoClip* clip = video->clip;
    if (slotIs(context, command, 1, 1.0f) && clip)
        clip->getTimer()->seek(0.0f);
    // A looping clip that has reached its end starts again at the next advance.
    if (clip)
        clip->setAutoRestart(slotIs(context, command, 2, 1.0f));
    const float speed = slotNumber(context, command, 3, 1.0f);
    if (clip) {
        clip->getTimer()->setSpeed(speed);
    } else if (speed != 1.0f) {
        char message[300];
        std::snprintf(message, sizeof(message),
                      "%s: Video not loaded. Video speed cannot be set until video is loaded.",
                      element->name ? element->name : "");
        context->reportError(message);
    }
}

void scriptVideoSeek(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = videoElement(context, command);
    if (!element)
        return;
    const EValue* frame = readSlot(context, command, 1);
    TheoraVideoClip* clip = element->video->clip;
    if (frame && frame->type == vtNumber && clip)
        clip->seekToFrame(roundToInt(frame->payload.number));
    else
        context->reportError("Missing or invalid frame number");
}

void scriptVideoPlay(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = videoElement(context, command);
    if (!element)
        return;
    VyVideo* video = element->video;
    video->frameNumber = -1.0f;
    const EValue* first = readSlot(context, command, 1);
    if (first && first->type == vtNumber) {
        video->segmentStart = first->payload.number;
        video->segmentEnd = slotNumber(context, command, 2, -1.0f);
    }
    element->runValue.setNumber(1.0f);
    video->paused = 0;
    if (!video->started) {
        if (video->clip) {
            if (video->rewindPending) {
                video->clip->getTimer()->seek(0.0f);
                video->rewindPending = 0;
            }
            video->clip->getTimer()->play();
        }
        video->started = 1;
    }
}

void scriptVideoPause(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = videoElement(context, command);
    if (!element)
        return;
    VyVideo* video = element->video;
    video->paused = 1;
    element->runValue.setNumber(0.0f);
    if (video->started) {
        if (video->clip)
            video->clip->getTimer()->pause();
        video->started = 0;
    }
}

const VyScriptCommandRow soundRows[] = {
    {CMD_sound, SCRIPT_COMMAND_ORDINARY, "s*****", scriptSound},
    {CMD_hover_sound, SCRIPT_COMMAND_ORDINARY, "es*", scriptHoverSound},
    {CMD_music, SCRIPT_COMMAND_ORDINARY, "m*****", scriptMusic},
    {CMD_pause_all_voice, SCRIPT_COMMAND_ORDINARY, "*", scriptPauseAllVoice},
    {CMD_pause_sounds, SCRIPT_COMMAND_ORDINARY, "*", scriptPauseSounds},
    {CMD_ambiental_sounds, SCRIPT_COMMAND_ORDINARY, "*", scriptAmbientalSounds},
    {CMD_control_sound, SCRIPT_COMMAND_ORDINARY, "s*", scriptControlSound},
    {CMD_pan_sound, SCRIPT_COMMAND_ORDINARY, "s*", scriptPanSound},
    {CMD_pitch_shift, SCRIPT_COMMAND_ORDINARY, "s*", scriptPitchShift},
    {CMD_video, SCRIPT_COMMAND_ORDINARY, "e***", scriptVideo},
    {CMD_video_seek, SCRIPT_COMMAND_ORDINARY, "e*", scriptVideoSeek},
    {CMD_video_play, SCRIPT_COMMAND_ORDINARY, "e**", scriptVideoPlay},
    {CMD_video_pause, SCRIPT_COMMAND_ORDINARY, "e", scriptVideoPause},
};

}  // namespace

void registerSoundCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(soundRows);
}
