// The query and test commands that look at elements: their shape, their rectangles, their
// parents and their texts.
#include <cmath>

#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/EMath.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandSupport.h"

namespace {

// An element's placed rectangle: its first corner, its unit axes and its size.
struct PlacedRectangle {
    float originX, originY;
    float axisXx, axisXy;  // the element's x axis: (cos, -sin) of its angle
    float axisYx, axisYy;  // its y axis: (sin, cos)
    float width, height;

    explicit PlacedRectangle(const ESceneElement& element) {
        const VyTransform& t = element.transform;
        unsigned short index = sinCosIndex(t.angle.payload.number);
        float s = sinTable[index];
        float c = cosTable[index];
        width = t.width.payload.number;
        height = t.height.payload.number;
        axisXx = c;
        axisXy = -s;
        axisYx = s;
        axisYy = c;
        float px = t.pivotX.payload.number * width;
        float py = t.pivotY.payload.number * height;
        originX = t.absX.payload.number - px * axisXx - py * axisYx;
        originY = t.absY.payload.number - px * axisXy - py * axisYy;
    }

    void corner(int index, float* x, float* y) const {
        float along = index == 1 || index == 2 ? width : 0.0f;
        float down = index >= 2 ? height : 0.0f;
        *x = originX + along * axisXx + down * axisYx;
        *y = originY + along * axisXy + down * axisYy;
    }

    void centre(float* x, float* y) const {
        *x = originX + 0.5f * (width * axisXx + height * axisYx);
        *y = originY + 0.5f * (width * axisXy + height * axisYy);
    }

    float halfDiagonal() const { return 0.5f * std::hypot(width, height); }

    bool holds(float x, float y) const {
        float dx = x - originX;
        float dy = y - originY;
        float along = dx * axisXx + dy * axisXy;
        float down = dx * axisYx + dy * axisYy;
        return along >= 0.0f && along <= width && down >= 0.0f && down <= height;
    }

    bool holdsACornerOf(const PlacedRectangle& other) const {
        for (int i = 0; i < 4; i++) {
            float x, y;
            other.corner(i, &x, &y);
            if (holds(x, y))
                return true;
        }
        return false;
    }
};

bool rectanglesCollide(const ESceneElement& a, const ESceneElement& b) {
    PlacedRectangle first(a);
    PlacedRectangle second(b);
    float ax, ay, bx, by;
    first.centre(&ax, &ay);
    second.centre(&bx, &by);
    if (first.halfDiagonal() + second.halfDiagonal() < std::hypot(bx - ax, by - ay))
        return false;
    // Only B's corners are tried in A: B lying wholly inside A collides, A lying wholly inside
    // B (no corner of B in A, no edges crossing) does not.
    if (first.holdsACornerOf(second))
        return true;
    for (int i = 0; i < 4; i++) {
        float edgeA[4];
        first.corner(i, &edgeA[0], &edgeA[1]);
        first.corner((i + 1) % 4, &edgeA[2], &edgeA[3]);
        for (int j = 0; j < 4; j++) {
            float edgeB[4];
            second.corner(j, &edgeB[0], &edgeB[1]);
            second.corner((j + 1) % 4, &edgeB[2], &edgeB[3]);
            if (segmentsIntersect(edgeA, edgeB, nullptr, nullptr))
                return true;
        }
    }
    return false;
}

}  // namespace

void scriptInElement(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    EValue* x = readSlot(context, command, 1);
    EValue* y = readSlot(context, command, 2);
    if (!element || !x || !y || x->type != vtNumber || y->type != vtNumber)
        return;
    bool inside = element->containsPoint(x->payload.number, y->payload.number);
    command->runBlockParameter(context, inside ? 3 : 5, false);
}

void scriptIsCollided(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* a = elementSlot(context, command, 0);
    ESceneElement* b = elementSlot(context, command, 1);
    if (!a || !b)
        return;
    command->runBlockParameter(context, rectanglesCollide(*a, *b) ? 2 : 4, false);
}

