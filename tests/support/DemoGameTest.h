// The fixture of the end-to-end tests on the demo game: the demo's data folder with a windowed
// options file, a boot that goes past the splash into the main menu and on into the harbour as
// a player does, clicks on points of the scene and the frames as the game draws them.
#pragma once

#include <cstdint>
#include <functional>

#include "tests/support/EngineHarness.h"

class VyContent;
class VyInventoryItem;
class VyScene;
class VySceneHo;

class DemoGameTest : public EngineTest {
protected:
    // Skips, with the reason, where the demo cannot be built (its pictures are rendered from
    // SVG by rsvg-convert); otherwise uses the demo and has it start in a window.
    void SetUp() override;

    // Boots the demo and runs it past the splash, skipped with the button held through all
    // its logos, and the main menu's fade-in: clicks count once the change has ended. Null where
    // the game or its content did not come up.
    VyContent* bootToMenu();
    // The same, then on from the menu into the harbour as Play leads: the gameplay content
    // "chapter" is built and takes over from the menu's content with the harbour as its first
    // scene (what the menu's "goto harbour chapter" does), to the end of the harbour's fade-in.
    // Null as above, and where the harbour did not become the main scene.
    VyContent* bootToHarbour();
    // From the running content on into the gameplay content's harbour, as above.
    VyContent* playFrom(VyContent* running);
    // From the harbour of `content` straight into the boathouse's hidden-object scene, as its
    // hatch leads, to the end of the change with the first round dealt; the scene, else null.
    VySceneHo* enterBoathouse();

    // Runs until the engine's current content is the named one and its main scene is the named
    // scene, its change ended; that content, else null.
    VyContent* waitForContent(const char* content, const char* scene, int maxFrames = 900);

    // A click on a point of the scene, in the window's pixels: the window shows the scene from
    // the visible area's left edge, scaled to its size.
    void clickScene(float sceneX, float sceneY);
    // Moves the pointer to a point of the scene, in the same measure.
    void pointTo(float sceneX, float sceneY);
    // Presses on a point of the scene, moves in even steps to another (30 small ones unless
    // said), a frame at each step, and lets go there (both points within the window, as for a
    // click).
    void dragScene(float fromX, float fromY, float toX, float toY, int steps = 30);

    // The next frame as the game draws it.
    CapturedFrame nextFrame();

    // The pixel of a frame that shows a point of the scene.
    static std::uint32_t sceneAt(const CapturedFrame& frame, float sceneX, float sceneY);
    // How far apart two pixels' colours are: the sum of their red, green and blue differences.
    static int colourDistance(std::uint32_t a, std::uint32_t b);

    // Runs frames until the condition holds, `frames` at most (200 frames are about 300 ticks);
    // whether it holds then.
    bool waitFor(const std::function<bool()>& done, int frames = 200);

    // Whether the scene is open as a mini-scene, fully open, in either layer.
    static bool isMiniSceneOpen(const VyContent* content, const VyScene* scene);

    // The helpers below work on `content`, the content the test booted into.
    // The inventory's item of that name; null where there is none.
    VyInventoryItem* item(const char* name);
    // Takes the picked item onto the pointer from its slot on the bar, which slides in when the
    // pointer nears the bottom; the click must leave it there, not send it back as a use on
    // nothing.
    void carry(VyInventoryItem* carried);
    // Inside the workbench's close-up: the gear's two halves, the spring and the lens clip found
    // by clicks, each part taken from the bar and fitted in its place, on until the bench is
    // finished and the foot of the lighthouse has given the mended frame.
    void playWorkbench();
    // At the hoist's ropes (the current scene): four pegs dragged into a ring, which frees them.
    void untangleRopes();

    VyContent* content = nullptr;

private:
    struct WindowPoint {
        int x;
        int y;
    };
    // The window's pixel that shows a point of the scene.
    WindowPoint windowPoint(float sceneX, float sceneY);
    // Expects the point of the scene to lie within what the window shows.
    static void expectShown(float sceneX, float sceneY);
};

// Each colour channel of a pixel within tolerance of the expected colour.
inline void expectColour(std::uint32_t pixel, int red, int green, int blue, const char* what, int tolerance) {
    EXPECT_NEAR(CapturedFrame::channel(pixel, 0), red, tolerance) << what;
    EXPECT_NEAR(CapturedFrame::channel(pixel, 1), green, tolerance) << what;
    EXPECT_NEAR(CapturedFrame::channel(pixel, 2), blue, tolerance) << what;
}
