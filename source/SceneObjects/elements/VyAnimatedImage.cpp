/*
 * Reads named frame animations from a text file and shows one frame of the current animation at a
 * time. While loading, readAnimText hands keys it does not know to addFrames, which expands
 * repeats and ranges into calls of appendFrame, where one frame limit covers the whole object.
 * Later, frameRect turns a time into the frame index kept in the current animation, and
 * currentTexture, currentGraphic and draw read that index, so the picture advances only when
 * frameRect is called. Texture references are a separate matter, handled by acquireTextures and
 * releaseTextures.
 */
#include "source/SceneObjects/elements/VyAnimatedImage.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/graphics/KGraphic.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/VyRenderableElement.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyPicturePrefetch.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/base/VyTicks.h"
#include "source/core/services/VyTexture.h"
#include "source/core/base/VyTokenReader.h"
#include "source/core/base/VySafeFileName.h"

namespace {

constexpr int MESSAGE_CAPACITY = 512;

// Ticks of one pass of an animation.
std::int64_t cycleTicks(const VyAnimatedImage::Animation& animation) {
    return roundedTicks(animation.duration);
}

// |time mod cycle|, the remainder taking the sign of time; 0 for a cycle of no tick.
int cyclePosition(int time, std::int64_t cycle) {
    // A remainder by zero is undefined, so this case has to leave first.
    if (cycle == 0)
        return 0;
    // In a cycle of 100 ticks, time 130 and time -130 both give 30.
    const std::int64_t p = std::int64_t(time) % cycle;
    return int(p < 0 ? -p : p);
}

// The texture at the animation's frame index, or null when the index is outside its frames.
VyTexture* frameTexture(const VyAnimatedImage::Animation* animation) {
    // An animation whose textures could not be had has no frames, and then even index 0 is
    // outside.
    if (!animation || animation->frameIndex < 0 || animation->frameIndex >= animation->frames.count())
        return nullptr;
    return animation->frames[animation->frameIndex];
}

}  // namespace

VyAnimatedImage::VyAnimatedImage() {
    kind = RENDERABLE_ANIMATED_IMAGE;
}

VyAnimatedImage::~VyAnimatedImage() {
    // The records come from new in addAnimation and belong to this object. References taken by
    // acquireTextures are not given back here; releaseTextures does that.
    for (Animation* animation : animations)
        delete animation;
    animations.removeAll();
}

// The new record becomes current, which is how the lines that follow it in the file find their
// animation. A name over 99 characters is cut, so selectAnimation matches the shortened form.
VyAnimatedImage::Animation* VyAnimatedImage::addAnimation(const char* animationName) {
    auto* animation = new Animation;
    std::snprintf(animation->name, sizeof animation->name, "%s", animationName ? animationName : "");
    animations.append(animation);
    current = animation;
    return animation;
}

void VyAnimatedImage::loadAnimFile(const char* folderName, const char* fileName) {
    // Both names are stored before the text is read, because addFrames builds texture names from
    // folder.
    file = internString(fileName);
    folder = internString(folderName);
    char path[PATH_CAPACITY];
    const int written =
        std::snprintf(path, sizeof path, "%s/%s", folderName ? folderName : "", fileName ? fileName : "");
    VyFileData data;
    // snprintf returns the length it wanted to write, so PATH_CAPACITY or more means a cut path,
    // which could name another file and is logged instead of opened.
    if (written >= 0 && written < PATH_CAPACITY && data.load(path)) {
        readAnimText(reinterpret_cast<const char*>(data.data), path);
        data.release();
    } else if (written >= PATH_CAPACITY) {
        logMessage("Animation path too long: %s/%s", folderName ? folderName : "", fileName ? fileName : "");
    }
    current = animations.count() > 0 ? animations[0] : nullptr;
}

void VyAnimatedImage::readAnimText(const char* text, const char* path) {
    // Lines before the first "Animation" need a record to go to, and appendFrame uses current
    // without a test, so this one must exist before the loop.
    addAnimation("default");
    VyTextLineReader lines;
    lines.setText(text);
    char key[VyTokenReader::TOKEN_CAPACITY + 1];
    char value[VyTokenReader::TOKEN_CAPACITY + 1];
    while (lines.readLine()) {
        VyTokenReader tokens(lines.line(), '=');
        if (!tokens.next())
            continue;
        std::snprintf(key, sizeof key, "%s", tokens.token());
        const bool hasValue = tokens.next();
        std::snprintf(value, sizeof value, "%s", hasValue ? tokens.token() : "");
        if (std::strcmp(key, "Duration") == 0) {
            // A key without a value has its own meaning: "Duration" alone sets 1 second and
            // "Loops" alone turns looping on, while "Loops=0" turns it off.
            current->duration = hasValue ? textToFloat(value) : 1.0f;
        } else if (std::strcmp(key, "Loops") == 0) {
            current->loop = hasValue ? textToInt(value) == 1 : true;
        } else if (std::strcmp(key, "Animation") == 0) {
            // The default record exists already, so naming it adds no second one and leaves
            // current as it is.
            if (std::strcmp(value, "default") != 0)
                addAnimation(value);
        } else {
            addFrames(key, hasValue ? value : nullptr, path);
        }
    }
    current = animations.count() > 0 ? animations[0] : nullptr;
}

