#include "source/core/services/VySound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/resources/KResource.h"
#include "platform/sound/KSound.h"
#include "platform/sound/KSoundSystem.h"
#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/EValue.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyGameOptions.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

constexpr const char* MUSIC_FOLDER = "data/music/";

}  // namespace

VySoundName resolveSoundName(const char* name) {
    VySoundName out;
    out.path = name ? name : "";
    std::string& path = out.path;
    size_t marker = path.find('@');
    if (marker != std::string::npos) {
        path.erase(marker, 1);
        out.looping = true;
    }
    marker = path.find('!');
    if (marker != std::string::npos) {
        path.erase(marker, 1);
        out.voice = true;
    }
    marker = path.rfind('&');
    if (marker != std::string::npos) {
        path.erase(marker, 1);
        out.extraFlag = true;
    }
    out.music = path.compare(0, std::strlen(MUSIC_FOLDER), MUSIC_FOLDER) == 0;

    // A path with ":" (variants, or a drive path) keeps its text; any other gains ".ogg",
    // whatever it ends with: games name their files so ("click.wav" plays "click.wav.ogg").
    if (path.find(':') == std::string::npos)
        path += ".ogg";

    size_t slash = path.rfind('/');

    if (slash != std::string::npos)
        out.fileName = path.substr(slash + 1);
    const std::string& kindText = slash == std::string::npos ? path : out.fileName;
    size_t dot = kindText.rfind('.');
    if (dot != std::string::npos) {
        out.kindSet = true;
        const char* extension = kindText.c_str() + dot + 1;
        if (strcasecmp(extension, "wav") == 0)
            out.playbackKind = SOUND_PLAYBACK_WAV_SAMPLE;
        else if (strcasecmp(extension, "caf") == 0)
            out.playbackKind = SOUND_PLAYBACK_CAF_SAMPLE;
        else
            out.playbackKind = SOUND_PLAYBACK_STREAM;
    }

    size_t colon = path.rfind(':');
    if (colon != std::string::npos && colon + 1 < path.size() && path[colon + 1] >= '1' && path[colon + 1] <= '9') {
        int count = path[colon + 1] - '0';
        for (int i = 1; i <= count; i++) {
            char number[16];
            std::snprintf(number, sizeof(number), "%.2d", i);
            out.variants.push_back(path.substr(0, colon) + number + path.substr(colon + 2));
        }
    }
    return out;
}

KObjectList& VySound::allSounds() {
    static KObjectList list;
    return list;
}

VySound::VySound() : KObjectListable(&allSounds()) {}

VySound::~VySound() {
    delete soundObject;
    soundObject = nullptr;
    variants.removeAll();
}

void VySound::dispose() {
    delete soundObject;
    soundObject = nullptr;
}

int VySound::sourceKind() {
    return variants.count() > 0 ? RESOURCE_SOURCE_ALWAYS : RESOURCE_SOURCE_FILE;
}

void VySound::resolveFile(VyResourceManager* manager, bool withVariants) {
    soundObject = nullptr;
    looping = music = extraFlag = voice = releaseMark = fadeExempt = 0;
    volumeFactor = nullptr;
    instanceVolume = 1.0f;
    variants.removeAll();
    lastVariant = -1;

    VySoundName resolved = resolveSoundName(name);
    looping = resolved.looping;
    voice = resolved.voice;
    extraFlag = resolved.extraFlag;
    music = resolved.music;
    if (resolved.kindSet)
        playbackKind = resolved.playbackKind;
    if (!manager)
        return;
    path = manager->storePath(resolved.path.c_str());
    VyConfiguration* volumes = manager->getVolumeTable();
    if (volumes && !resolved.fileName.empty())
        volumeFactor = volumes->findValue(resolved.fileName.c_str());
    if (!withVariants)
        return;
    for (const std::string& variant : resolved.variants)
        variants.append(manager->getVariantSound(variant.c_str()));
}

void VySound::load(VyResourceManager* manager) {
    delete soundObject;
    soundObject = nullptr;
    startSoundSystem();
    if (!isSoundDeviceAvailable())
        return;
    if (variants.count() > 0) {
        if (manager)
            for (VySound* variant : variants)
                manager->retain(variant);
        return;
    }
    auto* sound = new KSound();
    bool loaded = false;
    bool sample = playbackKind != SOUND_PLAYBACK_STREAM;
    {
        KSysLockAutoRelease guard(&fileAccessLock);
        if (!sample) {
            char absolute[MAX_PATH];
            makeDataPath(path, absolute);
            loaded = sound->loadStream(absolute);
        } else {
            char file[MAX_PATH];
            int length = std::snprintf(file, sizeof(file), "%s/%s", getDataFolder(), path);
            loaded = length >= 0 && length < static_cast<int>(sizeof(file)) && sound->loadSample(file, looping != 0);
        }
    }
    if (loaded) {
        soundObject = sound;
        return;
    }
    delete sound;
    fileStamp.reset();
    if (sample) {
        char absolute[MAX_PATH];
        makeDataPath(path, absolute);
        KResourceFileInfo info;
        if (getResourceFileInfo(absolute, &info)) {
            char message[MAX_PATH + 80];
            std::snprintf(message, sizeof(message),
                          "Error loading sound %s, (potential problem: max file size is 12MB)", path);
            reportEngineMessage(message);
        }
    }
}

