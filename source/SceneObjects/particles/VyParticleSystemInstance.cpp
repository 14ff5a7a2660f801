// Particle emission: how an instance starts, how each tick counts its clock, emits and ages
// particles, where a particle is born and how it moves, and how particles are drawn.
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "platform/graphics/KGraphic.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

constexpr float UNIT_SCALE = 1.0f / 4294967296.0f;
constexpr float NO_BOUND = 1000000.0f;

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// A value between the range's low and high by r, moved from the start pair to the end pair by p.
float rangeAt(const VyParticleRange& range, float r, float p) {
    const float* v = range.values;
    return lerp(lerp(v[0], v[1], r), lerp(v[2], v[3], r), p);
}

float number(const EValue& value) {
    return value.type == vtNumber ? value.payload.number : 0.0f;
}

bool usable(const VyParticleSystem* description) {
    return description && !description->failed;
}

}  // namespace

float randomUnit() {
    return static_cast<float>(static_cast<double>(nextRandom()) * UNIT_SCALE);
}

int randomInRange(int min, int max) {
    // The span of the whole int range is wider than an int, and a pick near its top rounds
    // beyond it as a float: the pick is held at the ends of the int range.
    const float span = static_cast<float>(static_cast<std::int64_t>(max) - min) + 0.95f;
    return roundToInt(std::trunc(randomUnit() * span + static_cast<float>(min)));
}

VyParticleSystemInstance::VyParticleSystemInstance(VyParticleSystem* ownDescription) : description(ownDescription) {}

VyParticleSystemInstance::~VyParticleSystemInstance() {
    deleteChildren();
    particles.removeAll();
}

void VyParticleSystemInstance::deleteChildren() {
    for (VyParticleSystemInstance* child : children)
        delete child;
    children.removeAll();
}

VyParticleSystem* VyParticleSystemInstance::activeDescription() const {
    if (description)
        return description;
    return owner ? owner->particleSystem : nullptr;
}

VyParticlePools* VyParticleSystemInstance::pools() const {
    // An instance without an owner (a user of its own) takes the running content's records.
    return VyParticlePools::of(owner);
}

int VyParticleSystemInstance::liveParticleCount() const {
    int count = particles.count();
    for (const VyParticleSystemInstance* child : children)
        count += child->liveParticleCount();
    return count;
}

void VyParticleSystemInstance::returnParticles(VyParticlePools* target) {
    for (VyParticle* particle : particles) {
        if (target)
            target->giveBackParticle(particle);
    }
    particles.truncate(0);
    for (VyParticleSystemInstance* child : children)
        child->returnParticles(target);
}

void VyParticleSystemInstance::clear() {
    returnParticles(VyParticlePools::current() ? VyParticlePools::current() : pools());
}

void VyParticleSystemInstance::clear(VyParticlePools* target) {
    returnParticles(target);
}

void VyParticleSystemInstance::setOwner(ESceneElement* element) {
    owner = element;
    for (VyParticleSystemInstance* child : children)
        child->setOwner(element);
}

void VyParticleSystemInstance::setAttachment(ESceneElement* element) {
    attachment = element;
    for (VyParticleSystemInstance* child : children)
        child->setAttachment(element);
}

// One link of the chain of starts: a description being started and the one it started from.
struct VyParticleSystemInstance::StartChain {
    const VyParticleSystem* description;
    const StartChain* above;

    const VyParticleSystem* root() const {
        const StartChain* link = this;
        while (link->above)
            link = link->above;
        return link->description;
    }
    bool holds(const VyParticleSystem* wanted) const {
        for (const StartChain* link = this; link; link = link->above) {
            if (link->description == wanted)
                return true;
        }
        return false;
    }
};

// The children one start has made, at every depth, and whether the cut was logged.
struct VyParticleSystemInstance::StartCount {
    int made = 0;
    bool cutLogged = false;
};

namespace {

const char* descriptionName(const VyParticleSystem* description) {
    return description->path ? description->path : "(unnamed)";
}

}  // namespace

