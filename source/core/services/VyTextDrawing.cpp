/*
 * Draws text through a KTextFace while a global text scale changes the size of the glyphs but not
 * where they stand. A drawing call checks its input, opens a TextScaleScope, maps its coordinates
 * through it and hands them to the face; the scope's end takes the window matrices off again.
 * Positions are multiplied by the text scale and the window transform divides by it, so the two
 * cancel for positions and only the glyphs shrink or grow. Text scaling and the element transforms
 * share one stack of group counts, so pushes and pops have to nest strictly.
 */
#include "source/core/services/VyTextDrawing.h"

#include <algorithm>

#include "platform/game/KGame.h"
#include "platform/text/KTextFace.h"
#include "platform/window/KWindow.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/services/VyServices.h"

namespace {

// Re-applies the game's clip rectangle after the window's matrices changed.
void reapplyClip(KWindow* window) {
    VyGameServices* game = findGameServices();
    // With clipping off or no game, the window's projection is left as it is.
    if (game && game->clipEnabled)
        window->setProjectionRect(true, game->clipX1, game->clipY1, game->clipX2, game->clipY2);
}

// The centre around which text positions are scaled: half the wide-screen width and half the
// screen height of the game description (the screen globals when there is no game).
void textPositionCentre(float* x, float* y) {
    if (VyGameServices* game = findGameServices()) {
        *x = game->getGameInfo().wideScreenWidth / 2.0f;
        *y = game->getGameInfo().screenHeight / 2.0f;
    } else {
        *x = wideScreenWidth / 2.0f;
        *y = screenHeight / 2.0f;
    }
}

// One drawing operation's text scale: the window transform while it lives, and the mapping of
// its positions and sizes. With the scale 1 nothing is pushed and positions stay as given.
class TextScaleScope {
public:
    // The choice is made once and kept in m_active, so the destructor pops exactly when the
    // constructor pushed, even if textScale changes in between.
    explicit TextScaleScope(VyTextDrawing& drawing) : m_drawing(drawing), m_active(textScale != 1.0f) {
        if (!m_active)
            return;
        textPositionCentre(&m_centreX, &m_centreY);
        m_drawing.beginTextScale();
    }
    ~TextScaleScope() {
        if (m_active)
            m_drawing.endTextScale();
    }
    // A copy would run endTextScale a second time and pop groups that belong to someone else.
    TextScaleScope(const TextScaleScope&) = delete;
    TextScaleScope& operator=(const TextScaleScope&) = delete;

    // With text scale 2 and centre 400, x = 100 becomes (100 - 400) * 2 + 400 = -200. The window
    // transform around the same centre then gives 400 + (-200 - 400) / 2 = 100, the position asked
    // for, with glyphs at half size.
    float x(float value) const { return m_active ? (value - m_centreX) * textScale + m_centreX : value; }
    float y(float value) const { return m_active ? (value - m_centreY) * textScale + m_centreY : value; }
    // Lengths and offsets have no position, so they are multiplied without the centre.
    float size(float value) const { return m_active ? value * textScale : value; }

private:
    VyTextDrawing& m_drawing;
    bool m_active;
    float m_centreX = 0.0f, m_centreY = 0.0f;
};

}  // namespace

VyTextDrawing::VyTextDrawing(VyServices& services) : m_services(services) {}

// The window of the services wins over the game's; the result is null when neither exists, and
// callers must check for that.
KWindow* VyTextDrawing::drawingWindow() const {
    if (KWindow* window = m_services.window)
        return window;
    KGame* game = KGame::getGameBase();
    return game ? game->getWindow() : nullptr;
}

void VyTextDrawing::popTransformGroup(KWindow* target) {
    int count = 0;
    // The count leaves the stack even when target is null; only the matrix pops are skipped then.
    // An empty stack gives count 0 and pops nothing.
    if (!m_transformCounts.empty()) {
        count = m_transformCounts.back();
        m_transformCounts.pop_back();
    }
    for (int i = 0; i < count && target; i++)
        target->popTransform();
}

void VyTextDrawing::beginTextScale() {
    KWindow* target = drawingWindow();
    if (!target)
        return;
    // This centre has to agree with the one from textPositionCentre, or scaled text lands away
    // from the position asked for.
    const float centreX = screenOffsetX + screenHalfWidth;
    const float centreY = screenOffsetY + screenHalfHeight;
    const float glyphScale = 1.0f / textScale;
    // The three matrices together move the centre to the origin, scale there and move back, so the
    // centre itself stays fixed. Their order matters: a scale alone would pull everything towards
    // the window's origin.
    target->pushTranslation(centreX, centreY, 0.0f);
    m_transformCounts.push_back(1);
    target->pushScale(glyphScale, glyphScale, 1.0f);
    m_transformCounts.push_back(1);
    target->pushTranslation(-centreX, -centreY, 0.0f);
    m_transformCounts.push_back(1);
    reapplyClip(target);
}

