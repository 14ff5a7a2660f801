#include "source/minigames/mahjong/VySceneMahjong.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/minigames/mahjong/VyMahjongBoard.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// "e_mahjong_reset" [n]: a new board (n 0 when no number is given).
void resetMahjong(VyScriptContext* context, void* argument) {
    auto* scene = context ? dynamic_cast<VySceneMahjong*>(context->scene) : nullptr;
    if (!scene)
        return;
    int n = 0;
    auto* command = static_cast<VyScriptCommand*>(argument);
    if (command && command->parameterCount() >= 2) {
        const EValue* value = context->evaluate(&command->parameters[1], false);
        if (value && value->type == vtNumber && std::isfinite(value->payload.number))
            n = truncateToInt(value->payload.number);
    }
    scene->requestBoard(n);
}

}  // namespace

VySceneMahjong::VySceneMahjong(VySceneManager* owner) : VyScene(owner) {}

VyScene* makeMahjongScene(VySceneManager* owner) {
    return new VySceneMahjong(owner);
}

VySceneMahjong::~VySceneMahjong() {
    deleteBoard();
}

void VySceneMahjong::deleteBoard() {
    // The tiles find the board while it deletes them: the pointer is cleared afterwards.
    delete board;
    board = nullptr;
}

void VySceneMahjong::setUpAfterLoad() {
    VyScene::setUpAfterLoad();
    isGameplay = true;
    if (ENamedValue* property = customProperties.findOrAdd(internString("is_gameplay"), true))
        property->value.setNumber(1.0f);
    if (scriptContext) {
        if (VyScriptFunction* function = scriptContext->findOrCreateFunction(internString("e_mahjong_reset")))
            function->nativeCallback = resetMahjong;
    }
}

void VySceneMahjong::unloadContent() {
    deleteBoard();
    VyScene::unloadContent();
}

void VySceneMahjong::startBoard(int n) {
    const bool given = n != 0;
    if (n == 0) {
        auto* ho = dynamic_cast<VySceneHo*>(content ? content->mainScene : nullptr);
        n = ho ? ho->countUnfoundItems() : 12;
    }
    deleteBoard();
    board = new VyMahjongBoard(this);
    // Six tiles a pair asked for, worked out wide: a huge count is cut down by the layout.
    const std::int64_t tiles = n ? std::clamp<std::int64_t>(std::int64_t(n) * 6, INT_MIN, INT_MAX) : 10;
    board->generateLayout(int(tiles), 3);
    board->assignFaces(5, n);
    board->placeTilesHome();
    if (given)
        board->inputEnabled = true;
}

void VySceneMahjong::requestBoard(int n) {
    if (boardTicking) {
        boardRequested = true;
        requestedCount = n;
        return;
    }
    startBoard(n);
}

void VySceneMahjong::enter() {
    VyScene::enter();
    startBoard(0);
}

void VySceneMahjong::open() {
    VyScene::open();
    startBoard(0);
}

void VySceneMahjong::entered() {
    VyScene::entered();
    if (board)
        board->inputEnabled = true;
}

void VySceneMahjong::opened() {
    VyScene::opened();
    if (board)
        board->inputEnabled = true;
}

void VySceneMahjong::deactivate() {
    deleteBoard();
    VyScene::deactivate();
}

void VySceneMahjong::tick() {
    VyScene::tick();
    if (!board)
        return;
    boardTicking = true;
    // The board's walk reaches other scenes' scripts too (a special pair's find runs the
    // hidden-object scene's handlers): while it walks, this scene counts as running its script,
    // so a restart of it asked from there is refused, as one asked from its own events is.
    {
        VyScriptRunning walking(scriptContext);
        board->tick();
    }
    boardTicking = false;
    if (boardRequested) {
        boardRequested = false;
        startBoard(requestedCount);
    }
}

bool VySceneMahjong::serializeBinary(VySaveStream*) {
    return true;
}

bool VySceneMahjong::serializeXml(VySaveArchive*) {
    return true;
}

bool VySceneMahjong::handleSceneClick(EArray<ESceneElement*>* hintTargets) {
    return board && board->collectHintTargets(hintTargets);
}
