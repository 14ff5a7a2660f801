#include "source/core/services/VyParticleSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/base/VyTokenReader.h"

namespace {

std::atomic<const VyParticleImageCalls*> imageCalls{nullptr};

constexpr const char* DEFAULT_PARTICLE_FOLDER = "data/particles/";

// A range is in use when its high start or high end value is not 0.
bool rangeInUse(const VyParticleRange& range) {
    return range.values[1] != 0.0f || range.values[3] != 0.0f;
}

// Up to count numbers from the line's next tokens; the result says how many there were.
int readNumbers(VyTokenReader& tokens, float* out, int count) {
    int read = 0;
    for (; read < count && tokens.next(); read++)
        out[read] = textToFloat(tokens.token());
    for (int i = read; i < count; i++)
        out[i] = 0.0f;
    return read;
}

// Ticks between emissions at a rate per second; none at a rate of 0 or less.
std::int32_t period(float perSecond) {
    return perSecond > 0.0f ? roundedTicksAtRate(1.0f, perSecond) : 0;
}

}  // namespace

const VyParticleImageCalls* setParticleImageCalls(const VyParticleImageCalls* calls) {
    return imageCalls.exchange(calls);
}

const char* particleFolder(VyResourceManager* manager) {
    VyConfiguration* game = manager ? manager->settings().gameConfiguration : nullptr;
    VyConfigurationValue* folder = game ? game->findValue("paths.particles") : nullptr;
    return folder ? folder->getText() : DEFAULT_PARTICLE_FOLDER;
}

VyParticleSystem::VyParticleSystem() = default;

VyParticleSystem::~VyParticleSystem() {
    freeImage();
    children.removeAll();
}

void VyParticleSystem::freeImage() {
    const VyParticleImageCalls* calls = imageCalls.load();
    if (image && ownsImage && calls && calls->destroy)
        calls->destroy(image);
    image = nullptr;
    ownsImage = false;
}

void VyParticleSystem::unload() {
    freeImage();
}

void VyParticleSystem::load(VyResourceManager* manager) {
    VyFileData file;
    if (!file.load(path))
        return;
    readText(reinterpret_cast<const char*>(file.data), particleFolder(manager), manager);
    file.release();
}

void VyParticleSystem::readText(const char* text, const char* folder, VyResourceManager* manager) {
    const VyParticleImageCalls* calls = imageCalls.load();
    // "P" and "I" only act on a description that had no children (no image) before.
    const bool hadChildren = children.count() > 0;
    const bool hadImage = image != nullptr;
    int blendMode = -1;  // from a "b" line, for an image made later
    int keyLines = 0;
    if (!folder)
        folder = DEFAULT_PARTICLE_FOLDER;

    VyTextLineReader lines;
    lines.setText(text);
    VyTokenReader tokens;
    while (lines.readLine()) {
        tokens.setLine(lines.line());
        if (!tokens.next())
            continue;
        const std::string key = tokens.token();
        bool counted = true;
        float v[5];
        switch (key[0]) {
        case 'Q': {
            int n = readNumbers(tokens, v, 4);
            float second = n >= 2 ? v[1] : v[0];
            delayMin = v[0] > 0.0f ? roundedTicks(v[0]) : 0;
            delayMax = second > 0.0f ? roundedTicks(second) : 0;
            emissionDuration = roundedTicks(n >= 3 ? v[2] : 1.0f);
            cycleLength = roundedTicks(v[3]);
            break;
        }
        case 'E': {
            int n = readNumbers(tokens, v, 2);
            emissionPeriodMin = period(v[0]);
            emissionPeriodMax = period(n >= 2 ? v[1] : v[0]);
            break;
        }
        case 'C': {
            int n = readNumbers(tokens, v, 2);
            perEmissionMin = v[0];
            perEmissionMax = n >= 2 ? v[1] : v[0];
            break;
        }
        case 'Z': totalCount = tokens.nextInt(0); break;
        case 'H': emitterShape = tokens.nextInt(0); break;
        case 'S': tokens.nextRange(1.0f, regionX.values); break;
        case 'T':
            if (key.size() <= 2) {
                tokens.nextRange(1.0f, regionY.values);
            } else if (key[1] == 'S' && key[2] == 'X') {
                tokens.nextRange(1.0f, waveAmplitudeX.values);
            } else if (key[1] == 'S' && key[2] == 'Y') {
                tokens.nextRange(1.0f, waveAmplitudeY.values);
            } else if (key[1] == 'F' && key[2] == 'X') {
                tokens.nextRange(TICKS_PER_SECOND, wavePeriodX.values);
            } else if (key[1] == 'F' && key[2] == 'Y') {
                tokens.nextRange(TICKS_PER_SECOND, wavePeriodY.values);
            }
            break;
        case 'D': tokens.nextRange(1.0f, direction.values); break;
        case 'V': tokens.nextRange(0.01f, speed.values); break;
        case 'X': tokens.nextRange(1.0f, width.values); break;
        case 'Y': tokens.nextRange(1.0f, height.values); break;
        case 'N': tokens.nextRange(1.0f, rotation.values); break;
        case 'W': {
            int n = readNumbers(tokens, v, 2);
            gravityX = v[0] * 0.0001f;
            gravityY = (n >= 2 ? v[1] : v[0]) * 0.0001f;
            break;
        }
        case 'L': {
            int n = readNumbers(tokens, v, 2);
            lifetimeMin = roundedTicks(v[0]);
            lifetimeMax = roundedTicks(n >= 2 ? v[1] : v[0]);
            break;
        }
        case 'R': tokens.nextColorPair(red); break;
        case 'G': tokens.nextColorPair(green); break;
        case 'B': tokens.nextColorPair(blue); break;
        case 'A':
            if (key.size() >= 2 && key[1] == 'D')
                oldestFirst = tokens.nextInt(0) == 1;
            else
                tokens.nextColorPair(alpha);
            break;
        case 'F': {
            int n = readNumbers(tokens, v, 2);
            fadeIn = n >= 1 ? v[0] : 0.2f;
            fadeOut = n >= 2 ? v[1] : 0.2f;
            break;
        }
        case 'M':
        case 'K':
        case 'U':
            if (tokens.next()) {
                bool on = textToInt(tokens.token()) == 1;
                (key[0] == 'M' ? scaleByOwner : key[0] == 'K' ? keepOwnerScale : directionFromOwner) = on;
            }
            break;
        case 'O':
            if (tokens.next()) {
                char letter = tokens.token()[0];
                if (letter >= 'A' && letter <= 'Z')
                    options[letter - 'A'] = tokens.nextInt(0);
            }
            break;
        case 'I':
            if (!hadImage && tokens.next()) {
                std::string file = std::string(folder) + tokens.token();
                size_t nameLength = std::strlen(tokens.token());
                bool animation = nameLength > 5 && file.compare(file.size() - 5, 5, ".anim") == 0;
                VyRenderable* made = nullptr;
                if (animation) {
                    if (calls && calls->makeAnimation)
                        made = calls->makeAnimation(file.c_str());
                } else {
                    int rows = tokens.nextInt(0);
                    int columns = tokens.nextInt(0);
                    int firstFrame = tokens.nextInt(0);
                    readNumbers(tokens, v, 2);
                    if (calls && calls->makePicture)
                        made = calls->makePicture(file.c_str(), rows, columns, firstFrame, v[0], roundedTicks(v[1]));
                }
                // A second image line replaces the image the first one made.
                freeImage();
                image = made;
                ownsImage = made != nullptr;
                if (image && blendMode >= 0 && calls->setBlendMode)
                    calls->setBlendMode(image, blendMode);
            }
            break;
        case 'b':
            if (tokens.next()) {
                blendMode = textToInt(tokens.token());
                if (image && calls && calls->setBlendMode)
                    calls->setBlendMode(image, blendMode);
            }
            break;
        case 'i': startFrameMode = tokens.nextInt(0); break;
        case 'P':
            counted = false;
            if (!hadChildren && manager && tokens.next()) {
                std::string file = std::string(folder) + tokens.token();
                children.append(manager->getParticleSystem(file.c_str()));
            }
            break;
        default: counted = false; break;
        }
        if (counted)
            keyLines++;
    }
    // The mark describes this read: a description read again after its file was mended starts
    // its emitters, and one whose file lost every key line stops them.
    failed = keyLines == 0;
    if (failed)
        return;
    waveXOn = rangeInUse(waveAmplitudeX) && rangeInUse(wavePeriodX);
    waveYOn = rangeInUse(waveAmplitudeY) && rangeInUse(wavePeriodY);
}