void VyParticleSystemInstance::start(ESceneElement* newOwner, bool looping, VyScene* newScene,
                                     ESceneElement* newAttachment, float x, float y, float newTag) {
    StartCount count;
    startFrom(newOwner, looping, newScene, newAttachment, x, y, newTag, nullptr, &count);
}

void VyParticleSystemInstance::startFrom(ESceneElement* newOwner, bool looping, VyScene* newScene,
                                         ESceneElement* newAttachment, float x, float y, float newTag,
                                         const StartChain* above, StartCount* count) {
    owner = newOwner;
    loop = looping;
    scene = newScene;
    attachment = newAttachment;
    emitterX = x;
    emitterY = y;
    tag = newTag;
    started = true;
    alive = true;
    offsetX = offsetY = 0.0f;
    boundX = boundY = NO_BOUND;
    countFactor = 1.0f;
    colourOverride = false;

    returnParticles(pools());

    VyParticleSystem* active = activeDescription();
    if (usable(active)) {
        clock = -randomInRange(active->delayMin, active->delayMax);
        countdown = 0;
        remaining = active->totalCount;
        emissionOver = false;
        alphaFactor = 1.0f;
        if (active->emissionDuration <= 0)
            alive = false;
    }

    deleteChildren();
    if (active) {
        // The reader keeps a description that lists itself, directly or through others: such a
        // child would start its own parent again, without end.
        const StartChain here{active, above};
        for (VyParticleSystem* childDescription : active->children) {
            if (!childDescription)
                continue;
            if (here.holds(childDescription)) {
                logMessage("Particle description %s lists itself among its children; it is not started again",
                           descriptionName(childDescription));
                continue;
            }
            if (count->made >= MAX_STARTED_CHILDREN) {
                if (!count->cutLogged)
                    logMessage("Particle description %s starts more than %d child emitters; the rest are left out",
                               descriptionName(here.root()), MAX_STARTED_CHILDREN);
                count->cutLogged = true;
                break;
            }
            count->made++;
            auto* child = new VyParticleSystemInstance(childDescription);
            children.append(child);
            child->startFrom(owner, loop, scene, attachment, emitterX, emitterY, -1.0f, &here, count);
        }
    }

    emitStartedEvent = nullptr;
    if (owner && owner->scene && owner->scene->scriptContext)
        emitStartedEvent = owner->scene->scriptContext->findOrCreateFunction(internString("e_emit_started"));
}

void VyParticleSystemInstance::preEmit() {
    VyParticleSystem* active = activeDescription();
    if (!active)
        return;
    if (!active->failed) {
        const int ticks = std::min(active->lifetimeMax, PRE_EMIT_TICK_LIMIT);
        for (int i = 0; i < ticks; i++)
            update(2);
    }
    for (VyParticleSystemInstance* child : children)
        child->update(2);
}

