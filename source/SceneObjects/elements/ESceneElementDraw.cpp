// How an element draws itself once per frame: camera-free drawing, resources taken and given
// back as it shows and hides, the crop stencil, its picture (frame rectangle, crop ranges,
// view culling, tiles, the extra highlight pass) and the hover overlay.
#include <algorithm>
#include <cmath>

#include "platform/graphics/KGraphic.h"
#include "platform/window/KWindow.h"
#include "platform/game/KGame.h"
#include "source/SceneObjects/Spine/SpineAnimation.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/effects/VyEffect.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/SceneObjects/elements/VyMeshWarp.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/SceneObjects/scenes/VyStencilClip.h"
#include "source/core/base/EVector2.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyTexture.h"
#include "source/core/services/VyVideo.h"
#include "compat/videokit/TheoraVideoManager.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// Drawing state shared by every element of a frame.
struct ElementDrawState {
    // The element whose quad the stencil holds (the clip in force), or null.
    ESceneElement* currentCrop = nullptr;
    // The element the content marks as highlighted, and the texture rectangle it was drawn with.
    ESceneElement* highlighted = nullptr;
    float highlightedRect[4] = {};
};

ElementDrawState& drawState() {
    static ElementDrawState state;
    return state;
}

// The corner at fraction t of the way from a to b, for both coordinates.
void lerpCorner(const float* a, const float* b, float t, float* out) {
    out[0] = a[0] + (b[0] - a[0]) * t;
    out[1] = a[1] + (b[1] - a[1]) * t;
}

bool isContentHighlighted(const ESceneElement* element) {
    const VySceneManager* content = element->scene ? element->scene->content : nullptr;
    if (!content)
        return false;
    for (const ESceneElement* marked : content->interaction.highlightedElements)
        if (marked && marked == element)
            return true;
    return false;
}

}  // namespace

// Whether the element quad lies where the scene's camera shows anything.
bool elementQuadInView(const ESceneElement& element, const float q[8]) {
    return quadInCameraView(element.scene ? element.scene->camera : nullptr, element, q);
}

bool quadInCameraView(const VySceneCamera* camera, const ESceneElement& element, const float q[8]) {
    if (!camera)
        return true;
    if (!camera->oldLogic) {
        const EVector2 corners[4] = {{q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}, {q[6], q[7]}};
        return camera->isQuadVisible(corners);
    }
    // The view-based camera: the quad's bounding box against the view.
    const float minX = std::min({q[0], q[2], q[4], q[6]}), maxX = std::max({q[0], q[2], q[4], q[6]});
    const float minY = std::min({q[1], q[3], q[5], q[7]}), maxY = std::max({q[1], q[3], q[5], q[7]});
    const float k = camera->zoom != 0.0f ? camera->zoom : 1.0f;
    const float fullWidth = wideScreenWidth > 0.0f ? wideScreenWidth : screenWidth;
    const float vx = camera->viewX / k, vy = camera->viewY / k;
    const bool inside = minX < fullWidth * k - vx && minY < screenHeight * k - vy && maxX >= -vx && maxY >= -vy;
    return inside || numberOf(element.ignoreCameraValue) != 0.0f;
}

void resetElementDrawState() {
    drawState() = ElementDrawState{};
}

void ESceneElement::getQuad(float corners[8]) const {
    transform.getCorners(corners);
}

void ESceneElement::drawPlain(float alpha) {
    draw(alpha, false, true);
}