void VyParticleSystem::acquireTextures() {
    walkTextures(true);
}

void VyParticleSystem::releaseTextures() {
    walkTextures(false);
}

void VyParticleSystem::walkTextures(bool acquire) {
    // Every description reached is walked once, image first, then its children in order: a
    // child named twice, or reached again through another child or a cycle, would otherwise be
    // walked again, as often as the paths to it (which doubles with every level of a chain that
    // names its next description twice). Walked from a list rather than by recursion, so a long
    // chain needs no stack. No lock is held: taking textures retains them, and a first retain may
    // wait for the window's focus, which must never happen while holding resourceLock.
    const VyParticleImageCalls* calls = imageCalls.load();
    std::vector<VyParticleSystem*> toWalk{this};
    std::unordered_set<const VyParticleSystem*> walked;
    while (!toWalk.empty()) {
        VyParticleSystem* description = toWalk.back();
        toWalk.pop_back();
        if (!walked.insert(description).second)
            continue;
        if (description->image && calls) {
            if (acquire && calls->acquireTextures)
                calls->acquireTextures(description->image);
            else if (!acquire && calls->releaseTextures)
                calls->releaseTextures(description->image);
        }
        for (int i = description->children.count() - 1; i >= 0; --i)
            toWalk.push_back(description->children[i]);
    }
}

// --- The manager's particle descriptions ---

namespace {

bool isParticleSystem(std::int32_t kind) {
    return kind == RESOURCE_KIND_PARTICLE_SYSTEM;
}

bool isNotParticleSystem(std::int32_t kind) {
    return kind != RESOURCE_KIND_PARTICLE_SYSTEM;
}

VyResource* makeParticleSystem(VyResourceManager* manager, const char* name, void*) {
    VyParticleSystem* description = manager->particleSystemPool().produce();
    description->init(manager, name, RESOURCE_KIND_PARTICLE_SYSTEM);
    return description;
}

}  // namespace

VyParticleSystem* VyResourceManager::getParticleSystem(const char* path) {
    return static_cast<VyParticleSystem*>(getOrCreate(path, RESOURCE_KIND_PARTICLE_SYSTEM, isParticleSystem,
                                                      isNotParticleSystem, makeParticleSystem, nullptr,
                                                      RetainOnCreation::AfterInsertion));
}
