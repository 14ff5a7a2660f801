/*
 * Starts DirectSound with a looping primary buffer, refills the active streams from a background
 * thread, and turns volume and pan settings into attenuations through two tables. The functions
 * work on the one state object that soundSystem returns. Its critical section guards the walks
 * over the idle and active lists, and lockMade tells whether that section exists. The window and
 * the thread switch are read during start-up, so they must be set before it. Shutdown undoes the
 * start in reverse, and the system can then be started again.
 */
#include "platform/sound/KSoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/sound/KSound.h"
#include "platform/sound/KSoundFormat.h"

namespace {

// Fills both tables in hundredths of a decibel. Entry 0 of the volume table also serves as the
// mark that they are built: it is zero until this runs and DSBVOLUME_MIN afterwards.
void buildTables(KSoundSystemState& system) {
    system.volumeTable[0] = DSBVOLUME_MIN;
    for (int v = 1; v <= 100; v++) {
        // Each factor of 0.92 in volume costs one decibel: 100 gives 0, 50 gives -831 and 1 gives
        // -5523.
        double level = std::trunc(-100.0 * std::log(v / 100.0) / std::log(0.92));
        system.volumeTable[v] = static_cast<int>(std::max(level, -10000.0));
    }
    auto attenuation = [](int k) {
        return static_cast<int>(std::trunc(-100.0 * std::log(k / 100.0) / std::log(0.954999)));
    };
    // Negative values quieten the right channel and positive ones the left, so the sides mirror
    // each other: -50 gives attenuation(51) = -1462 and 50 gives 1462. Counting from 101 keeps the
    // logarithm's argument between 2 and 100, never zero.
    for (int p = -100; p <= 100; p++) {
        int value;
        if (p == -100)
            value = DSBPAN_LEFT;
        else if (p == 100)
            value = DSBPAN_RIGHT;
        else if (p == 0)
            value = 0;
        else if (p < 0)
            value = attenuation(101 + p);
        else
            value = -attenuation(101 - p);
        system.panTable[p + 100] = value;
    }
}

void streamThreadMain(void* first, void*) {
    auto* system = static_cast<KSoundSystemState*>(first);
    // The flag is looked at once a pass, so a stop request can wait for the sleep and one more
    // refill. The lock is not held while sleeping.
    while (!system->stopThread) {
        Sleep(20);
        refillSoundStreams();
    }
}

// Releases DirectSound after a start-up step failed, so the game runs silent.
void abandonDevice(KSoundSystemState& system) {
    // The primary buffer goes before the device that made it. Clearing directSound makes
    // isSoundDeviceAvailable report false.
    if (system.primaryBuffer) {
        system.primaryBuffer->Release();
        system.primaryBuffer = nullptr;
    }
    if (system.directSound) {
        system.directSound->Release();
        system.directSound = nullptr;
    }
}

}  // namespace

KSoundSystemState& soundSystem() {
    static KSoundSystemState state;
    return state;
}

void startSoundSystem() {
    // The first sounds may be made on the main and the loader thread at once.
    static std::mutex startLock;
    std::lock_guard<std::mutex> startGuard(startLock);
    KSoundSystemState& system = soundSystem();
    if (system.started)
        return;
    // Set before anything can fail, so a failed start is not repeated for each new sound;
    // shutdownSound clears it.
    system.started = true;
    system.allPaused = false;

    HRESULT result = DirectSoundCreate(nullptr, &system.directSound, nullptr);
    if (!dsSucceeded(result)) {
        system.directSound = nullptr;
        if (!system.warningShown) {
            system.warningShown = true;
            showMessageBox("Error", "Sound card is disabled or not available");
        }
        logMessage("Sound: DirectSoundCreate returned 0x%X, ERROR", hresultCode(result));
        return;
    }
    buildTables(system);
    logMessage("Sound: DirectSound initialized");
    // A game may end without shutting the sound system down (leaving main, exit): the stream
    // thread and the device's mixing thread must then stop before the statics they use are
    // destroyed. Handlers registered now run before the destructors of everything made before
    // them, the device's own state among it.
    static std::once_flag exitHandler;
    // Registered once per process, since the system may be started again after a shutdown.
    std::call_once(exitHandler, [] { std::atexit(shutdownSound); });

    // Without a window of its own the desktop owns the device.
    result = system.directSound->SetCooperativeLevel(system.window, DSSCL_PRIORITY);
    if (!dsSucceeded(result)) {
        logMessage("Sound: SetCooperativeLevel returned 0x%X, ERROR", hresultCode(result));
        abandonDevice(system);
        return;
    }

    DSBUFFERDESC description;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    result = system.directSound->CreateSoundBuffer(&description, &system.primaryBuffer, nullptr);
    if (!dsSucceeded(result) || !system.primaryBuffer) {
        logMessage("Sound: CreateSoundBuffer (primary) returned 0x%X, ERROR", hresultCode(result));
        system.primaryBuffer = nullptr;
        abandonDevice(system);
        return;
    }
    DSCAPS caps;
    // If the query fails, the rate limits keep their earlier values.
    if (dsSucceeded(system.directSound->GetCaps(&caps))) {
        system.minimumRate = caps.dwMinSecondarySampleRate;
        system.maximumRate = caps.dwMaxSecondarySampleRate;
    }

    WAVEFORMATEX primaryFormat;
    primaryFormat.wFormatTag = WAVE_FORMAT_PCM;
    primaryFormat.nChannels = 2;
    primaryFormat.nSamplesPerSec = 44100;
    primaryFormat.wBitsPerSample = 16;
    primaryFormat.nBlockAlign = 4;
    primaryFormat.nAvgBytesPerSec = 176400;
    result = system.primaryBuffer->SetFormat(&primaryFormat);
    // A failure to set the format or to play is only logged, and the start goes on.
    if (!dsSucceeded(result))
        logMessage("Sound: SetFormat (primary) returned 0x%X, ERROR", hresultCode(result));
    result = system.primaryBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (!dsSucceeded(result))
        logMessage("Sound: play (primary) returned 0x%X, ERROR", hresultCode(result));
    else
        logMessage("Sound: primary buffer started");

    // The lock must exist before the thread does, because its first pass takes it. The stop flag
    // is reset because an earlier shutdown leaves it true.
    InitializeCriticalSection(&system.lock);
    system.lockMade = true;
    system.stopThread = false;
    // Best effort: raising a thread's priority needs privileges on this platform.
    if (system.threadEnabled)
        system.streamThread = new KSysThread(streamThreadMain, &system);
}