void ESceneElement::draw(float alpha, bool acquireIfNeeded, bool noOverlay) {
    ElementDrawState& state = drawState();
    // A mask lends its picture to the members of its group and is never drawn itself; its
    // picture is only made ready for them.
    if (maskSource) {
        if (acquireIfNeeded && !resourcesAcquired)
            acquireResources();
        return;
    }
    // Camera-free drawing: the window's view goes back to the plain screen for this element.
    VySceneCamera* camera = scene ? scene->camera : nullptr;
    KGame* gameBase = KGame::getGameBase();
    KWindow* window = gameBase ? gameBase->getWindow() : nullptr;
    float savedView[4] = {};
    bool viewReplaced = false;
    if (camera && camera->oldLogic && isNumberOne(ignoreCameraValue) && window) {
        savedView[0] = camera->viewX;
        savedView[1] = -camera->viewY;
        savedView[2] = camera->viewAngle;
        savedView[3] = camera->viewZoom;
        window->setWorldView(screenOffsetX, screenOffsetY, 0.0f, 1.0f, false);
        viewReplaced = true;
    }

    // The strings of an untangle puzzle lie between its elements, at the depth of their base
    // element.
    if (inUntangleScene && scene && zValue.type == vtNumber)
        scene->drawUntangleStrings(zValue.payload.number);

    // The current effect: an invisible one hides the element, a drawing one draws it instead.
    VyEffect* effect = currentEffect;
    if (effect && (!effect->visible || effect->drawsElement)) {
        if (effect->visible)
            effect->draw(alpha);
    } else if (!visible) {
        if (acquireIfNeeded && (picture || video || skeleton) && resourcesAcquired) {
            releaseResources();
            resourcesAcquired = false;
        }
    } else {
        if (acquireIfNeeded && !resourcesAcquired) {
            acquireResources();
            resourcesAcquired = true;
        }
        // The shader binds around everything the element draws (what others left in the
        // batch is drawn without it first).
        if (shader) {
            endSpriteBatch();
            shader->apply();
        }
        bool pictureDrawn = false;
        if (picture && picture->kind == RENDERABLE_DRAWABLE_IMAGE) {
            // A paintable picture draws itself over the element's box, and nothing else is
            // drawn.
            picture->draw(this, alpha, nullptr, nullptr);
        } else {
            // The stencil is rewritten only when the crop changes between elements (or the
            // scene switched the test off since).
            if (cropElement != state.currentCrop || (cropElement && scene && !scene->stencilInUse))
                applyCrop();

            if (customDraw) {
                customDraw(scene);
            } else if (video) {
                drawVideo(alpha);
            } else if (isParticleElement) {
                drawParticles(alpha);
            } else if (picture) {
                drawPicture(alpha);
                pictureDrawn = true;
                const float strength = numberOf(highlightValue);
                if (highlightValue.type == vtNumber && strength != 0.0f) {
                    const std::int8_t savedMode = picture->blendMode;
                    picture->blendMode = strength > 0.0f ? 2 : 1;
                    drawPicture(std::fabs(strength) * alpha);
                    picture->blendMode = savedMode;
                }
            } else if (skeleton && skeletonLoaded) {
                drawSkeleton(alpha);
            }
            if (editField)
                editField->draw(alpha);
            drawText(alpha);
        }
        if (shader) {
            endSpriteBatch();
            shader->unapply();
        }
        if (!noOverlay && pictureDrawn && state.highlighted == this)
            drawHighlightOverlay();
    }

    if (viewReplaced) {
        if (VyGameServices* game = findGameServices())
            game->setWorldView(savedView[0], savedView[1], savedView[2], savedView[3]);
        else
            window->setWorldView(savedView[0], savedView[1], savedView[2], savedView[3], false);
    }
}

