// The pointer of the game: its shape, chosen every frame from sixteen by what lies under it
// (look, pick, use, go there, a penalty), shown as a system cursor or drawn from the pointers
// picture with a blinking light now and then; the item or element carried on it; and the
// tooltip that types out the name of what lies under it, and the bar's item tooltip.
#pragma once

#include <cstdint>
#include <string>

#include "compat/win32/Win32Cursor.h"

class ESceneElement;
class VyConfiguration;
class VyInventoryBar;
class VyInventoryItem;
class VyRenderable;
class VyScene;
class VySceneManager;
struct EValue;

class VyPointer {
public:
    static constexpr int SHAPE_COUNT = 16;
    // The shape of the over-click penalty.
    static constexpr int PENALTY_SHAPE = 14;

    explicit VyPointer(VySceneManager* owner) : content(owner) {}

    void readSettings(const VyConfiguration* game);

    // The tick's step: the light's period and the carried thing's offsets.
    void stepLights();
    // The tick's tooltip counters.
    void tickTooltips();
    // The shape and alpha for this frame. sceneChanging: a scene change runs.
    void chooseShape(bool sceneChanging);
    // Draws the carried thing, picks the tooltip text and shows the pointer (a system cursor
    // when the option is on and one exists, else drawn) with its tooltip.
    void draw(bool sceneChanging);
    // A tooltip plate with its typed-in text (plates of set 0 or 1), at a point of the screen
    // (the pointer is drawn with the world view reset: the visible area's origin taken off).
    void drawTooltip(float x, float y, float dx, const char* text, float dy, int progress, int fade, int plateSet);
    // The bar's item tooltip, while its countdown runs.
    void drawItemTooltip();
    // How many characters of a text of length characters a tooltip shows after progress ticks
    // (n = max(length, 10) characters per 50 ticks at speed 1).
    static int typedCharacters(float progress, int length, float speed);
    // The plate's text left edge for the pointer at x (on the screen, the visible area's origin
    // taken off) with the offset dx: pushed left so that a text of that width ends 16 pixels
    // before the screen's right edge.
    static float tooltipLeft(float x, float dx, float textWidth);
    // The hardware cursor of a shape: the shape's own, else cursor 0; null when neither
    // exists (the pointer is then drawn).
    HCURSOR hardwareCursor(int shape) const;
    // The tooltip text of the hovered bar item (empty when none, or when item tooltips are off).
    std::string hoveredItemText() const;
    // The tooltip text of what lies under the pointer in the scene, bar items aside (empty when
    // none).
    std::string sceneTooltipText() const;

    VySceneManager* content;
    VyInventoryBar* bar = nullptr;
    // Bound by the content from the pointers and images scenes (each may be missing).
    VyRenderable* pointersPicture = nullptr;
    ESceneElement* shapeElements[SHAPE_COUNT] = {};
    ESceneElement* lightElements[SHAPE_COUNT] = {};
    HCURSOR cursors[SHAPE_COUNT] = {};
    ESceneElement* plates[2][3] = {};
    // Root values read: "##paused", "##pointer_take", "##pointers_disabled" and the
    // "hardware_cursor" option.
    EValue* pausedValue = nullptr;
    EValue* pointerTakeValue = nullptr;
    EValue* pointersDisabledValue = nullptr;
    EValue* hardwareCursorValue = nullptr;

    std::int32_t shape = 0;
    float alpha = 1.0f;
    std::int32_t lightIndex = -1;
    float lightCounter = 0.0f;
    float carriedOffsetX = 0.0f;
    float carriedOffsetY = 0.0f;
    float easeCounter = 0.0f;
    // The pointer tooltip: shown, its text, ticks since it appeared, fade-out countdown.
    bool tooltipShown = false;
    std::string tooltip;
    std::int32_t tooltipProgress = 0;
    std::int32_t tooltipFade = 0;
    // The system cursor set last (tests read it), or null when the pointer was drawn.
    HCURSOR cursorSet = nullptr;

    // Settings.
    float lightTimeout = 0.0f;
    float moveAllowed = 0.0f;
    float offsetX = 5.0f;
    float offsetY = 5.0f;
    float moveTime = 0.5f;
    float upscaleSize = 0.3f;
    float itemTooltipVisible = 0.0f;
    float tooltipOffsetX = 40.0f;
    float tooltipOffsetY = 20.0f;
    std::int32_t tooltipFont = 0;
    std::int32_t tooltipType = 0;
    float plateHeight = 22.0f;
    float plateColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float textColour[3] = {0.78f, 0.67f, 0.54f};
    float typingSpeed = 1.0f;
    float itemTooltipOffsetX = 0.0f;
    float itemTooltipOffsetY = 0.0f;

private:
    void drawCarried();
    void drawShape();
};
