// The content's music: one current music and at most one pending one, faded or cross-faded
// tick by tick toward a target that follows the music options, the scene change, the active
// scene's music factor and any voice that plays.
#include <algorithm>
#include <cmath>

#include "platform/sound/KSound.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyGameOptions.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySound.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/script/VyScriptContext.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {

// Moves the content's music from one piece to the next by changing volumes a little in each tick.
// A scene change picks the music and queues it with its fade steps; the tick then either fades the
// old one out before starting the new, or runs both together in a cross-fade. Stored volumes leave
// out the scene's factor, which is multiplied in only when a sound is given its volume. The
// content holds a reference to the current music and to a pending one that has started, but not to
// one still waiting, and the code that drops music relies on this.
constexpr float MINIMUM_FADE_STEP = 0.002f;

// A scene's number; its fallback when it holds no number, or NaN (which no factor or volume can be).
float sceneNumber(VyScene* scene, const char* name, float fallback) {
    const EValue* value = sceneVariable(scene, name);
    return value && value->type == vtNumber && !std::isnan(value->payload.number) ? value->payload.number : fallback;
}

// Without a manager or options the answer is 0, which makes the music's target silence.
float optionNumber(int option) {
    VyResourceManager* manager = getResourceManager();
    if (!manager || !manager->settings().options)
        return 0.0f;
    const EValue& value = manager->settings().options[option];
    return value.type == vtNumber ? value.payload.number : 0.0f;
}

bool isPlaying(VySound* sound) {
    return sound && sound->soundObject && sound->soundObject->isPlaying();
}

// A music leaves: its sound stops and the reference the content took goes.
void dropMusic(VySound* music) {
    if (!music)
        return;
    // Stopped before the release, since the content may not use the music once its reference is
    // gone.
    music->stop();
    if (VyResourceManager* manager = getResourceManager())
        manager->release(music);
}

// A music starts: the content takes a reference and plays it from (nearly) silence.
void startMusic(VySound* music, bool randomStart, float volume) {
    // Null is allowed and does nothing, which is how a change to no music ends in silence. The
    // retain here is matched by the release in dropMusic.
    VyResourceManager* manager = getResourceManager();
    if (!music || !manager)
        return;
    manager->retain(music);
    music->play(manager, randomStart, false, 0.0f, 1.0f, volume);
}

}  // namespace

// A scene that is null, or whose value is not a sound marked as music, asks for silence: the
// current music fades out and nothing follows.
void VyContent::changeMusicForScene(VyScene* scene) {
    const EValue* value = scene ? scene->backgroundMusic : nullptr;
    VySound* music = value && value->type == vtSound ? static_cast<VySound*>(value->payload.pointer) : nullptr;
    if (music && !music->music)
        music = nullptr;
    // Nothing to do when this music already plays and no other one is waiting to replace it.
    if (music == currentMusic && (!musicChangePending || music == pendingMusic))
        return;
    musicFollowsTransition = music != nullptr;
    const EValue* seek = scene ? scene->backgroundMusicRandomSeek : nullptr;
    const bool randomStart = seek && seek->type == vtNumber && roundToInt(seek->payload.number) == 1;
    // On the way to the main scene's fadeToScene the two pieces overlap over 3 seconds; otherwise
    // they follow each other with half a second each.
    const bool towardFadeTo = transitionState == 1 && music && mainScene && gotoTarget == mainScene->fadeToScene;
    const float seconds = towardFadeTo ? 3.0f : 0.5f;
    crossFadeMusic(1.0f, music, randomStart, seconds, seconds, towardFadeTo);
}