void scriptIfParent(VyScriptContext* context, VyScriptCommand* command) {
    // Nothing runs, and out is not touched, without a first block.
    if (command->parameterCount() < 3 || command->parameters[2].type != vtBlock)
        return;
    ESceneElement* element = elementSlot(context, command, 1);
    if (!element)
        return;
    EValue* out = writeSlot(context, command, 0);
    if (element->parent) {
        if (out)
            out->setPointer(vtElement, element->parent);
        command->runBlockParameter(context, 2, false);
    } else if (command->parameterCount() > 4 && command->parameters[4].type == vtBlock) {
        if (out)
            out->clear();
        command->runBlockParameter(context, 4, false);
    }
}

void scriptIfLinked(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 2 || command->parameters[1].type != vtBlock)
        return;
    EValue* value = readSlot(context, command, 0);
    bool linked = value && value->type == vtElement && value->payload.pointer &&
                  static_cast<ESceneElement*>(value->payload.pointer)->parent;
    command->runBlockParameter(context, linked ? 1 : 3, false);
}

void scriptTextWidth(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    VyFontTable* fonts = getFontTable();
    VyLocalization* localization = getLocalization();
    if (!element || !fonts || !localization)
        return;
    KTextFace* face = fonts->getTextFace(element->fontId);
    if (!face)
        return;
    int encoding = face->getDefaultEncoding();
    const void* text = nullptr;
    if (element->textValue.type == vtText && element->textValue.payload.text) {
        text = convertUtf8TextForMeasuring(element->textValue.payload.text, encoding);
    } else if (element->textKeyValue.type == vtText && element->textKeyValue.payload.text) {
        text = localization->getLocalizedText(element->textKeyValue.payload.text, encoding);
        if (!text) {
            context->reportError("Element doesn't have text key in localization");
            return;
        }
    } else {
        return;
    }
    if (!text)
        return;
    float width = face->getStringWidth(text, element->characterSpacing, 1.0f, encoding);
    if (EValue* out = writeSlot(context, command, 1))
        out->setNumber(width);
}

void scriptIfTextured(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 2 || command->parameters[1].type != vtBlock)
        return;
    // A value that is not an element runs neither block.
    ESceneElement* element = elementSlot(context, command, 0);
    if (!element)
        return;
    bool textured = element->picture && element->picture->currentTexture();
    command->runBlockParameter(context, textured ? 1 : 3, false);
}

// The element's centre ("cx", "cy") as its scene's camera shows it: turned against the camera
// element's angle and zoomed about the camera's centre, then moved by the camera's shake.
void scriptCamTransform(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 2);
    if (!element || !element->scene || !element->scene->camera)
        return;
    const VySceneCamera& camera = *element->scene->camera;
    float angle = camera.cameraElement && camera.cameraElement->transform.angle.type == vtNumber
                      ? camera.cameraElement->transform.angle.payload.number
                      : 0.0f;
    unsigned short index = sinCosIndex(-angle);
    float s = sinTable[index];
    float c = cosTable[index];
    float cx = element->cxValue.type == vtNumber ? element->cxValue.payload.number : 0.0f;
    float cy = element->cyValue.type == vtNumber ? element->cyValue.payload.number : 0.0f;
    float dx = (cx - camera.centreX) * camera.zoom;
    float dy = (cy - camera.centreY) * camera.zoom;
    if (EValue* outX = writeSlot(context, command, 0))
        outX->setNumber(dx * c - dy * s + camera.shakenX + camera.centreX);
    if (EValue* outY = writeSlot(context, command, 1))
        outY->setNumber(dy * c + dx * s + camera.shakenY + camera.centreY);
}

void scriptGetPickedElement(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (!out)
        return;
    ESceneElement* carried = context->content ? context->content->interaction.carriedElement : nullptr;
    if (carried)
        out->setPointer(vtElement, carried);
    else
        out->clear();
}

// The result is evaluated for reading: a variable reference, or an entry or property that
// exists already.
// The content's scene-change state: 0 while no change runs.
void scriptGetSceneState(VyScriptContext* context, VyScriptCommand* command) {
    EValue* out = writeSlot(context, command, 0);
    if (out && context->content)
        out->setNumber(static_cast<float>(context->content->transitionState));
}
