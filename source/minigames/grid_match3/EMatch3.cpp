#include "source/minigames/grid_match3/EMatch3.h"

#include <algorithm>
#include <cstring>

#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/minigames/grid_match3/EBoardNames.h"
#include "source/minigames/grid_match3/ETable.h"
#include "source/script/VyScriptContext.h"

namespace NSMatch3 {

namespace {

bool beginsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

float sortKeyOf(const ETable* board) {
    const EValue& index = board->boardElement->indexValue;
    return index.type == vtNumber ? index.payload.number : 0.0f;
}

}  // namespace

VyScene* makeMatch3Scene(VySceneManager* owner) {
    return new EMatch3(owner);
}

EMatch3::EMatch3(VySceneManager* owner) : VyScene(owner) {
    disableLogicValue.setNumber(0.0f);
    tableValue.setPointer(vtArray, &boardValueArray);
    boardNames();
    registerBoardCommands();
}

EMatch3::~EMatch3() {
    deleteBoards();
}

void EMatch3::deleteBoards() {
    boards.deleteAll();
    boards.removeAll();
    boardValueArray.removeAll();
    boardValues.clear();
    delete level;
    level = nullptr;
    boardsStarted = false;
    boardsMade = false;
}

EValue* EMatch3::getProperty(EInternedString key) {
    const EBoardNames& names = boardNames();
    if (key == names.table)
        return &tableValue;
    if (key == names.disableLogic)
        return &disableLogicValue;
    return VyScene::getProperty(key);
}

void EMatch3::loadSceneFile(const char* folderName, const char* name) {
    // The scene's own file comes first; files it includes load through here as well, and do
    // not name the level.
    if (levelName.empty()) {
        levelFolder = folderName ? folderName : "";
        levelName = name ? name : "";
    }
    VyScene::loadSceneFile(folderName, name);
}

void EMatch3::unloadContent() {
    // The boards hold the elements and the script context that go now.
    deleteBoards();
    VyScene::unloadContent();
}

void EMatch3::setUpAfterLoad() {
    VyScene::setUpAfterLoad();
    deleteBoards();
    // 1.
    selectedElement = findElementByText("selected_figure");
    hintElement = findElementByText("hint_figure");
    patternElement = findElementByText("figure_pattern");
    // 2 - 4.
    if (ESceneElement* single = findElementByText("match3"))
        boards.append(new ETable(single, this));
    for (ESceneElement*& slot : prototypes)
        slot = nullptr;
    for (ESceneElement* element : elementList()) {
        if (!element || !element->name)
            continue;
        if (beginsWith(element->name, "match3_")) {
            boards.append(new ETable(element, this));
        } else if (beginsWith(element->name, "figure_")) {
            const EValue& index = element->indexValue;
            // The loader gives "index" 0 to every element; only a name that ends in "_" and
            // two digits names a prototype.
            const std::size_t length = std::strlen(element->name);
            const bool numbered = length >= 3 && element->name[length - 3] == '_' && element->name[length - 2] >= '0' &&
                                  element->name[length - 2] <= '9' && element->name[length - 1] >= '0' &&
                                  element->name[length - 1] <= '9';
            if (numbered && index.type == vtNumber && index.payload.number >= 0.0f && index.payload.number < 30.0f)
                prototypes[truncateToInt(index.payload.number)] = element;
        }
    }
    // 5.
    std::stable_sort(boards.begin(), boards.end(),
                     [](const ETable* a, const ETable* b) { return sortKeyOf(a) < sortKeyOf(b); });
    // 6.
    boardValues.assign(std::size_t(boards.count()), EValue());
    for (int i = 0; i < boards.count(); i++) {
        boardValues[std::size_t(i)].setPointer(vtFunction, static_cast<VyScriptFunction*>(boards[i]));
        boardValueArray.append(&boardValues[std::size_t(i)]);
    }
    // 7.
    const char* levelFolderText = !levelFolder.empty() ? levelFolder.c_str() : (folder ? folder : "");
    const char* levelNameText = !levelName.empty() ? levelName.c_str() : (localName ? localName : "");
    level = loadInfoFile(levelFolderText, levelNameText);
    const EInfoTable* source = nullptr;
    if (level) {
        source = level->tables[level->tables.count() - 1];
    } else {
        level = new EInfoFile;
        source = defaultInfoTable();
    }
    while (level->tables.count() < boards.count())
        level->tables.append(copyInfoTable(*source));
    // 8.
    for (ETable* board : boards)
        board->bind();
    boardsMade = true;
    // A scene set up after its content started (loaded lazily) fills its boards now.
    if (contentStarted)
        startBoards();
}

void EMatch3::onContentInit() {
    contentStarted = true;
    if (boardsMade)
        startBoards();
}

void EMatch3::startBoards() {
    if (boardsStarted || !level)
        return;
    boardsStarted = true;
    for (int i = 0; i < boards.count() && i < level->tables.count(); i++) {
        boards[i]->applyInfoTable(*level->tables[i]);
        boards[i]->start();
    }
}

void EMatch3::activate() {
    VyScene::activate();
}

void EMatch3::deactivate() {
    VyScene::deactivate();
}

void EMatch3::tick() {
    VyScene::tick();
    for (ETable* board : boards) {
        if (board->boardElement && board->boardElement->visible)
            board->tick();
    }
}

void EMatch3::draw(float alpha, ESceneGroup* group, bool setView) {
    VyScene::draw(alpha, group, setView);
}

void EMatch3::collectDataFiles(std::vector<std::string>* files) {
    char path[260];
    const char* levelFolderText = !levelFolder.empty() ? levelFolder.c_str() : (folder ? folder : "");
    const char* levelNameText = !levelName.empty() ? levelName.c_str() : (localName ? localName : "");
    infoFilePath(levelFolderText, levelNameText, path, sizeof path);
    if (files)
        files->push_back(internString(path));
    VyScene::collectDataFiles(files);
}

}  // namespace NSMatch3