void VyContent::crossFadeMusic(float factor, VySound* music, bool randomStart, float fadeInSeconds,
                               float fadeOutSeconds, bool crossFade) {
    // Compared with where the music is heading, so repeating a request does not restart its fade.
    if (music == (musicChangePending ? pendingMusic : currentMusic))
        return;
    // A cross-fade still running ends at once: the old music stops, the new one is current.
    if (currentMusic && musicCrossFade) {
        dropMusic(currentMusic);
        // The pending music takes the current one's place together with its volume and its
        // reference. If it had not started, it is started now, so that the current music holds a
        // reference as dropMusic expects.
        currentMusic = pendingMusic;
        musicVolume = pendingMusicVolume;
        if (currentMusic && !pendingMusicStarted)
            startMusic(currentMusic, musicRandomStart, 0.001f);
        pendingMusic = nullptr;
        pendingMusicStarted = false;
        pendingMusicVolume = 0.0f;
        musicChangePending = false;
        musicCrossFade = false;
    }
    // The slot's previous pending music never started (a cross-fade's did, and was taken over
    // above), so it holds no reference.
    musicChangePending = true;
    // Full volume over the number of ticks, at 100 a second: 0.8 over 0.5 s gives 0.016 a tick.
    // The small addend avoids dividing by zero, and the minimum keeps a zero target from giving a
    // step that never ends the fade. This must come before musicBaseFactor changes, because the
    // old music still plays at the old factor.
    musicFadeOutStep =
        std::max(getMusicTargetVolume(currentMusic, false) / (fadeOutSeconds * 100.0f + 0.000001f), MINIMUM_FADE_STEP);
    pendingMusic = music;
    pendingMusicVolume = 0.0f;
    pendingMusicStarted = false;
    musicRandomStart = randomStart;
    musicBaseFactor = factor;
    // Worked out after the new base factor is set, which applies to the incoming music.
    musicFadeInStep =
        std::max(getMusicTargetVolume(music, false) / (fadeInSeconds * 100.0f + 0.000001f), MINIMUM_FADE_STEP);
    musicCrossFade = crossFade;
}

// The volume to aim for, before the active scene's factor. Callers that work out fade steps leave
// the transition out, so that a fade in progress does not shrink the step.
float VyContent::getMusicTargetVolume(VySound* music, bool followTransition) {
    float volume = music && music->extraFlag ? optionNumber(OPTION_CUTSCENE_MUSIC) : optionNumber(OPTION_MUSIC);
    volume *= musicBaseFactor;
    if (followTransition) {
        const bool towardFadeTo = transitionState == 1 && mainScene && gotoTarget == mainScene->fadeToScene;
        // Toward fadeToScene the fade value is used the other way round: at 0.25 the music aims
        // for 0.75 of its volume.
        volume *= towardFadeTo ? 1.0f - transitionFade : transitionFade;
    }
    // A ceiling, not a factor: with the voice option at 1, music at 0.8 drops to 0.2, while music
    // at 0.1 stays there.
    if (voicePlaying) {
        const EValue* affect = sceneVariable(mainScene, "#voice_affect_music");
        if (affect && affect->type == vtNumber && affect->payload.number == 1.0f)
            volume = std::min(volume, 0.2f * optionNumber(OPTION_VOICE));
    }
    return volume;
}

// Keeps the last factor while another content is waiting, without an active scene, or in a scene
// that is neither gameplay nor the main one, so passing through these does not jump the volume.
float VyContent::getMusicFactor() {
    float factor = previousMusicFactor;
    if (engine && engine->nextContent())
        return factor;
    if (!activeScene)
        return factor;
    if (!activeScene->isGameplay && activeScene != mainScene)
        return factor;
    float own = sceneNumber(activeScene, "#e_music_factor", -1.0f);
    // For a scene with a parent, -1 means not set and the parent decides: own -1 and parent 0.4
    // give 0.4. If the parent has no number, or -1, the factor is 1.
    if (activeScene->parentScene) {
        if (own != -1.0f)
            return std::clamp(own, 0.0f, 1.0f);
        own = sceneNumber(activeScene->parentScene, "#e_music_factor", 1.0f);
    }
    return own == -1.0f ? 1.0f : std::clamp(own, 0.0f, 1.0f);
}

