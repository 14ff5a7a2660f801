// The page turn: 270 strips across the element, each a piece of the page's profile. Strip 0
// lifts by 3 degrees a tick; the strips after it follow it with a small lag each, the far end
// lying down; once strip 0 is over, the rest are laid over seven at a time.
#include <algorithm>
#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/graphics/KGraphicsFactory.h"
#include "source/SceneObjects/effects/VyEffectPictures.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/EMath.h"

namespace {

// What strip 0 turns by each tick (3 degrees), and how far each later strip lags its
// predecessor.
constexpr float LEAD_STEP = 0.05235988f;
constexpr float FOLLOW_LAG = 0.011635529f;
// Strips snapped over per tick once strip 0 is over.
constexpr int SNAPPED_PER_TICK = 7;
// Past this angle a strip shows the second page.
constexpr float UPRIGHT = 1.57f;

// The strip's end and shade from its start, angle and the strip width.
void placeStrip(VyPageStrip& strip, float width) {
    strip.endX = strip.startX + width * std::cos(strip.angle);
    strip.endY = strip.startY - width * std::sin(strip.angle);
    strip.shade = std::fabs(std::cos(strip.angle));
}

void startAt(VyPageStrip& strip, const VyPageStrip& previous) {
    strip.startX = previous.endX;
    strip.startY = previous.endY;
}

// True when an element of the scene shows the picture as its own or keeps it to go back to
// (pictures come from the pools of the scene that loaded them, and go with its unload). An
// element that only shows it lent from another element does not make it the scene's.
bool sceneHoldsPicture(VyScene* scene, const VyRenderable* picture) {
    const EArray<ESceneElement*>* lists[] = {&scene->updateOrder, &scene->elementList()};
    for (const EArray<ESceneElement*>* list : lists) {
        for (const ESceneElement* element : *list) {
            if (!element)
                continue;
            const bool lent = element->imageElement || element->imageElement.ended();
            if ((element->picture == picture && !lent) || element->previousPicture == picture)
                return true;
        }
    }
    return false;
}

}  // namespace