void VyParticleSystemInstance::update(int mode) {
    VyParticleSystem* active = activeDescription();
    if (alive && usable(active)) {
        clock++;
        // The start delay: nothing ages and the children wait too.
        if (clock < 0)
            return;
        bool mayEmit = mode >= 2;
        if (mode <= 0) {
            clock = 0;
            countdown = 0;
            mayEmit = false;
        } else if (clock >= active->emissionDuration) {
            if (loop) {
                // The pause between cycles emits nothing, but the countdown runs on (and holds at
                // 0), so the next cycle emits on the tick its clock returns to 0.
                if (clock < active->cycleLength) {
                    mayEmit = false;
                } else {
                    clock = 0;
                    if (emitStartedEvent && owner)
                        emitStartedEvent->callWithValue(&owner->selfValue);
                }
            } else {
                emissionOver = true;
            }
        }
        progress = active->emissionDuration > 0
                       ? static_cast<float>(clock) / static_cast<float>(active->emissionDuration)
                       : 0.0f;

        if (!emissionOver) {
            countdown--;
            if (countdown <= 0) {
                if (!mayEmit) {
                    countdown = 0;
                } else {
                    countdown = randomInRange(active->emissionPeriodMin, active->emissionPeriodMax);
                    VyParticlePools* records = pools();
                    const float multiplier = records ? records->multiplier : 1.0f;
                    // No emission places more particles than the pools may hold.
                    const int n =
                        std::min(roundToInt(lerp(active->perEmissionMin, active->perEmissionMax, randomUnit()) *
                                            countFactor * multiplier),
                                 VyParticlePools::MAX_PARTICLES);
                    for (int i = 0; i < n && !emissionOver && records; i++) {
                        VyParticle* particle = records->takeParticle();
                        if (!particle)
                            break;
                        if (!emitOne(particle)) {
                            records->giveBackParticle(particle);
                            continue;
                        }
                        particles.append(particle);
                        if (remaining > 0 && --remaining == 0)
                            emissionOver = true;
                    }
                }
            }
        }

        // Ageing, from the newest particle to the oldest (so of those dying together the oldest
        // goes back to the free list last and is taken first); particles born this tick age in
        // it too; the survivors keep their order, packed towards the end of the list.
        const int count = particles.count();
        VyParticle** list = particles.data();
        VyParticlePools* records = nullptr;
        int kept = count;
        for (int i = count - 1; i >= 0; i--) {
            VyParticle* particle = list[i];
            particle->age++;
            if (particle->age >= particle->life) {
                if (!records)
                    records = pools();
                if (records)
                    records->giveBackParticle(particle);
                continue;
            }
            particle->progress = static_cast<float>(particle->age) / static_cast<float>(particle->life);
            list[--kept] = particle;
        }
        if (kept > 0) {
            std::copy(list + kept, list + count, list);
            particles.truncate(count - kept);
        }
        if (particles.isEmpty() && emissionOver)
            alive = false;
    }
    for (VyParticleSystemInstance* child : children) {
        child->offsetX = offsetX;
        child->offsetY = offsetY;
        child->update(mode);
    }
}

bool VyParticleSystemInstance::emitOne(VyParticle* particle) {
    VyParticleSystem* d = activeDescription();
    if (!particle || !d)
        return false;
    const float p = progress;
    particle->capturedScaleX = -1.0f;
    particle->capturedScaleY = -1.0f;
    particle->life = randomInRange(d->lifetimeMin, d->lifetimeMax);
    if (particle->life <= 0)
        return false;

    const bool scaled = d->scaleByOwner && attachment;
    const float scaleX = scaled ? number(attachment->transform.scaleX) : 1.0f;
    const float scaleY = scaled ? number(attachment->transform.scaleY) : 1.0f;
    float x;
    float y;
    if (d->emitterShape == 1) {
        // An ellipse: a radius on each axis, then an angle.
        const float r1 = randomUnit();
        const float r2 = randomUnit();
        const float r3 = randomUnit();
        const unsigned short a = sinCosIndex(360.0f * r3);
        x = rangeAt(d->regionX, r1, p) * cosTable[a] * scaleX;
        y = rangeAt(d->regionY, r2, p) * sinTable[a] * scaleY;
    } else {
        // A frame between two rectangles centred on the emitter, cut into four rectangles
        // turning around the centre, each chosen in proportion to its area.
        const float* rx = d->regionX.values;
        const float* ry = d->regionY.values;
        float gi = lerp(rx[0], rx[2], p) * scaleX;
        float go = lerp(rx[1], rx[3], p) * scaleX;
        float fi = lerp(ry[0], ry[2], p) * scaleY;
        float fo = lerp(ry[1], ry[3], p) * scaleY;
        gi = std::max(gi, 0.1f);
        go = std::max(go, gi);
        fi = std::max(fi, 0.1f);
        fo = std::max(fo, fi);
        const float areaA = (go + gi) * (fo - fi);
        const float areaB = (go - gi) * (fo + fi);
        const float t = randomUnit() * (2.0f * areaA + 2.0f * areaB);
        if (t < areaA) {
            x = randomUnit() * (go + gi) - go;
            y = randomUnit() * (fo - fi) - fo;
        } else if (t < 2.0f * areaA) {
            x = go - randomUnit() * (go + gi);
            y = fo - randomUnit() * (fo - fi);
        } else if (t < 2.0f * areaA + areaB) {
            x = go - randomUnit() * (go - gi);
            y = randomUnit() * (fo + fi) - fo;
        } else {
            x = randomUnit() * (go - gi) - go;
            y = fo - randomUnit() * (fo + fi);
        }
    }
    if (std::fabs(x) >= boundX || std::fabs(y) >= boundY)
        return false;
    // World space: the birth point is absolute and stays where it was born.
    if (d->options['B' - 'A'] == 1) {
        x += offsetX;
        y += offsetY;
        if (attachment) {
            x += number(attachment->transform.absX);
            y += number(attachment->transform.absY);
        }
    }
    particle->birthX = x;
    particle->birthY = y;

    const float r = randomUnit();
    const float directionDegrees =
        d->directionFromOwner && owner ? -number(owner->transform.angle) : rangeAt(d->direction, r, p);
    const float speed = rangeAt(d->speed, randomUnit(), p);
    const unsigned short di = sinCosIndex(directionDegrees);
    particle->velocityX = cosTable[di] * speed;
    particle->velocityY = sinTable[di] * speed;

    particle->widthRandom = randomUnit();
    particle->heightRandom = randomUnit();
    if (d->waveXOn) {
        particle->waveXAmplitudeRandom = randomUnit();
        particle->waveXPeriodRandom = randomUnit();
    }
    if (d->waveYOn) {
        particle->waveYAmplitudeRandom = randomUnit();
        particle->waveYPeriodRandom = randomUnit();
    }
    particle->rotationRandom = randomUnit();
    particle->age = 0;
    particle->progress = 0.0f;
    // The C library's generator (the Windows sequence), as the start frames always took it.
    particle->startFrame = d->startFrameMode >= 1 ? win32::rand() % 1000 : 0;
    return true;
}