void VyContent::tickMusic() {
    if (engine && engine->isLoadingContent())
        return;
    VyResourceManager* manager = getResourceManager();
    // The voices take their volumes again; one that plays ducks the music.
    voicePlaying = false;
    if (manager) {
        std::vector<VySound*> voices;
        {
            // The lock covers only the walk through the resource list; the volumes are set after
            // it is let go.
            KSysLockAutoRelease guard(&resourceLock);
            for (VyResource* resource = manager->firstResource(); resource; resource = resource->listNext) {
                auto* sound = resource->kind == RESOURCE_KIND_SOUND ? static_cast<VySound*>(resource) : nullptr;
                if (sound && sound->voice && sound->soundObject)
                    voices.push_back(sound);
            }
        }
        for (VySound* voice : voices) {
            voice->setVolume(voice->instanceVolume, manager);
            if (voice->soundObject->isPlaying())
                voicePlaying = true;
        }
        // A voice turned down to silence does not duck the music.
        if (optionNumber(OPTION_VOICE) < 0.01f)
            voicePlaying = false;
    }

    const float factor = getMusicFactor();
    const bool towardFadeTo = transitionState == 1 && mainScene && gotoTarget == mainScene->fadeToScene;
    // In transition state 5 a waiting change is put off, and the current music is treated as if
    // none were pending.
    if (musicChangePending && transitionState != 5) {
        // The music that goes fades out, and stops once it is (nearly) silent.
        if (currentMusic) {
            // The drop comes in a later tick than the last fade step, once the stored volume is at
            // 0.01 or less.
            if (musicVolume > 0.01f) {
                musicVolume = std::max(musicVolume - musicFadeOutStep, 0.0f);
                currentMusic->setVolume(musicVolume * factor, manager);
            } else {
                dropMusic(currentMusic);
                currentMusic = nullptr;
                musicVolume = 0.0f;
            }
        }
        // The plain change: the new music starts only when the old is gone, and in transition
        // state 1 only on the way to fadeToScene. It starts near silence, and the branch for a
        // settled music raises it in the following ticks.
        if (!currentMusic && (transitionState != 1 || towardFadeTo) && !musicCrossFade) {
            currentMusic = pendingMusic;
            pendingMusic = nullptr;
            musicChangePending = false;
            musicVolume = 0.001f;
            startMusic(currentMusic, musicRandomStart, musicVolume * factor);
        }
        if (musicCrossFade) {
            // The new music starts while the old one still fades.
            if (pendingMusic && !pendingMusicStarted) {
                startMusic(pendingMusic, musicRandomStart, 0.001f * factor);
                pendingMusicStarted = true;
                pendingMusicVolume = 0.001f;
            } else if (pendingMusic && !isPlaying(pendingMusic) && pendingMusic->soundObject) {
                // Played again if it stopped during the fade, without a second retain, since the
                // reference from its start still holds.
                pendingMusic->play(manager, musicRandomStart, false, 0.0f, 1.0f, pendingMusicVolume * factor);
            }
            if (pendingMusic && pendingMusic->soundObject) {
                const float target = getMusicTargetVolume(pendingMusic, musicFollowsTransition);
                pendingMusicVolume = std::min(target, pendingMusicVolume + musicFadeInStep);
                pendingMusic->setVolume(pendingMusicVolume * factor, manager);
                // Once the old music is gone the new one becomes current. Its reference moves with
                // the pointer, so nothing is retained or released.
                if (!currentMusic) {
                    currentMusic = pendingMusic;
                    musicVolume = pendingMusicVolume;
                    pendingMusic = nullptr;
                    pendingMusicStarted = false;
                    musicChangePending = false;
                    musicCrossFade = false;
                }
            } else {
                // A music that has no sound cannot cross-fade: it comes in after the old one.
                if (pendingMusic && pendingMusicStarted && manager)
                    manager->release(pendingMusic);
                // The change stays pending with the cross-fade off, so the plain path above takes
                // over. That path retains the music itself, which is why the earlier reference is
                // given back first.
                pendingMusicStarted = false;
                musicCrossFade = false;
            }
        }
    } else if (currentMusic) {
        const float target = getMusicTargetVolume(currentMusic, musicFollowsTransition);
        // A changed factor sets the volume again even when the target is no higher, as the sound
        // was last given the old product.
        if (target > musicVolume || factor != previousMusicFactor) {
            musicVolume = std::min(target, musicVolume + musicFadeInStep);
            currentMusic->setVolume(musicVolume * factor, manager);
        } else if (target < musicVolume) {
            musicVolume = std::max(target, musicVolume - musicFadeOutStep);
            currentMusic->setVolume(musicVolume * factor, manager);
        } else {
            // At the target, both steps go back to a common pace, so a later change of an option
            // or a voice moves the volume by 0.005 a tick, 200 ticks for the full range.
            musicFadeInStep = musicFadeOutStep = 0.005f;
        }
        // Once no transition runs, the target no longer depends on its fade.
        if (transitionState == 0)
            musicFollowsTransition = false;
    }
    // Stored last, because both getMusicFactor and the comparison above need the previous tick's
    // value.
    previousMusicFactor = factor;
}

void VyContent::stopMusic() {
    dropMusic(currentMusic);
    currentMusic = nullptr;
    // A pending music that never started holds no reference, so it is forgotten without a release.
    if (pendingMusicStarted)
        dropMusic(pendingMusic);
    pendingMusic = nullptr;
    pendingMusicStarted = false;
    musicChangePending = false;
    musicCrossFade = false;
}
