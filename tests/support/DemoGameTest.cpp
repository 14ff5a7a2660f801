#include "tests/support/DemoGameTest.h"

#include <cstdlib>
#include <cstring>

#include "platform/window/KWindow.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/engine/VyGame.h"
#include "source/core/engine/VySplash.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyInventoryItem.h"

namespace {

bool haveSvgRenderer() {
    return std::system("rsvg-convert --version >/dev/null 2>&1") == 0;
}

// The splash is skipped as a player skips it: the button held through all four logos.
bool buttonHeld() {
    return true;
}

}  // namespace

void DemoGameTest::SetUp() {
    if (!haveSvgRenderer())
        GTEST_SKIP() << "rsvg-convert (Debian package librsvg2-bin) is missing: the demo cannot be built";
    ASSERT_TRUE(useDemo());
    writeState("options.cfg", "fullscreen=0\n", "LanternKeeper");
}

VyContent* DemoGameTest::bootToMenu() {
    VyGame* game = boot();
    if (!game)
        return nullptr;
    VySplash::setPrimaryButtonSource(buttonHeld);
    runUntil([&] { return game->getSplash() == nullptr; }, 2000);
    VySplash::setPrimaryButtonSource(nullptr);
    VyEngine* engine = game->engine();
    VyContent* content = engine ? engine->currentContent : nullptr;
    if (content)
        runUntil([&] { return content->mainScene && content->transitionState == 0; }, 300);
    return content;
}

VyContent* DemoGameTest::bootToHarbour() {
    VyContent* menu = bootToMenu();
    return menu ? playFrom(menu) : nullptr;
}

VyContent* DemoGameTest::playFrom(VyContent* running) {
    VyEngine* engine = game()->engine();
    if (!running || !engine || engine->loadContent("chapter") != 0)
        return nullptr;
    VyContent* chapter = engine->nextContent();
    VyScene* harbour = chapter ? chapter->findScene("harbour") : nullptr;
    if (!harbour)
        return nullptr;
    chapter->startScene = harbour;
    running->gotoScene(nullptr, nullptr);
    return waitForContent("chapter", "harbour");
}

VySceneHo* DemoGameTest::enterBoathouse() {
    auto* boathouse = content ? dynamic_cast<VySceneHo*>(content->findScene("harbour_ho_boathouse")) : nullptr;
    if (!boathouse)
        return nullptr;
    content->gotoScene(boathouse, nullptr);
    auto dealt = [&] {
        return content->mainScene == boathouse && content->transitionState == 0 && boathouse->currentIteration == 1 &&
               !boathouse->objects.isEmpty();
    };
    runUntil(dealt, 1000);
    return dealt() ? boathouse : nullptr;
}

VyContent* DemoGameTest::waitForContent(const char* content, const char* scene, int maxFrames) {
    VyEngine* engine = game()->engine();
    auto arrived = [&]() -> VyContent* {
        VyContent* current = engine ? engine->currentContent : nullptr;
        if (!current || !current->contentName || std::strcmp(current->contentName, content) != 0)
            return nullptr;
        VyScene* target = current->findScene(scene);
        return target && current->mainScene == target && current->transitionState == 0 ? current : nullptr;
    };
    runUntil([&] { return arrived() != nullptr; }, maxFrames);
    return arrived();
}

DemoGameTest::WindowPoint DemoGameTest::windowPoint(float sceneX, float sceneY) {
    KWindow* window = game()->getWindow();
    const float kx = static_cast<float>(window->getWindowWidth()) / screenWidth;
    const float ky = static_cast<float>(window->getWindowHeight()) / screenHeight;
    return {static_cast<int>((sceneX - screenOffsetX) * kx), static_cast<int>((sceneY - screenOffsetY) * ky)};
}

void DemoGameTest::expectShown(float sceneX, float sceneY) {
    // A player can only press on what the window shows: a point outside it is a fault of the
    // scene's layout (or of the test), never a click.
    EXPECT_TRUE(sceneX >= screenOffsetX && sceneX < screenOffsetX + screenWidth && sceneY >= screenOffsetY &&
                sceneY < screenOffsetY + screenHeight)
        << "(" << sceneX << ", " << sceneY << ") lies outside the window";
}

void DemoGameTest::clickScene(float sceneX, float sceneY) {
    expectShown(sceneX, sceneY);
    const WindowPoint at = windowPoint(sceneX, sceneY);
    click(at.x, at.y);
}

void DemoGameTest::pointTo(float sceneX, float sceneY) {
    const WindowPoint at = windowPoint(sceneX, sceneY);
    moveMouse(at.x, at.y);
}

