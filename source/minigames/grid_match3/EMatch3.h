// The grid match-three scene: every board element ("match3", "match3_NN") becomes a board whose
// cells come from the scene's level file; the "figure_NN" elements are the prototypes the
// boards copy their figures from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/minigames/grid_match3/EInfoFile.h"

struct VyScriptCommandDescription;

namespace NSMatch3 {

class ETable;

class EMatch3 : public VyScene {
public:
    // The base scene, "disable_logic" 0; the first grid scene made registers the board
    // commands.
    explicit EMatch3(VySceneManager* owner);
    // Deletes the boards and the level.
    ~EMatch3() override;

    void tick() override;
    // "table" and "disable_logic", then the base.
    EValue* getProperty(EInternedString key) override;
    void loadSceneFile(const char* folderName, const char* name) override;
    // Markers, boards (sorted by name index), "table", prototypes, level, bind. A scene set up
    // after its content started applies its tables and starts its boards at once.
    void setUpAfterLoad() override;
    // Board i plays level table i and starts.
    void onContentInit() override;
    void activate() override;
    void deactivate() override;
    void draw(float alpha, ESceneGroup* group, bool setView) override;
    // The level file, then what the elements add.
    void collectDataFiles(std::vector<std::string>* files) override;

    // The boards and the level go with the elements and the script they hold.
    void unloadContent() override;

    // Applies table i to board i and starts it (once per set-up).
    void startBoards();
    // Deletes the boards, their values and the level.
    void deleteBoards();

    EArray<ETable*> boards{10};
    std::vector<EValue> boardValues;
    EArray<EValue*> boardValueArray{10};
    EValue tableValue;
    ESceneElement* prototypes[INFO_FIGURE_COUNT] = {};
    ESceneElement* selectedElement = nullptr;
    ESceneElement* hintElement = nullptr;
    ESceneElement* patternElement = nullptr;
    EInfoFile* level = nullptr;
    EValue disableLogicValue;
    bool boardsStarted = false;
    // Set up since the last unload: the boards exist.
    bool boardsMade = false;
    // The content has started (its start hook ran for this scene).
    bool contentStarted = false;
    // The folder and name the scene file was read from.
    std::string levelFolder;
    std::string levelName;
};

// The board commands' table, appended to the command registry once (the first grid scene).
void registerBoardCommands();
// The board commands' rows, ended by a row with an empty name.
const VyScriptCommandDescription* boardCommandTable();

// A new grid match-three scene (the scene-kind maker).
VyScene* makeMatch3Scene(VySceneManager* owner);

}  // namespace NSMatch3