void VyParticleSystemInstance::draw(float alpha, bool preferOwnerPicture) {
    VyParticleSystem* d = activeDescription();
    if (alive && usable(d)) {
        VyRenderable* image = nullptr;
        if (preferOwnerPicture && owner && owner->picture)
            image = owner->picture;
        else
            image = d->image ? d->image : (owner ? owner->picture : nullptr);
        VySpriteBatch* sprites = getSpriteBatch();
        KGraphic* graphic = image ? image->currentGraphic() : nullptr;
        VyTexture* texture = image ? image->currentTexture() : nullptr;
        if (graphic && texture && sprites) {
            sprites->beginBatch(texture, image->blendMode);
            KBatch* batch = sprites->batch();
            const bool worldSpace = d->options['B' - 'A'] == 1;
            const bool squareSize = d->options['A' - 'A'] == 1;
            const bool attachmentAlpha = d->options['I' - 'A'] == 1 && attachment;
            const float attachX = attachment ? number(attachment->transform.absX) : 0.0f;
            const float attachY = attachment ? number(attachment->transform.absY) : 0.0f;
            const float ownerScaleX = owner ? number(owner->transform.scaleX) : 1.0f;
            const float ownerScaleY = owner ? number(owner->transform.scaleY) : 1.0f;
            const int count = particles.count();
            for (int n = 0; n < count; n++) {
                VyParticle* particle = particles[d->oldestFirst ? n : count - 1 - n];
                const float g = static_cast<float>(particle->age);
                const float q = particle->progress;
                float x = particle->birthX + emitterX + particle->velocityX * g + d->gravityX * g * g * 0.5f;
                float y = particle->birthY + emitterY + particle->velocityY * g + d->gravityY * g * g * 0.5f;
                if (!worldSpace) {
                    x += offsetX + attachX;
                    y += offsetY + attachY;
                }
                // Triangle waves between -b/2 and +b/2, one cycle per period.
                if (d->waveXOn) {
                    const float w = rangeAt(d->wavePeriodX, particle->waveXPeriodRandom, q);
                    const float c = std::fmod(g, w) / w;
                    const float b = rangeAt(d->waveAmplitudeX, particle->waveXAmplitudeRandom, q);
                    x += b * 2.0f * std::min(c, 1.0f - c) - b / 2.0f;
                }
                if (d->waveYOn) {
                    const float w = rangeAt(d->wavePeriodY, particle->waveYPeriodRandom, q);
                    const float c = std::fmod(g, w) / w;
                    const float b = rangeAt(d->waveAmplitudeY, particle->waveYAmplitudeRandom, q);
                    y += b * 2.0f * std::min(c, 1.0f - c) - b / 2.0f;
                }
                float hw = 0.5f * rangeAt(d->width, particle->widthRandom, q);
                float hh = squareSize ? hw : 0.5f * rangeAt(d->height, particle->heightRandom, q);
                if (d->scaleByOwner) {
                    if (!(d->keepOwnerScale && particle->capturedScaleX != -1.0f)) {
                        particle->capturedScaleX = ownerScaleX;
                        particle->capturedScaleY = ownerScaleY;
                    }
                    hw *= particle->capturedScaleX;
                    hh *= particle->capturedScaleY;
                }
                const float angle = rangeAt(d->rotation, particle->rotationRandom, q);

                float a = lerp(d->alpha[0], d->alpha[1], q);
                if (q < d->fadeIn)
                    a = q / d->fadeIn * a;
                if (q > 1.0f - d->fadeOut)
                    a = (1.0f - q) / d->fadeOut * a;
                if (attachmentAlpha)
                    a *= number(attachment->alphaValue);

                float red;
                float green;
                float blue;
                float opacity;
                if (colourOverride) {
                    red = overrideRed;
                    green = overrideGreen;
                    blue = overrideBlue;
                    opacity = overrideAlpha;
                } else if (owner && owner->forcedRgba) {
                    red = owner->forcedRed;
                    green = owner->forcedGreen;
                    blue = owner->forcedBlue;
                    opacity = owner->forcedAlpha;
                } else {
                    opacity = alphaFactor * a * alpha;
                    if (owner && owner->forcedRgb) {
                        red = owner->forcedRed;
                        green = owner->forcedGreen;
                        blue = owner->forcedBlue;
                    } else if (!owner || (number(owner->rValue) == 1.0f && number(owner->gValue) == 1.0f &&
                                          number(owner->bValue) == 1.0f)) {
                        red = lerp(d->red[0], d->red[1], q);
                        green = lerp(d->green[0], d->green[1], q);
                        blue = lerp(d->blue[0], d->blue[1], q);
                    } else {
                        red = number(owner->rValue);
                        green = number(owner->gValue);
                        blue = number(owner->bValue);
                    }
                }
                graphic->setBlitColor(red, green, blue, opacity);

                // A quad hw wide and hh high centred on (x, y).
                const unsigned short ai = sinCosIndex(angle);
                const float c = cosTable[ai];
                const float s = sinTable[ai];
                float corners[8];
                corners[0] = x - c * hw / 2.0f - s * hh / 2.0f;
                corners[1] = y - c * hh / 2.0f + s * hw / 2.0f;
                corners[2] = corners[0] + c * hw;
                corners[3] = corners[1] - s * hw;
                corners[4] = corners[2] + s * hh;
                corners[5] = corners[3] + c * hh;
                corners[6] = corners[0] + s * hh;
                corners[7] = corners[1] + c * hh;

                float left;
                float top;
                float right;
                float bottom;
                image->frameRect(particle->startFrame + (d->startFrameMode < 2 ? particle->age : 0), &left, &top,
                                 &right, &bottom);
                const float source[8] = {left, top, right, top, right, bottom, left, bottom};
                texture->batchQuad(batch, source, corners);
            }
            if (sprites->boundPicture())
                sprites->endBatch();
        }
    }
    for (VyParticleSystemInstance* child : children)
        child->draw(alpha, preferOwnerPicture);
}
