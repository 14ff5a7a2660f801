// The mahjong scene: a board of tiles in layers on the scene's "table" (faces from the elements
// "mj_normal_*" and "mj_special*", an optional "selection" glow). The player removes pairs of
// free tiles of one face; a click on a blocked tile darkens every blocked tile, a board without
// a free pair reshuffles itself, and the End key reshuffles on demand. Beside a hidden-object
// main scene the board's size follows its unfound objects and each special pair collects the
// next one.
//
// Events (script functions, called when defined): "e_mj_on_select", "e_mj_on_bad_select",
// "e_mj_on_match_normal", "e_mj_on_match_special", "e_mj_on_finish". The script function
// "e_mahjong_reset" [n] starts a new board.
#pragma once

#include "source/SceneObjects/scenes/VyScene.h"

class VyMahjongBoard;

class VySceneMahjong : public VyScene {
public:
    explicit VySceneMahjong(VySceneManager* owner);
    ~VySceneMahjong() override;

    void tick() override;
    void setUpAfterLoad() override;
    // The board refers to the scene's elements: it goes before they do.
    void unloadContent() override;
    void deactivate() override;
    void enter() override;
    void open() override;
    void entered() override;
    void opened() override;
    // The scene kind keeps its board out of saves.
    bool serializeBinary(VySaveStream* stream) override;
    bool serializeXml(VySaveArchive* archive) override;
    // The hint targets: markers over a free pair.
    bool handleSceneClick(EArray<ESceneElement*>* hintTargets) override;

    // A new board of n x 6 tiles and n special pairs (0: from the hidden-object main scene, or
    // 12); a caller's non-zero n turns input on at once.
    void startBoard(int n);
    // A start asked for while the board is running its tick waits for the tick's end.
    void requestBoard(int n);
    void deleteBoard();

    VyMahjongBoard* board = nullptr;

private:
    bool boardTicking = false;
    bool boardRequested = false;
    int requestedCount = 0;
};

// A new mahjong scene (the scene-kind maker).
VyScene* makeMahjongScene(VySceneManager* owner);