void VyTextDrawing::endTextScale() {
    KWindow* target = drawingWindow();
    if (!target)
        return;
    // beginTextScale pushed three groups of one matrix, so three groups come off here. Any group
    // pushed in between must be popped before this call, or it would be taken in place of one of
    // these.
    for (int i = 0; i < 3; i++)
        popTransformGroup(target);
    reapplyClip(target);
}

void VyTextDrawing::drawString(KTextFace* face, const void* text, float x, float y, float r, float g, float b,
                               float a) {
    // Written as a negated comparison so that a NaN alpha is rejected along with 0 and below.
    if (!face || !text || !(a > 0.0f))
        return;
    TextScaleScope scale(*this);
    face->setColorAlt(r, g, b, a);
    // Rounding happens after the scaling, so at text scale 2 text can stand on half units of the
    // window: with centre 400, x = 100.3 maps to -199.4, rounds to -199 and appears at 100.5.
    face->drawStringLeft(text, roundToInt(scale.x(x)), roundToInt(scale.y(y)), 0, face->getDefaultEncoding());
}

void VyTextDrawing::drawOutlinedString(KTextFace* face, const void* text, int alignment, float x, float y,
                                       float outlineR, float outlineG, float outlineB, float outlineA, float r, float g,
                                       float b, float a) {
    // Leaving before the scope is made means rejected input never touches the window's matrices.
    if (!face || !text || (alignment != 0 && alignment != 2))
        return;
    TextScaleScope scale(*this);
    const float sx = scale.x(x);
    const float sy = scale.y(y);
    auto line = [&](float px, float py) {
        const int ix = roundToInt(px);
        const int iy = roundToInt(py);
        // The centred call gets the same x as both edges, a span of no width, so the line is
        // centred on that point.
        if (alignment == 0)
            face->drawStringLeft(text, ix, iy, 0, face->getDefaultEncoding());
        else
            face->drawStringCentered(text, ix, ix, iy, 0);
    };
    // The outline goes first so that the text pass covers its middle. Each pass sets its own
    // colour, because the face keeps only the last one set.
    if (outlineA > 0.0f) {
        face->setColorAlt(outlineR, outlineG, outlineB, outlineA);
        // Four diagonal copies form the outline. The offsets are added after the scaling, so at
        // text scale 2 they shift the copy by half a unit in the window.
        static const float offsets[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& offset : offsets)
            line(sx + offset[0], sy + offset[1]);
    }
    if (a > 0.0f) {
        face->setColorAlt(r, g, b, a);
        line(sx, sy);
    }
}

namespace {

// The thickest outline drawn. The thickness comes from scene files and every step of it adds a
// ring of passes ((2n + 1)^2 in all), so a stray large number would hold a frame for ever.
constexpr int MAX_OUTLINE_THICKNESS = 8;

// The block in the outline colour at every offset up to the thickness, then in the text colour.
template <typename Draw>
void drawOutlinedBlock(KTextFace* face, int thickness, float outlineR, float outlineG, float outlineB, float outlineA,
                       float r, float g, float b, float a, Draw draw) {
    if (outlineA > 0.0f) {
        face->setColorAlt(outlineR, outlineG, outlineB, outlineA);
        // A thickness of 0 or below counts as 1, which gives 3 * 3 = 9 passes; 20 is cut to 8,
        // which gives 17 * 17 = 289.
        const int n = std::clamp(thickness, 1, MAX_OUTLINE_THICKNESS);
        for (int dx = -n; dx <= n; dx++)
            for (int dy = -n; dy <= n; dy++)
                draw(static_cast<float>(dx), static_cast<float>(dy));
    }
    if (a > 0.0f) {
        face->setColorAlt(r, g, b, a);
        draw(0.0f, 0.0f);
    }
}

}  // namespace

