// An element's text: a literal text or a localized key, drawn in its box (outlined, typed out
// character by character, centred or aligned) or along its four-point hit polygon.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/ESceneElementDraw.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyServices.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// Whether the camera's element is an ancestor of the element.
bool underCameraElement(const ESceneElement& element) {
    // A true result also proves that the element has a scene with a camera, which drawText relies
    // on when it reads the zoom.
    const VySceneCamera* camera = element.scene ? element.scene->camera : nullptr;
    if (!camera || !camera->cameraElement)
        return false;
    // A parent chain that loops ends when it has been walked as far as it can be long.
    int steps = 0;
    for (const ESceneElement* p = element.parent; p && steps < 100000; p = p->parent, ++steps)
        if (p == camera->cameraElement)
            return true;
    return false;
}

// A copy of an encoded text with its terminator (conversions share their buffers).
std::vector<unsigned char> copyEncoded(const void* text, int encoding) {
    std::vector<unsigned char> copy;
    if (!text)
        return copy;
    // The width of one code unit in bytes: four for encoding 5, two for 2 to 4, one for the rest.
    const std::size_t unit = encoding == 5 ? 4 : (encoding >= 2 && encoding <= 4) ? 2 : 1;
    const auto* bytes = static_cast<const unsigned char*>(text);
    for (std::size_t at = 0;; at += unit) {
        // Only a whole unit of zeros ends the text: in a two-byte encoding the bytes 41 00 hold a
        // zero but are an ordinary character.
        bool end = true;
        for (std::size_t i = 0; i < unit; ++i)
            end = end && bytes[at + i] == 0;
        copy.insert(copy.end(), bytes + at, bytes + at + unit);
        if (end)
            break;
    }
    return copy;
}

}  // namespace

