/*
 * Turns the content's interaction state (targets under the pointer, the carried thing, the
 * pointer's position) into a pointer shape, a carried picture and a tooltip. stepLights and
 * tickTooltips advance the counters, while draw only reads them or sets them back, so the pace
 * depends on ticks and not on frames. Within a frame chooseShape has to run first, because the
 * drawing of the carried thing and of the shape uses its shape and alpha. Positions have the
 * visible area's origin taken off, since draw resets the world view. The pointer's tooltip and the
 * bar's item tooltip share drawTooltip and with it the tooltipShown flag.
 */
#include "source/game/hud/VyPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/graphics/KGraphic.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneElementHoInfo.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/elements/VyTransform.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/services/VyLocalization.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTextDrawing.h"
#include "source/core/services/VyTexture.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryIhoItem.h"
#include "source/game/inventory/VyInventoryItem.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/EValueNumbers.h"
#include "source/core/services/VyConfigurationNumbers.h"
#include "source/core/base/VyTextChecks.h"

namespace {

// The longest period of the pointer light, in seconds.
constexpr float LIGHT_SECONDS_MAX = 60.0f;

// The element's own pointer shape, else the fallback.
int shapeOf(const ESceneElement* element, int fallback) {
    // The element's choice is passed on unchecked; chooseShape brings an out-of-range number back
    // to 0 at its end.
    return element->cursorChoice != ELEMENT_NO_POINTER ? int(element->cursorChoice) : fallback;
}

// The localized text of a key (UTF-8), or null.
const char* localized(const char* key) {
    VyLocalization* localization = getLocalization();
    return localization && key ? static_cast<const char*>(localization->getLocalizedText(key, 1)) : nullptr;
}

// The first count characters of a UTF-8 text.
std::string firstCharacters(const std::string& text, int count) {
    // Counts lead bytes and takes the continuation bytes (10xxxxxx) along, so a cut never splits a
    // character: of "aéb" two characters give three bytes. A count of 0 or less gives an empty
    // text, and a count past the end gives the whole text.
    std::size_t i = 0;
    int characters = 0;
    while (i < text.size() && characters < count) {
        i++;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            i++;
        characters++;
    }
    return text.substr(0, i);
}

// A quad of the texture (whole, or the rectangle) through the sprite batch.
void drawTextureQuad(VyTexture* texture, const float* rect, float x1, float y1, float x2, float y2, float r, float g,
                     float b, float a) {
    VySpriteBatch* sprites = getSpriteBatch();
    if (!sprites || !texture || !texture->picture)
        return;
    // The rectangle is left, top, right, bottom in texture pixels, not in 0..1 fractions.
    const float u0 = rect ? rect[0] : 0.0f, v0 = rect ? rect[1] : 0.0f;
    const float u1 = rect ? rect[2] : texture->width, v1 = rect ? rect[3] : texture->height;
    // Both corner lists run top left, top right, bottom right, bottom left. They must keep the
    // same order, or the picture comes out turned or mirrored.
    const float source[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    const float destination[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    // Opens the batch but does not end it: the callers draw several quads and then call
    // endSpriteBatch once.
    sprites->beginBatch(texture, 0);
    texture->picture->setBlitColor(r, g, b, a);
    texture->batchQuad(sprites->batch(), source, destination);
}

// Gives null for a missing element or picture, which drawTextureQuad skips, so callers can pass
// the result straight on.
VyTexture* textureOf(const ESceneElement* element) {
    return element && element->picture ? element->picture->currentTexture() : nullptr;
}

}  // namespace

void VyPointer::readSettings(const VyConfiguration* game) {
    // The light's period in seconds, held to 0..60 s with one log line: a light now and then (a
    // period of 1e30 s is one the float counter never reaches, and the light never came).
    static std::uint32_t reportedLight = 0;
    // Stored in ticks, 100 to the second: 2.5 s becomes 250. A period of 0 means stepLights never
    // starts a light.
    lightTimeout = heldSetting(configured(game, "pointers.lights.timeout", 0.0f), 0.0f, 0.0f, LIGHT_SECONDS_MAX,
                               "pointer", "pointers.lights.timeout", reportedLight) *
                   100.0f;
    moveAllowed = configured(game, "pointer.element.move.allowed", 0.0f);
    offsetX = configured(game, "pointer.element.offset_x", 5.0f);
    offsetY = configured(game, "pointer.element.offset_y", 5.0f);
    moveTime = configured(game, "pointer.element.move.time", 0.5f);
    upscaleSize = configured(game, "hud.inventory.upscale_size", 0.3f);
    itemTooltipVisible = configured(game, "item_tooltip.visible", 0.0f);
    tooltipOffsetX = configured(game, "pointer.tooltip.offset_x", 40.0f);
    tooltipOffsetY = configured(game, "pointer.tooltip.offset_y", 20.0f);
    tooltipFont = configuredInt(game, "hud.tooltip.font", 0);
    tooltipType = configuredInt(game, "tooltip_type", 0);
    plateHeight = configured(game, "tooltip.plane.height", 22.0f);
    const bool portal = configured(game, "tooltip.portal.custom.color", 0.0f) != 0.0f;
    const char* const plateKeys[2][4] = {
        {"tooltip.plane.color_r", "tooltip.plane.color_g", "tooltip.plane.color_b", "tooltip.plane.alpha"},
        {"tooltip.portal.plane.color_r", "tooltip.portal.plane.color_g", "tooltip.portal.plane.color_b",
         "tooltip.portal.plane.alpha"}};
    // The plate's colour parts are used as read, as factors, whereas the text colour below is
    // divided by 255, so 51 there becomes 0.2.
    for (int i = 0; i < 4; i++)
        plateColour[i] = configured(game, plateKeys[portal ? 1 : 0][i], 1.0f);
    typingSpeed = configured(game, "tooltip_typing_speed", 1.0f);
    // With any value but exactly 1 the text colour is left as it is, which is the class default
    // unless an earlier read changed it.
    if (configured(game, "tooltip.font.custom_color", 0.0f) == 1.0f) {
        textColour[0] = configured(game, "tooltip.font.color_r", 255.0f) / 255.0f;
        textColour[1] = configured(game, "tooltip.font.color_g", 255.0f) / 255.0f;
        textColour[2] = configured(game, "tooltip.font.color_b", 255.0f) / 255.0f;
    }
    itemTooltipOffsetX = configured(game, "item_tooltip.offset_x", 0.0f);
    itemTooltipOffsetY = configured(game, "item_tooltip.offset_y", 0.0f);
}

void VyPointer::stepLights() {
    // The period only runs while no light plays; lightIndex goes back to -1 in drawShape when the
    // light has ended. The counter restarts even if the current shape has no light, so the next
    // try comes a full period later.
    if (lightIndex < 0 && lightTimeout > 0.0f) {
        lightCounter += 1.0f;
        if (lightCounter >= lightTimeout) {
            lightCounter = 0.0f;
            ESceneElement* light = shape >= 0 && shape < SHAPE_COUNT ? lightElements[shape] : nullptr;
            if (light) {
                lightIndex = shape;
                // drawShape takes the light's frame from frameTime, so a clock left over from the
                // last run could end the light at once.
                light->currentFrameValue.setNumber(0.0f);
                light->frameTime = 0.0f;
            }
        }
    }
    const VyInteractionState& input = content->interaction;
    // With nothing carried only the counter is reset, so that the next carried thing eases in from
    // the start. The offsets keep their last values.
    if (!input.carriedItem && !input.carriedElement) {
        easeCounter = 0.0f;
        return;
    }
    // No time to ease in over (0, negative or not a number): the offsets are there at once, as
    // without the ease, rather than left where the last carried thing had them.
    if (moveAllowed != 1.0f || !(moveTime * 100.0f > 0.0f)) {
        carriedOffsetX = offsetX;
        carriedOffsetY = offsetY;
        return;
    }
    // A quarter sine wave, quick at first and slow at the end. With a move time of 0.5 s there are
    // 50 steps; at counter 25 the factor is about 0.71, so an offset of 5 gives about 3.5. The
    // last step uses counter 49 and ends a hair below the full offset. After that the offsets are
    // no longer written here.
    const float easeTicks = moveTime * 100.0f;
    if (easeCounter < easeTicks) {
        const float k = std::sin(easeCounter / easeTicks * 3.14159265f / 2.0f);
        easeCounter += 1.0f;
        carriedOffsetX = k * offsetX;
        carriedOffsetY = k * offsetY;
    }
}

void VyPointer::tickTooltips() {
    tooltipProgress++;
    // Stops at 0, which draw takes as the end of the fade-out.
    if (tooltipFade > 0)
        tooltipFade--;
    if (bar) {
        bar->tooltipProgress++;
        // The countdown is a float and may hold a fraction, so it is held at 0: 0.4 becomes 0 and
        // not -0.6.
        if (bar->tooltipCountdown > 0.0f)
            bar->tooltipCountdown = std::max(bar->tooltipCountdown - 1.0f, 0.0f);
    }
}

// Works from weak to strong: the targets set a shape first, then a carried item, then the disabled
// pointers or the scene's forced pointer may replace it. The order of these steps is the
// precedence, so moving one changes which shape wins.
void VyPointer::chooseShape(bool sceneChanging) {
    VyScene* main = content->mainScene;
    const VyInteractionState& input = content->interaction;
    // An alpha of 0 hides the drawn shape and also the carried picture, which uses the same alpha.
    // The shape keeps its value from the last frame unless a later step changes it.
    if (!main || (isNumber(main->noPointer) && main->noPointer->payload.number != 0.0f)) {
        alpha = 0.0f;
    } else {
        alpha = 1.0f;
        const bool paused = isNumber(pausedValue) && pausedValue->payload.number >= 1.0f;
        // The penalty wins over the busy state, but not while the game is paused.
        if (input.overClickPenalty > 0 && !paused) {
            shape = PENALTY_SHAPE;
        } else if (content->busy && !sceneChanging) {
            // While the content is busy the pointer is shape 0 at a third of its opacity, whatever
            // lies under it. During a scene change this branch is skipped and the targets are
            // looked at as usual.
            shape = 0;
            alpha = 0.33f;
        } else {
            shape = 0;
            VyInventoryItem* takeable = bar ? bar->takeableItem : nullptr;
            VyInventoryItem* hovered = bar ? bar->hoveredItem : nullptr;
            // Bar items come before all scene targets. A takeable item keeps full alpha, while one
            // that is merely hovered dims the pointer.
            if (takeable) {
                shape = isNumber(&takeable->hoverPointerValue)
                            ? truncateToInt(takeable->hoverPointerValue.payload.number)
                            : 0;
            } else if (hovered) {
                shape = isNumber(&hovered->hoverPointerValue) ? truncateToInt(hovered->hoverPointerValue.payload.number)
                                                              : 0;
                alpha = 0.33f;
            } else if (input.lookTarget) {
                // The first target set wins, and the second argument is the shape used when the
                // element has no choice of its own. With both a look and a pick target and no own
                // choices the result is 1, not 4.
                shape = shapeOf(input.lookTarget, 1);
            } else if (input.pickTarget) {
                shape = shapeOf(input.pickTarget, 4);
            } else if (input.useTarget) {
                shape = shapeOf(input.useTarget, 5);
            } else if (input.gotoElement) {
                shape = shapeOf(input.gotoElement, 0);
            } else if ((input.carriedItem || input.carriedElement) && input.dropTarget) {
                // A drop target counts only while something is carried; otherwise the search goes
                // on to the weaker targets.
                shape = shapeOf(input.dropTarget, 5);
            } else {
                for (ESceneElement* element : {input.moveTarget, input.hoveredElement, input.slideTarget}) {
                    if (element) {
                        shape = shapeOf(element, 0);
                        break;
                    }
                }
            }
        }
    }
    // Only a carried item does this, not a carried element, and it replaces even the penalty
    // shape.
    if (input.carriedItem && isNumber(pointerTakeValue))
        shape = truncateToInt(pointerTakeValue->payload.number);
    // With the pointers disabled, shapes 2, 3, 6 and 7 stay and the others become 0. The scene's
    // forced pointer is not asked for in that case.
    if (isNumber(pointersDisabledValue) && pointersDisabledValue->payload.number == 1.0f) {
        if (shape != 2 && shape != 3 && shape != 6 && shape != 7)
            shape = 0;
    } else if (VyScene* active = content->activeScene) {
        const int forced = active->getForcedPointer();
        // -1 stands for no forced pointer; any other number replaces what was chosen so far.
        if (forced != -1)
            shape = forced;
    }
    // The shape indexes the light, element and cursor arrays, and it may come from script values
    // or elements, so it must leave here within 0..15.
    if (shape < 0 || shape >= SHAPE_COUNT)
        shape = 0;
}

HCURSOR VyPointer::hardwareCursor(int number) const {
    if (number >= 0 && number < SHAPE_COUNT && cursors[number])
        return cursors[number];
    return cursors[0];
}

std::string VyPointer::hoveredItemText() const {
    VyInventoryItem* hovered = bar ? bar->hoveredItem : nullptr;
    if (!hovered || itemTooltipVisible == 0.0f)
        return {};
    char key[300];
    auto* plus = dynamic_cast<VyPlusInventoryItem*>(hovered);
    // State 0 uses the key without a suffix. Other states are written one higher with at least two
    // digits: an item "lamp" in state 1 looks up "inventory_lamp_s02".
    const int state = plus ? roundToInt(numberOr(plus->stateValue, 0.0f)) : 0;
    // Counted from 1 in 64 bits: a state of any size (a script's, a save's) names its own key.
    if (plus && state != 0)
        std::snprintf(key, sizeof(key), "inventory_%s_s%.2lld", hovered->name, static_cast<long long>(state) + 1);
    else if (hovered->kind == ITEM_PIECES_COLLECTED)
        std::snprintf(key, sizeof(key), "inventory_iho_%s", hovered->name);
    else
        std::snprintf(key, sizeof(key), "inventory_%s", hovered->name);
    const char* text = localized(key);
    // A key without a text gives an empty string, and draw then falls back to the scene's tooltip.
    return text ? text : std::string();
}

std::string VyPointer::sceneTooltipText() const {
    const VyInteractionState& input = content->interaction;
    // The order differs from chooseShape: a drop target comes before a use target and the go-to
    // element comes last, so the tooltip and the shape may come from different elements.
    for (ESceneElement* element : {input.lookTarget, input.pickTarget, input.dropTarget, input.useTarget,
                                   input.hoveredElement, input.gotoElement}) {
        if (!element || !element->tooltipText)
            continue;
        // A missing active value counts as 0, so an element's tooltip stays off until the value
        // rounds to at least 1.
        if (roundToInt(numberOr(element->tooltipActiveValue, 0.0f)) < 1)
            continue;
        const char* text = localized(element->tooltipText);
        // Without a translation the key itself is shown, unlike for bar items and portal names.
        return text ? text : element->tooltipText;
    }
    // With no tooltip of its own, an element that leads to another scene shows its localized name.
    // The go-to element is preferred, and the look target is tried only when there is none.
    ESceneElement* leading = input.gotoElement ? input.gotoElement : input.lookTarget;
    if (leading && leading->portalScene && leading->name) {
        if (const char* text = localized(leading->name))
            return text;
    }
    return std::string();
}

void VyPointer::draw(bool sceneChanging) {
    if (VyGameServices* game = findGameServices())
        game->setWorldView(0.0f, 0.0f, 0.0f, 1.0f);
    chooseShape(sceneChanging);
    // Drawn before the shape, so that a drawn pointer lies on top of the carried picture.
    drawCarried();
    // The hovered bar item's name, else what lies under the pointer in the scene.
    const std::string itemText = hoveredItemText();
    const std::string text = itemText.empty() ? sceneTooltipText() : itemText;

    const bool hardware = isNumber(hardwareCursorValue) && hardwareCursorValue->payload.number != 0.0f;
    HCURSOR cursor = hardware ? hardwareCursor(shape) : nullptr;
    if (cursor) {
        // cursorSet remembers the last choice, so the system call is made on a change and not in
        // every frame.
        if (cursorSet != cursor)
            SetCursor(cursor);
        cursorSet = cursor;
    } else {
        // Without a cursor file for the shape or for shape 0 the pointer is drawn, so that it
        // never vanishes.
        if (cursorSet)
            SetCursor(nullptr);
        cursorSet = nullptr;
        drawShape();
    }

    if (!text.empty()) {
        // True when the text changes or appears again, not in every frame of a hover. The script's
        // hover function is therefore called once per new tooltip, and the typing starts from 0.
        if (text != tooltip || !tooltipShown) {
            if (bar && bar->hoveredItem) {
                if (VyScriptContext* root = content->rootScriptContext()) {
                    VyScriptFunction* hover = root->functions.find(findInternedString("on_hover_inventory_item"));
                    if (hover && (hover->definition || hover->nativeCallback))
                        hover->callWithValue(&bar->hoveredItem->selfValue);
                }
            }
            tooltipProgress = 0;
            tooltipFade = 0;
            tooltip = text;
            tooltipShown = true;
        }
    } else if (tooltipShown) {
        tooltipShown = false;
        // The text is kept in tooltip, so drawTooltip still has something to show during the 25
        // ticks of fading.
        tooltipFade = 25;
    }
    if (!tooltipShown && tooltipFade < 1)
        return;
    const VyInteractionState& input = content->interaction;
    drawTooltip(input.pointerX - screenOffsetX, input.pointerY - screenOffsetY, tooltipOffsetX, tooltip.c_str(),
                tooltipOffsetY, tooltipProgress, tooltipFade, 0);
}

void VyPointer::drawCarried() {
    const VyInteractionState& input = content->interaction;
    // A carried item takes precedence over a carried element. It is centred on the pointer plus
    // the carried offsets.
    if (auto* item = dynamic_cast<VyInventoryItem*>(input.carriedItem)) {
        const float cx = input.pointerX - screenOffsetX + carriedOffsetX;
        const float cy = input.pointerY - screenOffsetY + carriedOffsetY;
        // The absolute value makes a negative hover factor enlarge the item too. With a factor of
        // 1, an upscale size of 0.3 and a width of 100, the half width is 65.
        const float s = 1.0f + std::fabs(item->hoverFactor) * upscaleSize;
        const float hw = item->drawnWidth * 0.5f * s;
        const float hh = item->drawnHeight * 0.5f * s;
        if (item->kind == ITEM_PIECES_COLLECTED) {
            // The pieces all go into the same rectangle, on top of each other, so each picture is
            // stretched over the whole item's size.
            for (VyInventoryIhoItem::Piece* piece : static_cast<VyInventoryIhoItem*>(item)->pieces)
                drawTextureQuad(textureOf(piece->picture), nullptr, cx - hw, cy - hh, cx + hw, cy + hh, 1.0f, 1.0f,
                                1.0f, alpha);
        } else {
            drawTextureQuad(item->mainPicture, nullptr, cx - hw, cy - hh, cx + hw, cy + hh, 1.0f, 1.0f, 1.0f, alpha);
            // The picked pieces are laid over the main picture, so the main picture has to be
            // drawn first.
            if (item->hasPieces) {
                for (int i = 0; i < ITEM_PIECE_LIMIT; i++) {
                    if (item->piecePicked[i])
                        drawTextureQuad(item->piecePictures[i], nullptr, cx - hw, cy - hh, cx + hw, cy + hh, 1.0f, 1.0f,
                                        1.0f, alpha);
                }
            }
        }
        endSpriteBatch();
        return;
    }
    ESceneElement* element = input.carriedElement;
    if (!element)
        return;
    // In a hidden-object scene the object on the pointer shows its paired element's picture,
    // and the scene may hang it at its own offset ("#<name>_delta"), which becomes both carried
    // offsets (they stay until the next tick's step sets them again, or, once eased in, until the
    // element is let go).
    ESceneElement* shown = element;
    VyScene* active = content->activeScene;
    if (active && active->isHiddenObject) {
        if (element->hoInfo && element->hoInfo->picked)
            shown = element->hoInfo->picked;
        if (active->scriptContext && element->name) {
            const std::string deltaName = std::string("#") + element->name + "_delta";
            // Looks the name up without creating it, so an element without such a variable leaves
            // no trace. An element "key" with "#key_delta" at 12 gets 12 for both offsets, while 0
            // counts as not set.
            EInternedString interned = findInternedString(deltaName.c_str());
            VyScriptVariable* delta = interned ? active->scriptContext->findVariable(interned) : nullptr;
            if (delta && isNumber(delta->value) && delta->value->payload.number != 0.0f) {
                carriedOffsetX = delta->value->payload.number;
                carriedOffsetY = delta->value->payload.number;
            }
        }
    }
    const float ex = input.pointerX - screenOffsetX + carriedOffsetX;
    const float ey = input.pointerY - screenOffsetY + carriedOffsetY;
    // The size comes from the carried element even when its paired element's picture is shown, so
    // that picture is stretched to fit.
    const float hw = numberOr(element->transform.width, 0.0f) / 2.0f;
    const float hh = numberOr(element->transform.height, 0.0f) / 2.0f;
    drawTextureQuad(textureOf(shown), nullptr, ex - hw, ey - hh, ex + hw, ey + hh, 1.0f, 1.0f, 1.0f, alpha);
    endSpriteBatch();
}

void VyPointer::drawShape() {
    if (alpha <= 0.0f)
        return;
    const VyInteractionState& input = content->interaction;
    ESceneElement* element = shapeElements[shape];
    // The light plays once from its first frame on its own clock; once its clock has gone
    // past its animation it stops.
    if (lightIndex == shape && lightElements[shape] && lightElements[shape]->picture) {
        ESceneElement* light = lightElements[shape];
        int position = 0;
        const int played = roundToInt(light->frameTime);
        // The light counts as running while frameAt gives back the very position asked for. A
        // different position means the clock is past the end, and setting -1 lets stepLights count
        // the next period.
        if (light->picture->frameAt(played, &position) && position == played)
            element = light;
        else
            lightIndex = -1;
    }
    if (element && element->picture) {
        VyTexture* texture = element->picture->currentTexture();
        // The element's own current frame.
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        element->picture->frameRect(roundToInt(element->frameTime), &rect[0], &rect[1], &rect[2], &rect[3]);
        const float w = rect[2] - rect[0], h = rect[3] - rect[1];
        // The pivot is a fraction of the frame's size and lies exactly on the pointer; without a
        // value the frame is centred.
        const float x = input.pointerX - screenOffsetX - w * numberOr(element->transform.pivotX, 0.5f);
        const float y = input.pointerY - screenOffsetY - h * numberOr(element->transform.pivotY, 0.5f);
        drawTextureQuad(texture, rect, x, y, x + w, y + h, 1.0f, 1.0f, 1.0f, alpha);
    } else if (pointersPicture) {
        VyTexture* texture = pointersPicture->currentTexture();
        if (!texture)
            return;
        // The shared picture is a grid of four by four shapes, numbered row by row. In a picture
        // 256 pixels wide and high, shape 14 is column 2, row 3, starting at 128, 192.
        const float w = texture->width / 4.0f, h = texture->height / 4.0f;
        const float u = float(shape % 4) * w, v = float(shape / 4) * h;
        const float rect[4] = {u, v, u + w, v + h};
        const float x = input.pointerX - screenOffsetX - w * 0.5f;
        const float y = input.pointerY - screenOffsetY - h * 0.5f;
        drawTextureQuad(texture, rect, x, y, x + w, y + h, 1.0f, 1.0f, 1.0f, alpha);
    }
    endSpriteBatch();
}

int VyPointer::typedCharacters(float progress, int length, float speed) {
    // A text of 20 characters shows 10 after 25 ticks at speed 1. Texts under 10 characters type
    // at the pace of 10, so 4 characters are complete after 20 ticks. The small addend keeps a
    // product just below a whole number from losing a character. The result may exceed the length,
    // which firstCharacters tolerates.
    const int n = std::max(length, 10);
    return truncateToInt(progress * float(n) * speed * 0.02f + 1e-4f);
}

float VyPointer::tooltipLeft(float x, float dx, float textWidth) {
    // The wide-screen width less the visible area's margins on both sides: the visible width.
    return std::min(x + dx, wideScreenWidth - 2.0f * screenOffsetX - textWidth - 16.0f);
}

void VyPointer::drawTooltip(float x, float y, float dx, const char* text, float dy, int progress, int fade,
                            int plateSet) {
    VyFontTable* fonts = getFontTable();
    KTextFace* face = fonts ? fonts->getTextFace(tooltipFont) : nullptr;
    if (!face || !text || !*text)
        return;
    const int encoding = face->getDefaultEncoding();
    const std::string whole = text;
    // A scale of 0 or less is replaced by 1, because the measured width is divided by it.
    const float scale = textScale > 0.0f ? textScale : 1.0f;
    // Measures the whole text and not the part typed so far, so the left edge stays put while the
    // characters appear.
    const float m = face->getStringWidth(convertUtf8Text(whole.c_str(), encoding), 0.0f, 1.0f, encoding) / scale;
    const float k = plateHeight;
    const float left = tooltipLeft(x, dx, m);
    const float top = std::min(y + dy, screenHeight - screenOffsetY - float(face->getHeight()) - 6.0f);
    // The opacity, 0 to 1: it rises with progress over 25 ticks and is multiplied by the fade.
    // Progress 10 with fade 0 gives 0.4, and so does progress 100 with fade 10. A fade of 0 means
    // no fade-out is running, and one of 25 gives full opacity whatever the progress.
    const float p =
        fade > 24 ? 1.0f : std::min(1.0f, float(progress) * 0.04f) * (fade < 1 ? 1.0f : float(fade) * 0.04f);

    // Hands the text's width and the plate's height to the main scene's scripts at each drawing,
    // without the margins and end pieces added below.
    if (VyScene* main = content->mainScene; main && main->scriptContext) {
        if (VyScriptVariable* w = main->scriptContext->findOrCreateVariable("#tooltip_plane_w"); w && w->value)
            w->value->setNumber(m);
        if (VyScriptVariable* h = main->scriptContext->findOrCreateVariable("#tooltip_plane_h"); h && h->value)
            h->value->setNumber(k);
    }

    // Any number but 1 selects set 0. Within a set, 0 is the middle plate, 1 the left end and 2
    // the right end.
    ESceneElement* const* set = plates[plateSet == 1 ? 1 : 0];
    const float r = plateColour[0], g = plateColour[1], b = plateColour[2], a = plateColour[3] * p;
    const float y1 = top - 5.0f, y2 = top + k + 5.0f;
    VyTexture* leftPlate = textureOf(set[1]);
    VyTexture* backPlate = textureOf(set[0]);
    VyTexture* rightPlate = textureOf(set[2]);
    // In type 1 the middle plate widens with the opacity and the right end moves along. For a left
    // edge of 50, a width of 100 and an opacity of 0.4 it ends at 96 instead of 156.
    const float backEnd = tooltipType == 1 ? left + p * m + 6.0f : left + m + 6.0f;
    if (leftPlate)
        drawTextureQuad(leftPlate, nullptr, left - 2.0f - leftPlate->width, y1, left - 2.0f, y2, r, g, b, a);
    drawTextureQuad(backPlate, nullptr, left - 2.0f, y1, backEnd, y2, r, g, b, a);
    if (rightPlate)
        drawTextureQuad(rightPlate, nullptr, backEnd, y1, backEnd + rightPlate->width, y2, r, g, b, a);
    endSpriteBatch();

    // In type 1 the text also runs backwards as it fades: the clock is then the fade countdown,
    // slowed further by the opacity. At fade 10 and opacity 0.4 the clock is 4, which leaves 1
    // character of 20. In the other types the clock keeps counting up, so the text fades without
    // shrinking.
    const float typingClock = tooltipType == 1 ? float(tooltipShown ? progress : fade) * p : float(progress);
    const std::string shown = firstCharacters(whole, typedCharacters(typingClock, characterCount(whole), typingSpeed));
    if (shown.empty())
        return;
    if (VyTextDrawing* drawing = getTextDrawing())
        drawing->drawString(face, convertUtf8Text(shown.c_str(), encoding), left, top, textColour[0], textColour[1],
                            textColour[2], p);
}

void VyPointer::drawItemTooltip() {
    if (!bar || bar->tooltipCountdown <= 0.0f || !bar->tooltipItem || !bar->tooltipItem->name)
        return;
    char key[300];
    // Uses the plain item key, without the state or piece variants of hoveredItemText; without a
    // translation nothing is drawn.
    std::snprintf(key, sizeof(key), "inventory_%s", bar->tooltipItem->name);
    const char* text = localized(key);
    if (!text)
        return;
    VyInventoryItem* item = bar->tooltipItem;
    const float x = item->left - screenOffsetX + itemTooltipOffsetX;
    const float y = item->top + itemTooltipOffsetY;
    // The plate fades in over 25 ticks and out over the countdown's last 25.
    const int fade = bar->tooltipCountdown < 25.0f ? truncateToInt(bar->tooltipCountdown) : 25;
    const bool shown = tooltipShown;
    // drawTooltip reads this flag to choose between typing and running backwards, so it is lent
    // for the call. It has to be put back, or the next draw without a text would start a fade-out
    // of the pointer's own tooltip.
    tooltipShown = true;
    drawTooltip(x, y, 0.0f, text, 0.0f, bar->tooltipProgress, fade, 1);
    tooltipShown = shown;
}