void VySound::stop() {
    if (!soundObject)
        return;
    if (soundObject->isStreamSound())
        soundObject->stopStream();
    else
        soundObject->stopSample();
}

void VySound::unload() {
    if (soundObject) {
        stop();
        delete soundObject;
        soundObject = nullptr;
    }
    // Each variant gives back the reference its parent took; one that something else still
    // holds (a script playing it by its own name) keeps its sound, the last release unloads it.
    for (VySound* variant : variants) {
        if (variant->referenceCount > 0)
            releaseResourceReference(variant);
        else
            variant->unload();
    }
}

void VySound::play(VyResourceManager* manager, bool randomStart, bool exempt, float pan, float pitch, float volume) {
    if (!manager || !manager->settings().hasContent || !soundObject)
        return;
    if (!looping) {
        KSysLockAutoRelease guard(&resourceLock);
        EArray<VySound*>& oneShots = manager->oneShotSounds();
        if (oneShots.indexOf(this) < 0)
            oneShots.append(this);
    }
    fadeExempt = exempt;
    setVolume(volume, manager);
    setPan(pan);
    setPitch(pitch);
    if (playbackKind == SOUND_PLAYBACK_STREAM)
        soundObject->playStream(looping != 0, randomStart);
    else
        soundObject->playSample();
}

int VySound::effectiveVolumePercent(const VyResourceSettings& settings) const {
    float v = instanceVolume;
    if (volumeFactor)
        v *= volumeFactor->floatValue;
    if (!music) {
        float option = 0.0f;
        if (settings.options) {
            const EValue& value = settings.options[voice ? OPTION_VOICE : OPTION_SFX];
            if (value.type == vtNumber)
                option = value.payload.number;
        }
        v *= option;
        if (!fadeExempt)
            v *= settings.contentFadeLevel;
    }
    return roundToInt(v * 100.0f);
}

void VySound::setVolume(float volume, VyResourceManager* manager) {
    instanceVolume = volume;
    if (!soundObject || !manager || !manager->settings().hasContent)
        return;
    soundObject->volume = effectiveVolumePercent(manager->settings());
    if (soundObject->isLoaded())
        soundObject->applyVolume();
}

void VySound::setPan(float pan) {
    if (soundObject)
        soundObject->setPan(roundToInt(std::clamp(pan, -1.0f, 1.0f) * 100.0f));
}

void VySound::setPitch(float pitch) {
    if (soundObject)
        soundObject->setFrequencyScale(std::clamp(pitch, 0.5f, 2.0f));
}

// --- The manager's sounds ---

namespace {

bool isSound(std::int32_t kind) {
    return kind == RESOURCE_KIND_SOUND;
}

bool isNotSound(std::int32_t kind) {
    return kind != RESOURCE_KIND_SOUND;
}

// context: null for a sound asked for by its name, anything else for a variant being made.
VyResource* makeSound(VyResourceManager* manager, const char* name, void* context) {
    VySound* sound = manager->soundPool().produce();
    sound->init(manager, name, RESOURCE_KIND_SOUND);
    sound->resolveFile(manager, context == nullptr);
    return sound;
}

}  // namespace

VySound* VyResourceManager::getSound(const char* name, bool retain) {
    return static_cast<VySound*>(getOrCreate(name, RESOURCE_KIND_SOUND, isSound, isNotSound, makeSound, nullptr,
                                             retain ? RetainOnCreation::BeforeInsertion : RetainOnCreation::No));
}

VySound* VyResourceManager::getVariantSound(const char* name) {
    static int asVariant = 0;
    return static_cast<VySound*>(
        getOrCreate(name, RESOURCE_KIND_SOUND, isSound, isNotSound, makeSound, &asVariant, RetainOnCreation::No));
}

void VyResourceManager::releaseFinishedSounds() {
    if (!m_settings.runtimeSoundLoading)
        return;
    KSysLockAutoRelease guard(&resourceLock);
    for (EArray<VySound*>* list : {&m_oneShotSounds, &m_loopingSounds}) {
        bool oneShots = list == &m_oneShotSounds;
        for (int i = 0; i < list->count();) {
            VySound* sound = (*list)[i];
            bool keep = (oneShots && sound->looping && !sound->music) ||
                        (sound->soundObject && sound->soundObject->isPlaying()) || !sound->releaseMark;
            if (keep) {
                i++;
                continue;
            }
            sound->releaseMark = 0;
            releaseResourceReference(sound);
            list->remove(sound);
        }
    }
}

void VyResourceManager::applyVolumes() {
    KSysLockAutoRelease guard(&resourceLock);
    for (VySound* sound : m_loopingSounds)
        sound->setVolume(sound->instanceVolume, this);
}

void VyResourceManager::stopLoopingSounds() {
    KSysLockAutoRelease guard(&resourceLock);
    for (VySound* sound : m_loopingSounds)
        sound->stop();
    m_loopingSounds.removeAll();
}