void VyTextDrawing::drawOutlinedTextBlock(KTextFace* face, const void* text, int reveal, float x1, float x2, float y,
                                          float outlineR, float outlineG, float outlineB, float outlineA, float r,
                                          float g, float b, float a, float spacing, int thickness, bool alignRight,
                                          const void* tailText) {
    if (!face || !text)
        return;
    TextScaleScope scale(*this);
    const float sx1 = scale.x(x1), sx2 = scale.x(x2), sy = scale.y(y);
    const int alignment = alignRight ? 1 : 0;
    // dx moves both edges together, so the width between them, and with it the word wrap, stays
    // the same in the outline and text passes.
    drawOutlinedBlock(face, thickness, outlineR, outlineG, outlineB, outlineA, r, g, b, a, [&](float dx, float dy) {
        face->drawMultilineText(text, reveal, sx1 + dx, sx2 + dx, sy + dy, alignment, spacing, -1.0f, tailText);
    });
}

void VyTextDrawing::drawOutlinedTextBlockCentered(KTextFace* face, const void* text, int reveal, float x1, float x2,
                                                  float centreY, float outlineR, float outlineG, float outlineB,
                                                  float outlineA, float r, float g, float b, float a, float spacing,
                                                  int thickness, const void* tailText) {
    if (!face || !text)
        return;
    TextScaleScope scale(*this);
    const float sx1 = scale.x(x1), sx2 = scale.x(x2);
    // Box edges come from scripts: a width beyond int takes the nearest end.
    const int width = truncateToInt(sx2 - sx1);
    // Measured with the scaled width and the same reveal and spacing as the drawing below, so the
    // height belongs to the lines as they will be wrapped.
    const int height = face->getMultilineHeight(text, reveal, 0.0f, static_cast<float>(width), 0.0f,
                                                K_TEXT_ALIGN_CENTRED, spacing, -1.0f);
    // The height is already in scaled units, so it is subtracted after centreY is mapped: a mapped
    // centre of 300 and a height of 80 put the top at 260.
    const float top = scale.y(centreY) - static_cast<float>(height) / 2.0f;
    drawOutlinedBlock(face, thickness, outlineR, outlineG, outlineB, outlineA, r, g, b, a, [&](float dx, float dy) {
        face->drawMultilineTextAlt(text, reveal, sx1 + dx, sx2 + dx, top + dy, K_TEXT_ALIGN_CENTRED, spacing, -1.0f,
                                   tailText);
    });
}

void VyTextDrawing::drawStringAlongQuad(KTextFace* face, const void* text, const float corners[8], float spacing,
                                        bool vertical, bool centred, bool wrapped) {
    if (!face || !text || !corners)
        return;
    TextScaleScope scale(*this);
    float scaled[8];
    // Even entries are x and odd ones y, each mapped around its own centre coordinate; the
    // caller's array stays unchanged.
    for (int i = 0; i < 8; i += 2) {
        scaled[i] = scale.x(corners[i]);
        scaled[i + 1] = scale.y(corners[i + 1]);
    }
    face->drawStringAlongQuad(text, scaled, spacing, face->getDefaultEncoding(), vertical, centred, wrapped);
}

void VyTextDrawing::drawStringClipped(KTextFace* face, const void* text, float x1, float y1, float x2, float y2,
                                      float offsetX, float offsetY, float spacing, int cursorIndex,
                                      VyTextCursorCallback callback, void* callbackData) {
    if (!face || !text)
        return;
    TextScaleScope scale(*this);
    // The box corners are positions and the offsets are lengths, hence the two mappings. Spacing
    // goes to the face unscaled.
    face->drawStringClippedF(text, scale.x(x1), scale.y(y1), scale.x(x2), scale.y(y2), scale.size(offsetX),
                             scale.size(offsetY), spacing, cursorIndex, callback, callbackData,
                             face->getDefaultEncoding());
}

void VyTextDrawing::pushRotation(float degrees) {
    KWindow* target = drawingWindow();
    if (!target)
        return;
    // The count is recorded only once a window is known, so a push without a window leaves no
    // group behind.
    m_transformCounts.push_back(1);
    target->pushRotation(degrees, 0.0f, 0.0f, 1.0f);
}

void VyTextDrawing::pushTranslation(float x, float y) {
    KWindow* target = drawingWindow();
    if (!target)
        return;
    m_transformCounts.push_back(1);
    target->pushTranslation(x, y, 0.0f);
}

void VyTextDrawing::pushScale(float sx, float sy) {
    KWindow* target = drawingWindow();
    if (!target)
        return;
    m_transformCounts.push_back(1);
    target->pushScale(sx, sy, 1.0f);
}

void VyTextDrawing::popTransforms() {
    // Takes whichever group is newest, so a caller must pop as many times as it pushed.
    popTransformGroup(drawingWindow());
}
