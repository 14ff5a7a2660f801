// A sound effect, voice line or music track found by name: a resource wrapping one platform
// sound (a streamed Ogg Vorbis file, or a sample held in memory). The name carries markers
// ("@" looping, "!" voice, "&" a further flag) and may ask for numbered variants (":N").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/KObjectListable.h"
#include "source/core/base/EArray.h"
#include "source/core/services/VyResource.h"

class KSound;
class VyResourceManager;
struct VyConfigurationValue;
struct VyResourceSettings;

// How a sound's file is played.
constexpr int SOUND_PLAYBACK_WAV_SAMPLE = 0;
constexpr int SOUND_PLAYBACK_STREAM = 1;
constexpr int SOUND_PLAYBACK_CAF_SAMPLE = 2;

// What a sound name says, worked out from its text alone.
struct VySoundName {
    std::string path;        // markers cut out; ".ogg" added unless it has a ":"
    bool looping = false;    // "@"
    bool voice = false;      // "!"
    bool extraFlag = false;  // "&"
    bool music = false;      // the path begins with "data/music/"
    bool kindSet = false;    // the file name has an extension
    int playbackKind = SOUND_PLAYBACK_STREAM;
    std::string fileName;               // the volume table's key: after the last "/"; empty without one
    std::vector<std::string> variants;  // the variant names (":N" with N 1..9), in order
};

// Resolves a sound name: the first "@", then the first "!", then the last "&" are cut out;
// a path without ":" gains ".ogg" whatever it ends with, so only a path with ":" can name a
// sample; the extension after the last "." of the file name chooses the playback kind ("wav"
// and "caf" samples, any other a stream, letter case ignored); a path whose last ":" is
// followed by a digit N from 1 to 9 names N variants, each with ":N" replaced by its number
// in two digits. A path without "/" has no file name (no volume factor) and takes its kind
// from the whole path.
VySoundName resolveSoundName(const char* name);

class ESceneElement;

class VySound : public VyResource, public KObjectListable {
public:
    // Joins the list of all sounds.
    VySound();
    ~VySound() override;

    // Deletes the sound object (the field keeps its value: the pool destroys the sound later).
    void dispose() override;
    // A sound with variants loads them, never a file, so it always loads.
    int sourceKind() override;
    void load(VyResourceManager* manager) override;
    // Run by the manager under resourceLock: it drops the references the variants hold.
    void unload() override VY_REQUIRES(resourceLock);

    // Fills the fields from the resource's name (a new resource): markers, path (kept in the
    // manager's string buffer), volume factor, playback kind and variants. A sound made as a
    // variant (withVariants clear) makes none of its own, whatever ":N" its name still holds:
    // variants of variants would make 9 to the power of the markers' number of sounds.
    void resolveFile(VyResourceManager* manager, bool withVariants = true);

    // Plays the sound (nothing without a current content or a sound object); a sound that is
    // not looping joins the manager's one-shot list.
    void play(VyResourceManager* manager, bool randomStart, bool fadeExempt, float pan, float pitch, float volume);
    // Stores the instance volume and applies the effective volume (nothing more without a
    // sound object or a current content).
    void setVolume(float volume, VyResourceManager* manager);
    void setPan(float pan);
    void setPitch(float pitch);
    // The effective volume in percent for the stored instance volume: times the file's factor;
    // unless music, times the "voice" or "sfx" option and, unless fade exempt, the content's
    // fade level; rounded half away from zero.
    int effectiveVolumePercent(const VyResourceSettings& settings) const;
    // Stops the sound object: a stream through its stream stop, a sample through its sample stop.
    void stop();

    // Every sound made, in creation order.
    static KObjectList& allSounds();

    KSound* soundObject = nullptr;
    int playbackKind = SOUND_PLAYBACK_STREAM;
    std::uint8_t looping = 0;
    std::uint8_t music = 0;
    std::uint8_t extraFlag = 0;
    std::uint8_t voice = 0;
    std::uint8_t releaseMark = 0;  // the manager drops the one-play reference when it finished
    float instanceVolume = 1.0f;
    std::uint8_t fadeExempt = 0;
    VyConfigurationValue* volumeFactor = nullptr;
    EArray<VySound*> variants{10};  // not owned
    // The element whose hover level drives this sound's volume (set with the element's hover
    // sound); none: no element does.
    ESceneElement* hoverOwner = nullptr;
    int lastVariant = -1;
};
