// The content's frame: its scenes in layer order with their backdrops and the scene-change
// overlay.
#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/services/VyGameServices.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/core/base/EValueNumbers.h"
#include "source/SceneObjects/scenes/VySceneValues.h"

namespace {

// Puts the world view back to zeros and a one, so that what is drawn next does not depend on a
// view set earlier; without an engine or its services it does nothing.
void resetWorldView(VyContentHost* engine) {
    if (engine && engine->gameServices)
        engine->gameServices->setWorldView(0.0f, 0.0f, 0.0f, 1.0f);
}

// A filled rectangle in the "white" picture's graphic, blended by source alpha.
void fillBackdrop(VyContentHost* engine, VyRenderable* white, float x2, float r, float g, float b, float a) {
    // Without a current graphic the backdrop is skipped, and the view and the blend state stay as
    // they were.
    KGraphic* graphic = white ? white->currentGraphic() : nullptr;
    if (!graphic)
        return;
    resetWorldView(engine);
    graphic->setBlendFactors(K_BLEND_SOURCE_ALPHA, K_BLEND_ONE_MINUS_SOURCE_ALPHA);
    graphic->setBlitColor(1.0f, 1.0f, 1.0f, 1.0f);
    graphic->fillRect(0.0f, 0.0f, x2, screenHeight, r, g, b, a);
}

}  // namespace

void VyContent::draw() {
    resetWorldView(engine);
    if (mainScene) {
        VyScene* fadeTo = mainScene->fadeToScene;
        // Cross-fade: the target is drawn first at full strength and the old scene over it at
        // transitionFade, so at 0.3 the old scene lies over the new one at 0.3.
        if (fadeTo && gotoTarget == fadeTo) {
            fadeTo->drawDefault(1.0f);
            mainScene->drawDefault(transitionFade);
        } else {
            mainScene->drawDefault(1.0f);
        }
    }
    for (EMiniSceneInfo* record : bottomLayer) {
        if (!record || !record->scene || record->progress <= 0.0f)
            continue;
        VyScene* scene = record->scene;
        if (!record->transparent && whitePicture) {
            // A scene with no fade number counts as 0, so its backdrop does not show. With fade 1,
            // the default 0.75 and progress 0.5, alpha is 0.375.
            const float alpha =
                numberOr(scene->backgroundAlpha, 0.75f) * record->progress * numberOr(scene->backgroundFade, 0.0f);
            fillBackdrop(engine, whitePicture, wideScreenWidth, numberOr(scene->backgroundRed, 0.0f),
                         numberOr(scene->backgroundGreen, 0.0f), numberOr(scene->backgroundBlue, 0.0f), alpha);
        }
        scene->drawDefault(record->alpha);
    }
    if (showsHud() && hudScene)
        hudScene->drawDefault(1.0f);
    for (EMiniSceneInfo* record : topLayer) {
        if (!record || !record->scene || record->progress <= 0.0f)
            continue;
        VyScene* scene = record->scene;
        // Above the HUD the backdrop is black with a fixed 0.75: the scene's own colour and alpha
        // are not read here, just its fade.
        if (!record->transparent && whitePicture)
            fillBackdrop(engine, whitePicture, wideScreenWidth, 0.0f, 0.0f, 0.0f,
                         record->progress * 0.75f * numberOr(scene->backgroundFade, 0.0f));
        scene->drawDefault(record->alpha);
    }
    if (overHudScene)
        overHudScene->drawDefault(1.0f);
    if (systemMessagesScene)
        systemMessagesScene->drawDefault(1.0f);
    // Frames without a main scene are not counted.
    if (mainScene)
        mainSceneDrawnFrames++;
    for (int i = 0; i < extraRenderables.count(); i++) {
        if (extraRenderables[i])
            extraRenderables[i]->draw(1.0f);
    }
    drawPointer();

    // The scene-change overlay, over everything (the pointer too).
    if (transitionFade < 1.0f) {
        if (VyScene* transitionScene = sceneOf(transitionSceneValue)) {
            transitionScene->drawDefault(1.0f - transitionFade);
        } else {
            // In states 1 and 2 the two scenes were already blended above, and black over them
            // would darken the blend. Otherwise, at transitionFade 0.25, black is laid on at 0.75.
            const bool crossFade = (transitionState == 1 || transitionState == 2) && mainScene &&
                                   mainScene->fadeToScene && gotoTarget == mainScene->fadeToScene;
            if (!crossFade && whitePicture)
                fillBackdrop(engine, whitePicture, screenWidth, 0.0f, 0.0f, 0.0f, 1.0f - transitionFade);
        }
    }
    // Comes after the overlay, so a scene change does not cover the tooltip.
    if (inventoryBar && inventoryBar->tooltipItem)
        drawItemTooltip(inventoryBar->tooltipItem->name);
}
