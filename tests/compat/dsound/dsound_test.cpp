/*
 * Checks sound buffers by writing known samples into them and pulling mixed frames out by hand, so
 * positions and levels can be compared exactly, without a sound card's timing. The fixture turns
 * manual mixing on, opens the device, and builds buffers in which each frame carries its own
 * number. Tests then lock, play or adjust a buffer, call compat::mixSoundFrames for a set number
 * of frames, and look at the interleaved stereo result or at the cursors. Buffers must be released
 * before a test ends, because the teardown expects none to be alive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "compat/dsound/DSound.h"

namespace {

class DSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched on before the device exists and off only after it is released, so the mixer
        // advances just by the frames a test asks for.
        compat::setSoundManualMixing(true);
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        device->Release();
        // Buffers are counted outside the device, so a test that forgets to release one fails
        // here.
        EXPECT_EQ(compat::liveSoundBufferCount(), 0);
        compat::setSoundManualMixing(false);
    }

    // A 16-bit stereo buffer at 44.1 kHz of the given frames, filled with frame numbers
    // (left = n + 1, right = -(n + 1)).
    IDirectSoundBuffer* makeBuffer(DWORD frames,
                                   DWORD flags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME) {
        WAVEFORMATEX format;
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        // One frame is 2 channels * 2 bytes = 4 bytes, and a second is 44100 * 4 = 176400 bytes.
        // Tests use the same factor of 4 to turn frames into byte offsets.
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 176400;
        DSBUFFERDESC description;
        description.dwFlags = flags;
        description.dwBufferBytes = frames * 4;
        description.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        void* region = nullptr;
        DWORD bytes = 0;
        // With DSBLOCK_ENTIREBUFFER the length of 0 is ignored and the full size comes back in
        // bytes. Without the flag a length of 0 is refused.
        EXPECT_EQ(buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* s = static_cast<std::int16_t*>(region);
        for (DWORD i = 0; i < frames; i++) {
            // Numbering starts at 1 so that the first frame can be told from silence, and the
            // opposite sign on the right shows up swapped channels.
            s[2 * i] = static_cast<std::int16_t>(i + 1);
            s[2 * i + 1] = static_cast<std::int16_t>(-static_cast<int>(i + 1));
        }
        EXPECT_EQ(buffer->Unlock(region, bytes, nullptr, 0), DS_OK);
        return buffer;
    }

    IDirectSound* device = nullptr;
};

}  // namespace

TEST_F(DSoundTest, LockGivesTwoRegionsAcrossTheWrap) {
    IDirectSoundBuffer* buffer = makeBuffer(8);
    void *first = nullptr, *second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // The buffer is 8 * 4 = 32 bytes. Sixteen bytes from offset 24 run 8 past the end, so the lock
    // splits into 8 bytes at the end and 8 at the start.
    ASSERT_EQ(buffer->Lock(24, 16, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 8u);
    EXPECT_EQ(secondBytes, 8u);
    // The regions hold the buffer's current data: frames 6, 7 then 0, 1.
    EXPECT_EQ(static_cast<std::int16_t*>(first)[0], 7);
    EXPECT_EQ(static_cast<std::int16_t*>(second)[0], 1);
    std::memset(first, 0, firstBytes);
    std::memset(second, 0, secondBytes);
    // One lock at a time, and the regions must be the ones handed out.
    void* other = nullptr;
    DWORD otherBytes = 0;
    EXPECT_EQ(buffer->Lock(0, 4, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    // The first call ended the lock, so giving the same regions back again is an error.
    EXPECT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DSERR_INVALIDCALL);

    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    auto out = compat::mixSoundFrames(8);
    // Frames 0, 1, 6 and 7 were zeroed through the two regions; frames 2 to 5 still hold their
    // numbers plus one.
    const std::int16_t expectedLeft[] = {0, 0, 3, 4, 5, 6, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[2 * i], expectedLeft[i]) << i;

    // An offset equal to the size is already outside, 33 bytes is more than the buffer holds, and
    // an empty lock is refused as well.
    EXPECT_EQ(buffer->Lock(32, 4, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 33, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    // A lock across the wrap without room for the second region is refused and leaves the
    // buffer free to lock again.
    EXPECT_EQ(buffer->Lock(24, 16, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Lock(0, 4, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);
    buffer->Release();
}

TEST_F(DSoundTest, CursorsStatusAndLooping) {
    IDirectSoundBuffer* buffer = makeBuffer(1000);
    DWORD play = 0, write = 0, status = 0;
    // Byte 403 falls inside frame 100, so the position is rounded down to 400. While the buffer is
    // stopped the write cursor equals the play cursor.
    ASSERT_EQ(buffer->SetCurrentPosition(400 + 3), DS_OK);  // whole frames only
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 400u);
    EXPECT_EQ(write, 400u);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);

    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    compat::mixSoundFrames(950);  // from frame 100 past the end to frame 50
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 50u * 4);
    // The write cursor leads by about 10 ms (441 frames), wrapping at the end.
    EXPECT_EQ(write, (50u + 441) * 4);
    // From frame 50 to 650. The write cursor would be at 650 + 441 = 1091, past the 1000 frames,
    // so it wraps to frame 91.
    compat::mixSoundFrames(600);
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 650u * 4);
    EXPECT_EQ(write, (650u + 441 - 1000) * 4);

    // Playing a buffer that is already playing changes the loop flag but not the position: it goes
    // on from frame 650 with 350 frames left. Output 349 is therefore the last frame, with value
    // 1000, and output 350 is silence.
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);  // no longer looping: ends at the end
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    auto out = compat::mixSoundFrames(400);
    EXPECT_EQ(out[2 * 349], 1000);
    EXPECT_EQ(out[2 * 350], 0);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // The position is in bytes and must lie below the size of 1000 * 4, so 4000 is the first one
    // refused.
    EXPECT_EQ(buffer->SetCurrentPosition(4000), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(DSoundTest, DuplicatesShareDataAndKeepTheirOwnState) {
    IDirectSoundBuffer* original = makeBuffer(100);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &copy), DS_OK);
    EXPECT_EQ(compat::liveSoundBufferCount(), 2);
    // New data written through the original is what the duplicate plays.
    void* region = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(original->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), DS_OK);
    static_cast<std::int16_t*>(region)[0] = 1000;
    static_cast<std::int16_t*>(region)[1] = 1000;
    original->Unlock(region, bytes, nullptr, 0);
    copy->SetVolume(-10000);  // silent
    // Volume is in hundredths of a decibel: -2000 is -20 dB, a factor of 0.1, which turns the
    // sample 1000 into 100. It replaces the earlier setting and does not add to it.
    copy->SetVolume(-2000);   // a tenth
    original->SetVolume(0);
    LONG volume = 1;
    original->GetVolume(&volume);
    EXPECT_EQ(volume, 0);
    copy->Play(0, 0, 0);
    auto out = compat::mixSoundFrames(1);
    EXPECT_EQ(out[0], 100);
    original->Play(0, 0, 0);
    // The copy is stopped so that it does not add to the mix. The original then gives 1000, its
    // frame 0 at full volume, although the copy has already moved on: position and volume are
    // separate for each.
    copy->Stop();
    out = compat::mixSoundFrames(1);
    EXPECT_EQ(out[0], 1000);
    copy->Release();
    original->Release();
}

TEST_F(DSoundTest, LevelsPanAndFrequencyFollowTheirRules) {
    IDirectSoundBuffer* buffer = makeBuffer(10);
    // The values lie just past the limits: volume runs from -10000 to 0, pan ends at 10000, and
    // frequency runs from 100 to 200000.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(200001), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
    DWORD frequency = 0;
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);
    // Back to the rate of the buffer's format. The mix below needs it, as only at 44100 does
    // output frame 9 come from buffer frame 9.
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 44100u);
    // Pan right by 20 dB: the left channel at a tenth, the right one whole.
    buffer->SetPan(2000);
    buffer->Play(0, 0, 0);
    auto out = compat::mixSoundFrames(10);
    // Frame 9 holds 10 and -10: the left side is cut to a tenth, giving 1, and the right side
    // stays -10.
    EXPECT_EQ(out[2 * 9], 1);
    EXPECT_EQ(out[2 * 9 + 1], -10);
    buffer->Release();

    // Created without control flags, so even harmless values are refused: the missing control is
    // the reason, not the number.
    IDirectSoundBuffer* fixed = makeBuffer(10, 0);
    EXPECT_EQ(fixed->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(fixed->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(fixed->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
    fixed->Release();
}

TEST_F(DSoundTest, DeviceFormatsPrimaryBufferAndCaps) {
    DSCAPS caps;
    ASSERT_EQ(device->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);

    IDirectSound* second = nullptr;
    // The fixture's device is still open, and a second one is refused until it is released.
    EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_ALLOCATED);

    DSBUFFERDESC description;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    // The primary buffer gets its format through this call, not through the description used to
    // create it.
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);  // the primary buffer only loops
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    primary->Release();

    // Secondary formats the mixer cannot play are refused.
    struct Case {
        WORD channels, bits;
        DWORD rate;
        WORD align;
    };
    // Each row breaks one rule and keeps the rest consistent: three channels, 24 bits, a rate
    // below 100, a block align of 2 where 2 channels of 2 bytes need 4, and no channels.
    const Case bad[] = {{3, 16, 44100, 6}, {2, 24, 44100, 6}, {2, 16, 50, 4}, {2, 16, 44100, 2}, {0, 16, 44100, 0}};
    for (const Case& c : bad) {
        format.nChannels = c.channels;
        format.wBitsPerSample = c.bits;
        format.nSamplesPerSec = c.rate;
        format.nBlockAlign = c.align;
        description.dwFlags = DSBCAPS_CTRLVOLUME;
        description.dwBufferBytes = 64;
        description.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_BADFORMAT);
        // A refused call must leave no buffer behind for the caller to release.
        EXPECT_EQ(buffer, nullptr);
    }
    // The valid format is restored so that the size of 0 is the only thing wrong, and the error
    // changes from a bad format to a bad parameter.
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = 44100;
    format.nBlockAlign = 4;
    description.dwBufferBytes = 0;
    IDirectSoundBuffer* empty = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &empty, nullptr), DSERR_INVALIDPARAM);
}