void DemoGameTest::dragScene(float fromX, float fromY, float toX, float toY, int steps) {
    expectShown(fromX, fromY);
    expectShown(toX, toY);
    pointTo(fromX, fromY);
    runFrames(2);
    const WindowPoint from = windowPoint(fromX, fromY);
    pressButton(from.x, from.y);
    runFrames(2);
    for (int i = 1; i <= steps; i++) {
        pointTo(fromX + (toX - fromX) * float(i) / steps, fromY + (toY - fromY) * float(i) / steps);
        runFrames(1);
    }
    runFrames(2);
    const WindowPoint to = windowPoint(toX, toY);
    releaseButton(to.x, to.y);
    runFrames(3);
}

void DemoGameTest::untangleRopes() {
    dragScene(860, 330, 480, 600);  // peg 4 to the lower left
    dragScene(860, 600, 860, 330);  // peg 2 to the upper right
    dragScene(420, 330, 800, 600);  // peg 5 to the lower right
    dragScene(420, 600, 420, 330);  // peg 3 to the upper left
}

CapturedFrame DemoGameTest::nextFrame() {
    CapturedFrame frame;
    onFrameDrawn([&] { frame = captureFrame(); });
    runFrames(1);
    onFrameDrawn(nullptr);
    return frame;
}

std::uint32_t DemoGameTest::sceneAt(const CapturedFrame& frame, float sceneX, float sceneY) {
    return frame.at(static_cast<int>((sceneX - screenOffsetX) * static_cast<float>(frame.width) / screenWidth),
                    static_cast<int>((sceneY - screenOffsetY) * static_cast<float>(frame.height) / screenHeight));
}

int DemoGameTest::colourDistance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        sum += d < 0 ? -d : d;
    }
    return sum;
}

bool DemoGameTest::isMiniSceneOpen(const VyContent* content, const VyScene* scene) {
    for (const EArray<EMiniSceneInfo*>* layer : {&content->bottomLayer, &content->topLayer}) {
        for (const EMiniSceneInfo* record : *layer) {
            if (record && record->scene == scene && record->state == EMiniSceneInfo::OPEN)
                return true;
        }
    }
    return false;
}

bool DemoGameTest::waitFor(const std::function<bool()>& done, int frames) {
    runUntil(done, frames);
    return done();
}

VyInventoryItem* DemoGameTest::item(const char* name) {
    return content->inventory->findItem(internString(name));
}

void DemoGameTest::carry(VyInventoryItem* carried) {
    ASSERT_TRUE(carried->isPicked());
    ASSERT_NE(content->inventoryBar, nullptr);
    pointTo(640.0f, 760.0f);
    ASSERT_TRUE(
        waitFor([&] { return content->inventoryBar->state == VyInventoryBar::SHOWN && carried->drawnWidth > 0.0f; }));
    runFrames(2);
    clickScene(carried->left + carried->drawnWidth / 2.0f, carried->top + carried->drawnHeight / 2.0f);
    runFrames(3);
    ASSERT_EQ(content->interaction.carriedItem, carried);
}

void DemoGameTest::playWorkbench() {
    auto* bench = dynamic_cast<VySceneIho*>(content->findScene("lighthouse_base_iho_workbench"));
    VyScene* base = content->findScene("lighthouse_base");
    ASSERT_TRUE(bench && base);
    ASSERT_TRUE(waitFor([&] { return content->mainScene == bench && content->transitionState == 0; }));
    const struct {
        const char* name;
        float x, y;
    } pieces[] = {{"iho_gear_01", 300, 250},
                  {"iho_gear_02", 1050, 600},
                  {"iho_spring", 960, 240},
                  {"iho_clip", 300, 610}},
      places[] = {{"gear", 540, 415}, {"spring", 690, 415}, {"clip", 840, 415}};
    for (const auto& piece : pieces) {
        runFrames(3);
        clickScene(piece.x, piece.y);
        ESceneElement* found = bench->findElementByText(piece.name);
        ASSERT_TRUE(found && waitFor([&] { return !found->visible; })) << piece.name;
    }
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        auto* part = static_cast<VyInventoryItem*>(bench->findInventoryItem(internString(place.name)));
        ASSERT_TRUE(part && waitFor([&] { return part->isPicked(); }));
        runFrames(10);
        clickScene(part->xValue.payload.number, part->yValue.payload.number);
        runFrames(3);
        ASSERT_EQ(content->interaction.carriedItem, part);
        clickScene(place.x, place.y);
        ASSERT_TRUE(waitFor([&] { return part->isUsed(); }));
    }
    ASSERT_TRUE(waitFor([&] { return bench->finished; }));
    ASSERT_TRUE(waitFor([&] { return content->mainScene == base && content->transitionState == 0; }, 600));
    VyInventoryItem* frame = item("frame");
    ASSERT_TRUE(frame && waitFor([&] { return frame->isPicked(); }));
}