// Works out what one frame line asks for. With the key "walkxx.png", the value "3:5" appends
// walk03.png, walk04.png and walk05.png, and "7" appends walk07.png alone; "hit.png" with "x4"
// appends hit.png four times.
void VyAnimatedImage::addFrames(const char* key, const char* value, const char* path) {
    char textureName[PATH_CAPACITY];
    const int written = std::snprintf(textureName, sizeof textureName, "%s/%s", folder ? folder : "", key);
    if (written < 0 || written >= PATH_CAPACITY) {
        logMessage("Animation frame name too long in %s: %s", path, key);
        return;
    }
    for (char* c = textureName; *c; ++c)
        if (*c == '\\')
            *c = '/';
    if (!value) {
        appendFrame(textureName, 1);
        return;
    }
    if (value[0] == 'x') {
        appendFrame(textureName, textToInt(value + 1));
        return;
    }
    VyTokenReader range(value, ':');
    const std::int32_t first = range.nextInt(-1);
    // first is the default for last, so a lone number is a range of one. A last below first
    // appends nothing.
    const std::int32_t last = range.nextInt(first);
    if (first < 0) {
        appendFrame(textureName, 1);
        return;
    }
    // The search covers folder and key together and takes the first "xx".
    const char* numbered = std::strstr(textureName, "xx");
    if (!numbered) {
        char message[MESSAGE_CAPACITY];
        std::snprintf(message, sizeof message,
                      "ERROR FOR AIMATION DEFINITION IN %s: Texture name must have defined xx substring.", path);
        reportEngineMessage(message);
        return;
    }
    // The 64-bit counter can step past the largest 32-bit last without overflow.
    for (std::int64_t i = first; i <= last && m_frameTotal < MAX_FRAMES; ++i) {
        char frameName[PATH_CAPACITY];
        // Two digits are a minimum: 7 becomes 07, 120 stays 120. numbered points into textureName,
        // which must therefore stay unchanged during the loop.
        const int length = std::snprintf(frameName, sizeof frameName, "%.*s%02lld%s", int(numbered - textureName),
                                         textureName, static_cast<long long>(i), numbered + 2);
        if (length < 0 || length >= PATH_CAPACITY) {
            logMessage("Animation frame name too long in %s: %s", path, key);
            return;
        }
        appendFrame(frameName, 1);
    }
}

void VyAnimatedImage::appendFrame(const char* textureName, int times) {
    if (times < 1)
        return;
    // The sum is 64-bit because times comes from the file and may be near the largest int. With
    // 9998 frames stored, a times of 5 becomes 2.
    if (m_frameTotal + std::int64_t(times) > MAX_FRAMES) {
        if (!m_frameLimitReported)
            logMessage("Animation has more than %d frames; the rest are left out: %s", MAX_FRAMES, textureName);
        m_frameLimitReported = true;
        times = MAX_FRAMES - m_frameTotal;
    }
    VyTexture* texture = getPictureTexture(internString(textureName), true);
    if (!texture)
        return;
    // Repeats share one texture pointer but count towards the limit one by one.
    for (int i = 0; i < times; ++i)
        current->frames.append(texture);
    m_frameTotal += times;
}

// Clearing finished lets an animation that does not loop play again, since frameRect leaves a
// finished one alone. The argument must not be null.
void VyAnimatedImage::select(Animation* animation) {
    if (current) {
        current->frameIndex = 0;
        current->finished = false;
    }
    animation->frameIndex = 0;
    animation->finished = false;
    current = animation;
    m_frameErrorReported = false;
}

bool VyAnimatedImage::selectAnimation(const char* animationName) {
    if (!animationName)
        return false;
    for (Animation* animation : animations) {
        if (std::strcmp(animation->name, animationName) == 0) {
            select(animation);
            return true;
        }
    }
    return false;
}