void ESceneElement::drawPicture(float alpha) {
    ElementDrawState& state = drawState();
    const float drawAlpha = numberOf(alphaValue) * alpha;
    if (drawAlpha < 0.001f || !picture)
        return;

    // The frame: "animate_frames" below 0 holds the first frame; above 0 follows the content's
    // tick counter, so that such elements animate in step.
    if (!animateFramesLookedUp) {
        animateFramesProperty = findCustomProperty("animate_frames", false);
        animateFramesLookedUp = true;
    }
    const EValue* animateFrames = animateFramesProperty ? &animateFramesProperty->value : nullptr;
    const bool frameHeld = animateFrames && animateFrames->type == vtNumber && animateFrames->payload.number < 0.0f;
    float rect[4];
    picture->frameRect(frameHeld ? 0 : roundToInt(frameTime), &rect[0], &rect[1], &rect[2], &rect[3]);
    if (animateFrames && animateFrames->type == vtNumber && animateFrames->payload.number > 0.0f) {
        const VySceneManager* content = scene ? scene->content : nullptr;
        picture->frameRect(content ? content->tickCounter : 0, &rect[0], &rect[1], &rect[2], &rect[3]);
    }

    float q[8];
    getQuad(q);
    // Horizontal crop: the part of the picture from x1 to x2 at the same part of its place. A
    // found hidden object being swept away loses the part the sweep has passed, from the left.
    const float swept = sweptFraction();
    if (cropX || swept > 0.0f) {
        const float left = cropX ? numberOf(cropX[0]) : 0.0f;
        const float x2 = cropX ? numberOf(cropX[1]) : 1.0f;
        const float x1 = left + (x2 - left) * swept;
        const float u0 = rect[0], u1 = rect[2];
        rect[0] = u0 + (u1 - u0) * x1;
        rect[2] = u0 + (u1 - u0) * x2;
        const float tl[2] = {q[0], q[1]}, tr[2] = {q[2], q[3]}, br[2] = {q[4], q[5]}, bl[2] = {q[6], q[7]};
        lerpCorner(tl, tr, x1, q + 0);
        lerpCorner(tl, tr, x2, q + 2);
        lerpCorner(bl, br, x2, q + 4);
        lerpCorner(bl, br, x1, q + 6);
    }
    if (cropY) {
        const float y1 = numberOf(cropY[0]), y2 = numberOf(cropY[1]);
        const float v0 = rect[1], v1 = rect[3];
        rect[1] = v0 + (v1 - v0) * y1;
        rect[3] = v0 + (v1 - v0) * y2;
        const float tl[2] = {q[0], q[1]}, tr[2] = {q[2], q[3]}, br[2] = {q[4], q[5]}, bl[2] = {q[6], q[7]};
        lerpCorner(tl, bl, y1, q + 0);
        lerpCorner(tr, br, y1, q + 2);
        lerpCorner(tr, br, y2, q + 4);
        lerpCorner(tl, bl, y2, q + 6);
    }

    KGraphic* graphic = maskElement ? picture->currentGraphic() : nullptr;
    if (elementQuadInView(*this, q)) {
        if (graphic) {
            // Through the mask: drawn straight, not batched.
            endSpriteBatch();
            VyMaskMapper& mapper = VyMaskMapper::instance();
            mapper.setMask(maskElement);
            VyTexture* texture = picture->currentTexture();
            bool shown = true;
            if (texture) {
                shown = texture->adjustSourceRect(&rect[0], &rect[1], &rect[2], &rect[3], q);
                texture->setBlendMode(picture->blendMode);
            } else {
                graphic->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
            }
            graphic->setBlitColor(numberOr(rValue, 1.0f), numberOr(gValue, 1.0f), numberOr(bValue, 1.0f), drawAlpha);
            if (shown)
                mapper.drawQuad(graphic, rect[0], rect[1], rect[2], rect[3], q);
            graphic->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
        } else if (animateTexture) {
            animateTexture->draw(q, rect);
        } else if (tileCountX == 0 && tileCountY == 0) {
            drawQuad(picture, drawAlpha, q, rect);
        } else if (tileCountX > 0 && tileCountY > 0) {
            // Tiles row by row, columns left to right, each showing the whole frame.
            const float ex[2] = {(q[2] - q[0]) / float(tileCountX), (q[3] - q[1]) / float(tileCountX)};
            const float ey[2] = {(q[6] - q[0]) / float(tileCountY), (q[7] - q[1]) / float(tileCountY)};
            for (int row = 0; row < tileCountY; ++row) {
                for (int column = 0; column < tileCountX; ++column) {
                    const float x = q[0] + ex[0] * float(column) + ey[0] * float(row);
                    const float y = q[1] + ex[1] * float(column) + ey[1] * float(row);
                    const float tile[8] = {
                        x, y, x + ex[0], y + ex[1], x + ex[0] + ey[0], y + ex[1] + ey[1], x + ey[0], y + ey[1]};
                    drawQuad(picture, drawAlpha, tile, rect);
                }
            }
        }
        endSpriteBatch();
    }

    if (isContentHighlighted(this)) {
        state.highlighted = this;
        std::copy(rect, rect + 4, state.highlightedRect);
    } else {
        state.highlighted = nullptr;
    }
}

float ESceneElement::sweptFraction() const {
    const VySceneElementHoInfo* record = hoInfo;
    if (!record || !record->disappearing || record->disappearType != 1 || record->disappearTimer < 0)
        return 0.0f;
    const float span = record->maxX - record->minX;
    if (!(span > 0.0f))
        return 0.0f;
    return std::clamp(record->disappearHeight / span, 0.0f, 1.0f);
}

