// A sound's decoding: the WAV reader and the Ogg Vorbis decoder of samples, and the in-memory
// reader the Vorbis library reads a sound's file through.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compat/base/ByteOrder.h"
#include "platform/sound/KSound.h"
#include "platform/sound/KSoundFormat.h"
#include "platform/system/KSystem.h"

using compat::readU16;
using compat::readU32;

// ---- In-memory Ogg reader --------------------------------------------------------------

const ov_callbacks KSound::oggCallbacks = {&KSound::oggRead, &KSound::oggSeek, &KSound::oggClose, &KSound::oggTell};

// Serves the Vorbis library's fread-style calls from the file held in memory, clipped at its end.
// With fileSize 1000 and readPosition 900, a request for 4096 single bytes copies 100 and returns
// 100; the next one returns 0, which the library takes as the end of the file.
std::size_t KSound::oggRead(void* destination, std::size_t size, std::size_t count, void* source) {
    auto* sound = static_cast<KSound*>(source);
    if (size == 0 || !sound->fileData)
        return 0;
    std::size_t wanted = size * count;
    std::size_t left = static_cast<std::size_t>(sound->fileSize - sound->readPosition);
    std::size_t copied = std::min(wanted, left);
    std::memcpy(destination, sound->fileData.get() + sound->readPosition, copied);
    sound->readPosition += static_cast<int>(copied);
    return copied / size;
}

// Clamps the target into 0..fileSize, so that a seek cannot make the count of bytes left in
// oggRead negative. The library learns the file's length by seeking to the end and then asking
// oggTell.
int KSound::oggSeek(void* source, ogg_int64_t offset, int origin) {
    auto* sound = static_cast<KSound*>(source);
    ogg_int64_t target;
    if (origin == SEEK_SET)
        target = offset;
    else if (origin == SEEK_CUR)
        target = sound->readPosition + offset;
    else
        target = sound->fileSize;
    sound->readPosition = static_cast<int>(std::clamp<ogg_int64_t>(target, 0, sound->fileSize));
    // Zero tells the library that the source can seek, which ov_pcm_total needs to give a length.
    return 0;
}

// Runs from ov_clear. It rewinds but leaves fileData in place, so a decoder opened later starts at
// the first byte again.
int KSound::oggClose(void* source) {
    static_cast<KSound*>(source)->readPosition = 0;
    return 0;
}

long KSound::oggTell(void* source) {
    return static_cast<KSound*>(source)->readPosition;
}

// ---- Decoding -------------------------------------------------------------------------

bool KSound::decodeWave(const char* name, std::vector<std::uint8_t>& pcm) {
    const std::uint8_t* data = fileData.get();
    const std::uint64_t size = static_cast<std::uint64_t>(fileSize);
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        logMessage("Sound: '%s' is not a WAV file, ERROR", name);
        return false;
    }
    // Chunks must lie within both the file and the RIFF chunk.
    const std::uint64_t end = std::min<std::uint64_t>(size, std::uint64_t{readU32(data + 4)} + 8);
    // The RIFF size field does not count the first 8 bytes: a 1000-byte file whose field says 500
    // is read up to byte 508. The sums are 64-bit, so a huge size field cannot wrap round the
    // bounds checks.
    std::uint64_t position = 12;
    bool haveFormat = false;
    bool haveData = false;
    // The two chunks may come in either order, and unknown ones are stepped over. After a 16-byte
    // format chunk at 12, position moves on to 36.
    while (position + 8 <= end && !(haveFormat && haveData)) {
        const std::uint8_t* chunk = data + position;
        const std::uint64_t chunkSize = readU32(chunk + 4);
        const std::uint64_t chunkData = position + 8;
        if (chunkData + chunkSize > end) {
            logMessage("Sound: broken WAV file '%s' (chunk beyond the end), ERROR", name);
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16) {
                logMessage("Sound: broken WAV file '%s' (short format chunk), ERROR", name);
                return false;
            }
            const std::uint8_t* f = data + chunkData;
            // The file's own format tag, block size and byte rate are not read. The last two are
            // worked out instead: 2 channels x 16 bits / 8 = 4 bytes a frame, and 44100 x 4 =
            // 176400 bytes a second.
            format.wFormatTag = WAVE_FORMAT_PCM;
            format.nChannels = readU16(f + 2);
            format.nSamplesPerSec = readU32(f + 4);
            format.wBitsPerSample = readU16(f + 14);
            format.nBlockAlign = blockAlignOf(format.nChannels, format.wBitsPerSample);
            format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
            format.cbSize = 18;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            pcm.insert(pcm.end(), data + chunkData, data + chunkData + chunkSize);
            haveData = true;
        }
        // The next chunk follows right after the data (no pad byte after odd sizes).
        position = chunkData + chunkSize;
    }
    if (!haveFormat) {
        logMessage("Sound: broken WAV file '%s' (no format chunk), ERROR", name);
        return false;
    }
    return true;
}

bool KSound::decodeOgg(std::vector<std::uint8_t>& pcm) {
    if (!openOggDecoder())
        return false;
    vorbis_info* info = ov_info(oggState.get(), -1);
    // The channel limit matches the WORD that vorbisPcmFormat stores the count in. From here on
    // each way out must clear the decoder and oggOpen together.
    if (!info || info->channels <= 0 || info->channels > 0xFFFF || info->rate <= 0) {
        ov_clear(oggState.get());
        oggOpen = false;
        return false;
    }
    format = vorbisPcmFormat(*info);

    // A negative total means the length is unknown; the loop below then grows pcm as it goes.
    ogg_int64_t frames = ov_pcm_total(oggState.get(), -1);
    if (frames > 0)
        pcm.reserve(static_cast<std::size_t>(std::min<ogg_int64_t>(frames * format.nBlockAlign, DSBSIZE_MAX)));
    bool ok = true;
    int bitstream = 0;
    for (;;) {
        std::size_t used = pcm.size();
        if (used + streamChunk > DSBSIZE_MAX) {
            // More than a sound buffer can hold.
            ok = false;
            break;
        }
        if (pcm.capacity() < used + streamChunk) {
            // Grow in whole megabytes, keeping what was decoded.
            const std::size_t megabyte = 1048576;
            std::size_t needed = used + streamChunk;
            // With a capacity of 1,000,000 and 1,100,000 needed, the missing 100,000 round up to
            // one megabyte, giving 2,048,576.
            pcm.reserve(pcm.capacity() + (needed - pcm.capacity() + megabyte - 1) / megabyte * megabyte);
        }
        pcm.resize(used + streamChunk);
        // Asks for little-endian, 16-bit, signed samples. A call may deliver less than
        // streamChunk, so pcm is cut back to what came.
        long got =
            ov_read(oggState.get(), reinterpret_cast<char*>(pcm.data() + used), streamChunk, 0, 2, 1, &bitstream);
        if (got < 0) {
            ok = false;
            pcm.resize(used);
            break;
        }
        pcm.resize(used + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    ov_clear(oggState.get());
    oggOpen = false;
    return ok;
}