bool VyAnimatedImage::selectAnimationAt(int index) {
    if (index < 0 || index >= animations.count())
        return false;
    select(animations[index]);
    return true;
}

VyTexture* VyAnimatedImage::currentTexture() {
    if (!current)
        return nullptr;
    if (VyTexture* texture = frameTexture(current))
        return texture;
    if (!m_frameErrorReported) {
        char message[MESSAGE_CAPACITY];
        std::snprintf(message, sizeof message, "Error i anim file: %s", file ? file : "");
        reportEngineMessage(message);
        m_frameErrorReported = true;
    }
    return nullptr;
}

// The same lookup as currentTexture, but a missing frame is not reported.
KGraphic* VyAnimatedImage::currentGraphic() {
    VyTexture* texture = frameTexture(current);
    return texture ? texture->picture : nullptr;
}

void VyAnimatedImage::frameRect(int time, float* x0, float* y0, float* x1, float* y1) {
    *x0 = *y0 = *x1 = *y1 = 0.0f;
    if (!current)
        return;
    Animation& animation = *current;
    // A finished animation that does not loop skips this block and so holds its last frame
    // whatever the time. At 100 ticks a second, 4 frames in 1 second last 25 ticks each: time 130
    // is position 30, and 30 / 25 truncates to frame 1.
    if (animation.loop || !animation.finished) {
        const std::int64_t cycle = cycleTicks(animation);
        const int frames = animation.frames.count();
        double index = 0.0;
        // A pass that rounds to no tick, or runs backwards (a negative duration), shows its
        // first frame: the division would give an index before the first frame.
        if (cycle > 0 && frames > 0)
            index = std::trunc(double(cyclePosition(time, cycle)) /
                               (double(animation.duration) * TICKS_PER_SECOND / frames));
        animation.frameIndex = truncateToInt(index);
        // A single frame finishes at once; with no frames the last index is -1 and nothing
        // finishes.
        if (animation.frameIndex == frames - 1)
            animation.finished = true;
    }
    if (VyTexture* texture = frameTexture(current); texture && texture->picture) {
        *x1 = texture->width;
        *y1 = texture->height;
    }
}

bool VyAnimatedImage::frameAt(int time, int* position) {
    if (!current)
        return false;
    *position = cyclePosition(time, cycleTicks(*current));
    return true;
}

void VyAnimatedImage::acquireTextures() {
    VyResourceManager* manager = getResourceManager();
    if (!manager)
        return;
    for (Animation* animation : animations) {
        // The loop variable refers to the array slot, so the fallback below replaces the stored
        // texture. A texture in several slots is retained once per slot, and releaseTextures walks
        // the same slots to match.
        for (VyTexture*& frame : animation->frames) {
            if (!frame)
                continue;
            manager->retain(frame);
            // An atlas frame whose entry is missing falls back to the picture file of its name.
            if (frame->kind == RESOURCE_KIND_ATLAS_TEXTURE && !frame->picture) {
                // The reference just taken goes back before the slot is overwritten, as the old
                // pointer is lost afterwards.
                releaseResourceReference(frame);
                frame = manager->getTexture(frame->path, true);
                manager->retain(frame);
            }
        }
    }
}

void VyAnimatedImage::prefetchTextures(VyPicturePrefetch& prefetch) {
    for (Animation* animation : animations)
        for (VyTexture* frame : animation->frames)
            prefetch.add(frame);
}

void VyAnimatedImage::releaseTextures() {
    for (Animation* animation : animations)
        for (VyTexture* frame : animation->frames)
            if (frame)
                releaseResourceReference(frame);
}

void VyAnimatedImage::collectTextures(EArray<const char*>* names) {
    if (!names)
        return;
    // A frame repeated by "xN" gives its name once.
    for (Animation* animation : animations)
        for (VyTexture* frame : animation->frames)
            if (frame && names->indexOf(frame->name) < 0)
                names->append(frame->name);
}

void VyAnimatedImage::draw(ESceneElement* element, float alpha, const float* source, const float* destination) {
    VySpriteBatch* sprites = getSpriteBatch();
    VyTexture* texture = currentTexture();
    if (!sprites || !texture || !texture->picture)
        return;
    sprites->beginBatch(texture, blendMode);
    const VyRenderableElementLook look = renderableElementLook(element);
    float quad[8];
    // source holds eight floats, an x and y for four corners; the flip changes a copy because the
    // caller's array is const.
    std::memcpy(quad, source, sizeof quad);
    flipSourceQuad(look, quad);
    texture->picture->setBlitColor(look.red, look.green, look.blue, alpha);
    texture->batchQuad(sprites->batch(), quad, destination);
}