void ESceneElement::drawSkeleton(float alpha) {
    // A masked skeleton keeps its mask as its crop from then on.
    if (maskElement && !cropElement)
        cropElement = maskElement;
    VyMaskMapper* mapper = nullptr;
    if (maskElement) {
        mapper = &VyMaskMapper::instance();
        mapper->setMask(maskElement);
    }
    skeleton->maskMapper = mapper;
    skeleton->draw(numberOf(alphaValue) * alpha);
    skeleton->maskMapper = nullptr;
}

void ESceneElement::drawVideo(float alpha) {
    const float drawAlpha = numberOf(alphaValue) * alpha;
    TheoraVideoClip* clip = video->clip;
    if (!clip)
        return;
    if (video->started)
        video->uploadFrame();
    // A clip that played to its end keeps showing its last frame, no longer started.
    if (clip->isDone() && !clip->getAutoRestart() && video->picture)
        video->started = 0;
    KGraphic* frame = video->picture;
    if (!frame || !(frame->getWidth() > 0.0f) || !(frame->getHeight() > 0.0f) || drawAlpha < 0.001f)
        return;
    endSpriteBatch();
    const float width = float(clip->hasAlphaBesideColour() ? clip->getWidth() / 2 : clip->getWidth());
    const float height = float(clip->getHeight());
    float rect[4] = {0.0f, 0.0f, width, height};
    if (isNumberOne(flipXValue))
        std::swap(rect[0], rect[2]);
    if (isNumberOne(flipYValue))
        std::swap(rect[1], rect[3]);
    float q[8];
    getQuad(q);
    frame->setBlitColor(numberOf(rValue), numberOf(gValue), numberOf(bValue), drawAlpha);
    if (maskElement) {
        // A masked video shows only where its mask does, like a masked picture.
        VyMaskMapper& mapper = VyMaskMapper::instance();
        mapper.setMask(maskElement);
        mapper.drawQuad(frame, rect[0], rect[1], rect[2], rect[3], q);
    } else {
        frame->blitArbitraryQuad(rect[0], rect[1], rect[2], rect[1], rect[2], rect[3], rect[0], rect[3], q[0], q[1],
                                 q[2], q[3], q[4], q[5], q[6], q[7]);
    }
    frame->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void ESceneElement::drawParticles(float alpha) {
    const float drawAlpha = numberOf(alphaValue) * alpha;
    if (secondParticleInstance)
        secondParticleInstance->draw(drawAlpha, true);
    if (particleInstance)
        particleInstance->draw(drawAlpha, true);
}

void ESceneElement::drawQuad(VyRenderable* image, float alpha, const float corners[8], const float rect[4]) {
    if (!image)
        return;
    if (meshColumns > 1 || meshRows > 1) {
        drawMeshWarp(this, corners, alpha, rect);
    } else {
        const float source[8] = {rect[0], rect[1], rect[2], rect[1], rect[2], rect[3], rect[0], rect[3]};
        image->draw(this, alpha, source, corners);
    }
    VySpriteBatch* sprites = getSpriteBatch();
    if (KGraphic* bound = sprites ? sprites->boundPicture() : nullptr)
        bound->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void ESceneElement::drawHighlightOverlay() {
    ElementDrawState& state = drawState();
    if (!picture)
        return;
    endSpriteBatch();
    // The overlay adds the picture once more, faintly: drawn in the additive mode, since the
    // batch sets a texture's blend factors from the mode it is bound with.
    const std::int8_t savedMode = picture->blendMode;
    picture->blendMode = 2;
    float q[8];
    getQuad(q);
    drawQuad(picture, 0.1f, q, state.highlightedRect);
    endSpriteBatch();
    picture->blendMode = savedMode;
    if (VyTexture* texture = picture->currentTexture())
        texture->setBlendMode(picture->blendMode);
}

void ESceneElement::applyCrop() {
    ElementDrawState& state = drawState();
    endSpriteBatch();
    state.currentCrop = cropElement;
    if (cropElement) {
        cropElement->writeCropStencil();
        if (scene)
            scene->stencilInUse = true;
    } else if (scene && scene->stencilInUse) {
        endStencilClip();
        scene->stencilInUse = false;
    }
}

void ESceneElement::writeCropStencil() {
    float q[8];
    getQuad(q);
    beginQuadStencilClip(q);
}
