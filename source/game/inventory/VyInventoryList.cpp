// The inventory list: one item per line, its kind from the line's form.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/resources/KResource.h"
#include "source/core/base/ENamedArray.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyServices.h"
#include "source/game/inventory/VyAparatusInventoryItem.h"
#include "source/game/inventory/VyGroupInventoryItem.h"
#include "source/game/inventory/VyInventory.h"
#include "source/game/inventory/VyPlusInventoryItem.h"
#include "source/SceneObjects/scenes/VySceneManager.h"

namespace {

bool fileExists(const std::string& path) {
    KResourceFileInfo info;
    return getResourceFileInfo(path.c_str(), &info);
}

// NN of a text ending in "_s" and exactly two digits after its last '_', else -1.
int stateSuffix(const std::string& text) {
    // Only the last underscore counts, and it must sit exactly four characters from the end, which
    // also keeps the two digit reads inside the text. "lamp_s02" gives 2, while "lamp_s2" and
    // "lamp_s002" give -1.
    const std::size_t underscore = text.rfind('_');
    if (underscore == std::string::npos || text.size() - underscore != 4 || text[underscore + 1] != 's' ||
        !std::isdigit(static_cast<unsigned char>(text[underscore + 2])) ||
        !std::isdigit(static_cast<unsigned char>(text[underscore + 3])))
        return -1;
    return (text[underscore + 2] - '0') * 10 + (text[underscore + 3] - '0');
}

}  // namespace

const char* VyInventory::listFolder() {
    VyConfiguration* game = getGameConfiguration();
    return game ? game->getText("scenes.paths.inventory", "data/inventory/") : "data/inventory/";
}

// Turns each usable line into an item and hands it to addItem. A null list adds nothing; numbers
// may be null and is consulted only when the content loads lazily.
void VyInventory::loadList(const VyConfiguration* list, const VyConfiguration* numbers, const char* folder) {
    if (!list)
        return;
    const char* inventoryFolder = listFolder();
    VyConfiguration* game = getGameConfiguration();
    VyConfigurationValue* aparatusBackground = game ? game->findValue("hud.inventory.aparatus_background") : nullptr;
    const bool allAparatus = aparatusBackground && aparatusBackground->intValue == 1;
    for (VyConfigurationValue* line : list->values()) {
        // A null entry becomes empty text, so it is skipped like blank lines and those starting
        // with ';'.
        const std::string text = line ? line->getText() : "";
        if (text.empty() || text[0] == ';')
            continue;
        VyInventoryItem* item = nullptr;
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            const std::string itemName = text.substr(0, colon);
            // The whole tail from the first colon must be ":group"; any other tail makes an
            // apparatus item. Either way the name is the part before the colon.
            if (text.compare(colon, std::string::npos, ":group") == 0)
                item = new VyGroupInventoryItem(this, itemName.c_str());
            else
                item = new VyAparatusInventoryItem(this, itemName.c_str());
        } else {
            const int state = stateSuffix(text);
            // Dropping the four suffix characters lets all states of one item share a base:
            // "lamp_s02" and "lamp_s03" both look for the scene lamp/lamp.
            const std::string base = state >= 0 ? text.substr(0, text.size() - 4) : text;
            const std::string sceneFile =
                std::string("data/") + (folder ? folder : "") + "/" + inventoryFolder + base + "/" + base;
            if (fileExists(sceneFile + ".sceneb") || fileExists(sceneFile + ".scene")) {
                // The cast gives null both when no item has the base name and when the one found
                // is of another kind; both cases build a new item.
                auto* plus = dynamic_cast<VyPlusInventoryItem*>(findItem(findInternedString(base.c_str())));
                const bool reused = plus != nullptr;
                if (!plus) {
                    // The first state line met creates the item under "_s01" whatever its own
                    // number, so "lamp_s03" constructs "lamp_s01" and then adds state 3.
                    plus = new VyPlusInventoryItem(this, state >= 0 ? (base + "_s01").c_str() : base.c_str());
                    if (!plus->closeUpScene) {
                        // Deleted before addItem is reached, so the inventory is never handed an
                        // item without its close-up scene.
                        delete plus;
                        continue;
                    }
                }
                if (state >= 0)
                    plus->addState(state);
                // A reused item came from the inventory itself, so it gains the state but is not
                // added again.
                if (reused)
                    continue;
                item = plus;
            } else if (allAparatus) {
                // Without a scene file the full text stays the name, including any "_sNN" ending.
                item = new VyAparatusInventoryItem(this, text.c_str());
            } else {
                item = new VyInventoryItem(this, text.c_str());
            }
        }
        addItem(item);
        if (content && content->lazyLoad) {
            VyConfigurationValue* number = numbers && item->name ? numbers->findValue(item->name) : nullptr;
            // An item without a number counts as one and has no pieces; a number of 3 sets both
            // counts to 3 and hasPieces to true.
            const float n = number ? float(number->intValue) : 1.0f;
            item->maxCount.setNumber(std::round(n));
            item->totalCount.setNumber(n);
            item->hasPieces = n > 1.0f;
        }
    }
}