// Works in three stages: checks that can return early, layout of the box with its transforms, then
// drawing and undoing. Every early return comes before the first transform is pushed and before
// the face is changed; a return added later would have to undo both.
void ESceneElement::drawText(float alpha) {
    VyTextDrawing* drawing = getTextDrawing();
    VyFontTable* fonts = getFontTable();
    VyLocalization* localization = getLocalization();
    if (!drawing || !fonts || !localization)
        return;
    // A literal text wins over a key; the key is looked up only when there is no literal.
    const bool literal = textValue.type == vtText && textValue.payload.text;
    const bool keyed = !literal && textKeyValue.type == vtText && textKeyValue.payload.text;
    if (!literal && !keyed)
        return;
    float quad[8];
    getQuad(quad);
    if (!elementQuadInView(*this, quad))
        return;
    const float textAlpha = numberOf(alphaValue) * alpha;
    if (textAlpha < 0.0001f)
        return;
    KTextFace* face = fonts->getTextFace(fontId);
    if (!face)
        return;
    const int encoding = face->getDefaultEncoding();
    // The trailing text is converted and copied before the main text, because the next conversion
    // may reuse the buffer. The vector also keeps the bytes alive until the draw call.
    const std::vector<unsigned char> tail =
        charsTrailingValue.type == vtText && charsTrailingValue.payload.text
            ? copyEncoded(convertUtf8Text(charsTrailingValue.payload.text, encoding), encoding)
            : std::vector<unsigned char>();
    const void* text = literal ? convertUtf8TextForElement(textValue.payload.text, encoding)
                               : localization->getLocalizedText(textKeyValue.payload.text, encoding);
    if (!text)
        return;
    endSpriteBatch();

    const float absX = transform.absX.payload.number, absY = transform.absY.payload.number;
    const float absAngle = transform.angle.payload.number;
    float boxWidth = numberOf(transform.width), boxHeight = numberOf(transform.height);
    float scaleX = transform.scaleX.payload.number, scaleY = transform.scaleY.payload.number;
    bool scaling = scaledText;
    bool rotating = textAlongQuad != 0;
    // The box is laid out in unscaled units, since the pushed scale enlarges it again: a width of
    // 200 at scale 2 is laid out as 100 and drawn as 200.
    if (scaledText) {
        boxWidth /= scaleX;
        boxHeight /= scaleY;
    }
    if (underCameraElement(*this)) {
        // Text under the camera's element keeps its size on screen.
        const float zoom = scene->camera->zoom;
        // The box grows by the zoom while the scale shrinks by it: an unscaled width of 200 at
        // zoom 2 is laid out as 400 and drawn at 0.5. This needs the transform path even for text
        // that is not scaled itself, hence both flags are set. A zoom of zero falls back to scale
        // 1.
        boxWidth *= zoom;
        boxHeight *= zoom;
        scaleX = scaleY = zoom != 0.0f ? 1.0f / zoom : 1.0f;
        scaling = rotating = true;
    }
    // The pivot is a fraction of the box: 0.5 with a width of 200 puts the left edge 100 before
    // the anchor.
    const float pivotX = transform.pivotX.payload.number, pivotY = transform.pivotY.payload.number;
    const float left = absX + numberOf(textOffsetXValue) - pivotX * boxWidth;
    const float right = left + boxWidth;
    float top = absY + numberOf(textOffsetYValue);
    // A centred block is given the anchor height itself as its top, without the pivot shift.
    if (!textCentredBlock)
        top -= pivotY * boxHeight;

    // Counts the pushes, whose number depends on the branch, so that the end pops exactly as many.
    int pushed = 0;
    const bool turned = std::fabs(absAngle) > 0.01f;
    // Moving to the anchor, turning, scaling and moving back makes the anchor the fixed point, so
    // the coordinates passed to the draw calls can stay absolute. Scaled text that neither follows
    // the quad nor sits under the camera's element is not turned.
    if (scaling) {
        drawing->pushTranslation(absX, absY);
        ++pushed;
        if (rotating && turned) {
            drawing->pushRotation(absAngle);
            ++pushed;
        }
        drawing->pushScale(scaleX, scaleY);
        drawing->pushTranslation(-absX, -absY);
        pushed += 2;
    } else if (textAlongQuad && turned) {
        drawing->pushTranslation(absX, absY);
        drawing->pushRotation(absAngle);
        drawing->pushTranslation(-absX, -absY);
        pushed += 3;
    }

    // "vspace" replaces the font's line spacing for this text.
    const float savedSpacing = face->getLineSpacing();
    // The spacing is set on the face itself, not passed with the draw call, so it has to be put
    // back afterwards.
    if (vspaceValue.type == vtNumber)
        face->setLineSpacing(vspaceValue.payload.number);
    const float red = numberOr(textColorRValue, 1.0f), green = numberOr(textColorGValue, 1.0f),
                blue = numberOr(textColorBValue, 1.0f);
    if (textAlongQuad && hotspotCount > 0) {
        const ESceneElementHotspot& polygon = hotspots[0];
        // A first polygon with any other number of points draws no text at all; there is no
        // fallback to the box. Without hotspots the box branch is used.
        if (polygon.count == 4 && polygon.points) {
            const unsigned short index = sinCosIndex(absAngle);
            const float s = sinTable[index], c = cosTable[index];
            float corners[8];
            for (int i = 0; i < 4; ++i) {
                const float x = polygon.points[i * 2], y = polygon.points[i * 2 + 1];
                // Points are relative to the element: each is turned, then moved to its position.
                // With s = 1 and c = 0, the point (10, 0) becomes (0, -10) before the move.
                corners[i * 2] = x * c + y * s + absX;
                corners[i * 2 + 1] = y * c - x * s + absY;
            }
            face->setColor(red, green, blue, textAlpha);
            drawing->drawStringAlongQuad(face, text, corners, characterSpacing, false, textAlignment != 0, false);
        }
    } else if (!textNotDrawn) {
        const VySceneManager* content = scene ? scene->content : nullptr;
        const bool hovered =
            (content && content->interaction.hoveredElement == this) || isNumberOne(textHoverForceValue);
        // The outline is black normally and half the text colour when hovered: a red of 0.8 gives
        // 0.4.
        const float outline[3] = {hovered ? red * 0.5f : 0.0f, hovered ? green * 0.5f : 0.0f,
                                  hovered ? blue * 0.5f : 0.0f};
        // A thickness below 1 hides the outline through its alpha, unless textOutline asks for it.
        const float outlineAlpha = outlineThickness < 1 && !textOutline ? 0.0f : textAlpha;
        const float count = numberOr(charsCountValue, -1.0f);
        // A missing or negative count becomes exactly -1, while zero stays zero; 2.6 is rounded to
        // 3.
        const int reveal = count < 0.0f ? -1 : roundToInt(count);
        const void* tailText = tail.empty() ? nullptr : tail.data();
        if (textCentredBlock)
            drawing->drawOutlinedTextBlockCentered(face, text, reveal, left, right, top, outline[0], outline[1],
                                                   outline[2], outlineAlpha, red, green, blue, textAlpha,
                                                   characterSpacing, outlineThickness, tailText);
        else
            drawing->drawOutlinedTextBlock(face, text, reveal, left, right, top, outline[0], outline[1], outline[2],
                                           outlineAlpha, red, green, blue, textAlpha, characterSpacing,
                                           outlineThickness, textAlignment != 0, tailText);
    }
    if (vspaceValue.type == vtNumber)
        face->setLineSpacing(savedSpacing);
    // The batch is ended while the transforms are still pushed, and only then are they popped.
    endSpriteBatch();
    for (int i = 0; i < pushed; ++i)
        drawing->popTransforms();
}
