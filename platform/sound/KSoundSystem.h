// The process-wide side of the sound system: start-up and shut-down, the volume and pan
// tables, pausing and resuming every sound, and the stream thread that refills streams.
#pragma once

#include <atomic>

#include "compat/dsound/DSound.h"
#include "platform/base/KObjectListable.h"
#include "platform/system/KSystem.h"

// Pauses every playing sound (the game window lost the focus).
void pauseAllSounds();
// Calls pause(pauseValue) on every sound: false resumes what pauseAllSounds paused.
void resumeAllSounds(bool pauseValue = false);
// Stops the stream thread, releases every sound's buffers and DirectSound. The KSound
// objects stay with their owners; a later KSound starts the system again. It also runs at
// exit when the game did not call it.
void shutdownSound();

// Whether the sound system runs with a sound device (loads fail silently without one).
bool isSoundDeviceAvailable();

// The window that owns the sound device's cooperative level; the window layer sets it when
// it has made the game window. Without one the desktop owns it.
void setSoundWindow(HWND window);

// The table entries in hundredths of a decibel: volume 0..100 (looked up as 0..99) and
// pan -100..100, both clamped.
int getSoundVolumeLevel(int volume);
int getSoundPanLevel(int pan);

// Test hooks. With the stream thread off (set before the system starts), streams are
// refilled only by refillSoundStreams, one pass of the thread's work per call.
void setSoundStreamThreadEnabled(bool enabled);
void refillSoundStreams();

// Shared state of the sound system, used by KSound.
struct KSoundSystemState {
    bool started = false;
    IDirectSound* directSound = nullptr;
    IDirectSoundBuffer* primaryBuffer = nullptr;
    DWORD minimumRate = DSBFREQUENCY_MIN;
    DWORD maximumRate = DSBFREQUENCY_MAX;
    int volumeTable[101] = {};
    int panTable[201] = {};
    KSysLock lock;
    bool lockMade = false;
    KSysThread* streamThread = nullptr;
    std::atomic<bool> stopThread{false};
    bool threadEnabled = true;
    std::atomic<bool> allPaused{false};
    bool warningShown = false;
    HWND window = nullptr;
    KObjectList idleSounds;
    KObjectList activeStreams;
};

KSoundSystemState& soundSystem();
void startSoundSystem();