bool isSoundDeviceAvailable() {
    return soundSystem().directSound != nullptr;
}

void setSoundWindow(HWND window) {
    soundSystem().window = window;
}

int getSoundVolumeLevel(int volume) {
    KSoundSystemState& system = soundSystem();
    // The tables may be asked for before the start or without a device, where startSoundSystem has
    // not built them.
    if (system.volumeTable[0] == 0)
        buildTables(system);
    // A volume of 100 reads entry 99, which is -12, or 0.12 decibels below full level.
    return system.volumeTable[std::clamp(volume, 0, 99)];
}

int getSoundPanLevel(int pan) {
    KSoundSystemState& system = soundSystem();
    if (system.volumeTable[0] == 0)
        buildTables(system);
    return system.panTable[std::clamp(pan, -100, 100) + 100];
}

void setSoundStreamThreadEnabled(bool enabled) {
    soundSystem().threadEnabled = enabled;
}

void refillSoundStreams() {
    KSoundSystemState& system = soundSystem();
    // Before a start and after a shutdown there is no lock to take, so the call does nothing.
    if (!system.lockMade)
        return;
    KSysLockAutoRelease guard(&system.lock);
    system.activeStreams.forEach([](KObjectListable* object) { static_cast<KSound*>(object)->refillStream(); });
}

void pauseAllSounds() {
    KSoundSystemState& system = soundSystem();
    if (!system.started || system.allPaused || !system.directSound)
        return;
    KSysLockAutoRelease guard(&system.lock);
    system.activeStreams.forEach([](KObjectListable* object) {
        auto* sound = static_cast<KSound*>(object);
        if (!sound->paused) {
            sound->pause(true);
            // Copies the result rather than setting true, so a sound whose pause failed is not
            // marked for resuming.
            sound->pausedByAll = sound->paused;
        }
    });
    system.idleSounds.forEach([](KObjectListable* object) {
        auto* sound = static_cast<KSound*>(object);
        // Stopped sounds stay as they are; otherwise a later resume would act on them too.
        if (!sound->paused && sound->isPlaying()) {
            sound->pause(true);
            sound->pausedByAll = sound->paused;
        }
    });
    system.allPaused = true;
}

void resumeAllSounds(bool pauseValue) {
    KSoundSystemState& system = soundSystem();
    if (!system.started || !system.allPaused || !system.directSound)
        return;
    KSysLockAutoRelease guard(&system.lock);
    system.allPaused = false;
    // A resume leaves alone what was paused before every sound was (a script's pause); a
    // sound whose resume failed keeps its mark, so the next resume tries it again.
    auto apply = [pauseValue](KObjectListable* object) {
        auto* sound = static_cast<KSound*>(object);
        const bool pausedByAll = sound->pausedByAll;
        sound->pausedByAll = false;
        // With false, only the sounds marked by pauseAllSounds are resumed; with true, pause(true)
        // is called on every sound and the marks are dropped.
        if (pauseValue || pausedByAll)
            sound->pause(pauseValue);
        if (!pauseValue && pausedByAll)
            sound->pausedByAll = sound->paused;
    };
    system.activeStreams.forEach(apply);
    system.idleSounds.forEach(apply);
}

void shutdownSound() {
    KSoundSystemState& system = soundSystem();
    if (!system.started)
        return;
    // The thread goes first and without the lock held: a pass under way needs that lock to finish,
    // and the lock is deleted further down.
    if (system.streamThread) {
        system.stopThread = true;
        delete system.streamThread;
        system.streamThread = nullptr;
    }
    if (system.lockMade) {
        KSysLockAutoRelease guard(&system.lock);
        // Takes the head until the list is empty, since unlinking changes the list being walked.
        // With the streams moved over, one walk of idleSounds releases the buffers of all.
        while (KObjectListable* object = system.activeStreams.first()) {
            auto* sound = static_cast<KSound*>(object);
            system.activeStreams.unlink(sound);
            system.idleSounds.append(sound);
            sound->isActive = false;
        }
        system.idleSounds.forEach([](KObjectListable* object) { static_cast<KSound*>(object)->releaseBuffers(); });
    }
    // A block of its own, so that the guard above has left the critical section before it is
    // deleted.
    if (system.lockMade) {
        DeleteCriticalSection(&system.lock);
        system.lockMade = false;
    }
    if (system.primaryBuffer) {
        system.primaryBuffer->Release();
        system.primaryBuffer = nullptr;
        logMessage("Sound: primary buffer released");
    }
    if (system.directSound) {
        system.directSound->Release();
        system.directSound = nullptr;
        logMessage("Sound: DirectSound released");
    }
    system.allPaused = false;
    // Cleared after a failed start too, which lets the next startSoundSystem try the device again.
    system.started = false;
}