VyEffectChangePage::VyEffectChangePage(ESceneElement* target, VyRenderable* first, VyRenderable* second,
                                       bool directionFlag)
    : VyEffect(target, EFFECT_CHANGE_PAGE), firstPage(first), secondPage(second), direction(directionFlag) {
    drawsElement = true;
    duration = PAGE_STRIP_COUNT;
    if (element)
        element->transform.getCorners(corners);
    const float w = (corners[2] - corners[0]) / float(2 * PAGE_STRIP_COUNT);
    for (int i = 0; i < PAGE_STRIP_COUNT; ++i) {
        strips[i].startX = float(i) * w;
        strips[i].endX = float(i + 1) * w;
    }
    if (firstPage) {
        firstPage->frameRect(0, &firstRect[0], &firstRect[1], &firstRect[2], &firstRect[3]);
        firstWidth = firstRect[2] - firstRect[0];
        firstHeight = firstRect[3] - firstRect[1];
    }
    if (secondPage) {
        secondPage->frameRect(0, &secondRect[0], &secondRect[1], &secondRect[2], &secondRect[3]);
        secondWidth = secondRect[2] - secondRect[0];
        secondHeight = secondRect[3] - secondRect[1];
    }
    firstStripWidth = firstWidth / float(PAGE_STRIP_COUNT);
    secondStripWidth = secondWidth / float(PAGE_STRIP_COUNT);
    // The shadow under the lifted part: one white pixel that darkens what lies under it.
    shading = createGraphic();
    if (shading) {
        const std::uint32_t white = 0xFFFFFFFFu;
        shading->makePictureFromArray(&white, 1, 1, true, true);
        shading->setBlitColor(1.0f, 1.0f, 1.0f, 0.3f);
        shading->setBlendFactors(K_BLEND_ZERO, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    }
}

VyEffectChangePage::~VyEffectChangePage() {
    if (VySpriteBatch* sprites = getSpriteBatch(); sprites && shading && sprites->boundPicture() == shading)
        endSpriteBatch();
    delete shading;
}

void VyEffectChangePage::forgetPicturesOf(VyScene* scene) {
    if (!scene || (!firstPage && !secondPage))
        return;
    if ((firstPage && sceneHoldsPicture(scene, firstPage)) || (secondPage && sceneHoldsPicture(scene, secondPage))) {
        firstPage = nullptr;
        secondPage = nullptr;
        markFinished();
    }
}

void VyEffectChangePage::step() {
    VyEffect::step();
    if (element)
        element->transform.getCorners(corners);
    const float w = (corners[2] - corners[0]) / float(2 * PAGE_STRIP_COUNT);
    smallestX = largestX = 0.0f;
    int first = 0;
    VyPageStrip& lead = strips[0];
    if (lead.angle < PI_FLOAT) {
        lead.angle = std::min(PI_FLOAT, lead.angle + LEAD_STEP);
        placeStrip(lead, w);
        first = 1;
    } else {
        int snapped = 0;
        for (int i = 1; i < PAGE_STRIP_COUNT && snapped < SNAPPED_PER_TICK; ++i) {
            if (!(strips[i].angle < PI_FLOAT))
                continue;
            strips[i].angle = PI_FLOAT;
            startAt(strips[i], strips[i - 1]);
            placeStrip(strips[i], w);
            first = i + 1;
            ++snapped;
        }
    }
    smallestX = std::min(lead.startX, lead.endX);
    largestX = std::max(lead.startX, lead.endX);
    if (first == 0 || first >= PAGE_STRIP_COUNT) {
        markFinished();
        return;
    }
    int limit = PAGE_STRIP_COUNT;
    for (int i = first; i < limit; ++i) {
        if (strips[i - 1].angle < 0.0f && limit == PAGE_STRIP_COUNT)
            limit = std::min(PAGE_STRIP_COUNT, i + i / 2);
        VyPageStrip& strip = strips[i];
        const float old = strip.angle;
        startAt(strip, strips[i - 1]);
        strip.angle = std::min(PI_FLOAT, strips[i - 1].angle - FOLLOW_LAG);
        placeStrip(strip, w);
        // A strip never dips below the page's line.
        if (strip.endY > lead.startY) {
            strip.angle = old;
            placeStrip(strip, w);
        }
        smallestX = std::min({smallestX, strip.startX, strip.endX});
        largestX = std::max({largestX, strip.startX, strip.endX});
    }
    if (limit < PAGE_STRIP_COUNT) {
        const float fall = strips[limit].angle / float(PAGE_STRIP_COUNT - limit);
        for (int i = limit; i < PAGE_STRIP_COUNT; ++i) {
            VyPageStrip& strip = strips[i];
            startAt(strip, strips[i - 1]);
            strip.angle = std::min(0.0f, strips[i - 1].angle - fall);
            placeStrip(strip, w);
            if (strip.endY > lead.startY) {
                strip.angle = 0.0f;
                placeStrip(strip, w);
            }
            smallestX = std::min({smallestX, strip.startX, strip.endX});
            largestX = std::max({largestX, strip.startX, strip.endX});
        }
    }
}

void VyEffectChangePage::draw(float alpha) {
    if (!element || !firstPage || !secondPage || !firstPage->currentTexture() || !secondPage->currentTexture())
        return;
    const VySceneManager* content = element->scene ? element->scene->content : nullptr;
    const int tick = content ? content->tickCounter : 0;
    firstPage->frameRect(tick, &firstRect[0], &firstRect[1], &firstRect[2], &firstRect[3]);
    secondPage->frameRect(tick, &secondRect[0], &secondRect[1], &secondRect[2], &secondRect[3]);
    const float top = element->firstTickY - element->baseHeight / 2;
    const float bottom = element->firstTickY + element->baseHeight / 2;
    const float origin = element->firstTickX;
    const float sign = direction ? 1.0f : -1.0f;
    endSpriteBatch();
    if (shading) {
        const float a = sign * (smallestX - 5.0f) + origin, b = sign * (largestX + 5.0f) + origin;
        shading->stretchAlphaRect(0.0f, 0.0f, 1.0f, 1.0f, std::min(a, b), top, std::max(a, b), bottom);
    }
    for (int i = 0; i < PAGE_STRIP_COUNT; ++i) {
        const VyPageStrip& strip = strips[i];
        endSpriteBatch();
        element->rValue.setNumber(strip.shade);
        element->gValue.setNumber(strip.shade);
        element->bValue.setNumber(strip.shade);
        const float left = sign * strip.startX + origin;
        const float right = sign * strip.endX + origin;
        const bool firstSide = strip.angle < UPRIGHT;
        VyRenderable* page = firstSide ? firstPage : secondPage;
        const float* rect = firstSide ? firstRect : secondRect;
        const float stripWidth = firstSide ? firstStripWidth : secondStripWidth;
        const float pageWidth = firstSide ? firstWidth : secondWidth;
        // The first page is mirrored when the flag is clear, the second when it is set.
        const bool mirrored = firstSide ? !direction : direction;
        float x1 = rect[0] + float(i) * stripWidth;
        float x2 = x1 + stripWidth;
        if (mirrored) {
            x1 = pageWidth - x1;
            x2 = pageWidth - (rect[0] + float(i) * stripWidth + stripWidth);
        }
        const float source[8] = {x1, rect[1], x2, rect[1], x2, rect[3], x1, rect[3]};
        const float destination[8] = {left, top, right, top, right, bottom, left, bottom};
        page->draw(element, alpha, source, destination);
    }
    endSpriteBatch();
}
