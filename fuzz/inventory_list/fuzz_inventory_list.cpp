// Inventory lists: "inventory.cfg" and "inventory_num.cfg" texts read into a small content
// whose data folder holds, or not, the close-up scene files of the plus items "key", "lamp" and
// "book_s01" (and the close-up scene "key_s01"), with lazy loading on or off; then the bar takes
// the items, scrolls, and lets them go again.
//
// Input: a first byte of switches (bit 0 the close-up files exist, bit 1 lazy loading), then
// the list text, then after a zero byte the numbers text.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzScratchFile.h"
#include "platform/resources/KResource.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyConfiguration.h"
#include "source/game/VyContent.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/game/inventory/VyInventoryItem.h"

namespace {

const char* const closeUps[] = {"data/fz/data/inventory/key/key.scene", "data/fz/data/inventory/lamp/lamp.sceneb",
                                "data/fz/data/inventory/book/book.scene"};

void setCloseUps(bool present) {
    for (const char* path : closeUps) {
        std::error_code ignored;
        if (present) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
            if (FILE* file = std::fopen(path, "wb"))
                std::fclose(file);
        } else {
            std::filesystem::remove(path, ignored);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool started = [] {
        // Relative data paths are read from the scratch folder.
        if (chdir(fuzzScratchFolder().c_str()) != 0)
            std::abort();
        createFallbackArchive();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const std::uint8_t switches = data[0];
    const std::uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    const void* zero = std::memchr(rest, 0, restSize);
    const size_t listSize = zero ? size_t(static_cast<const std::uint8_t*>(zero) - rest) : restSize;
    const std::string listPath = writeFuzzScratch("inventory.cfg", rest, listSize);
    const std::string numbersPath =
        zero ? writeFuzzScratch("inventory_num.cfg", rest + listSize + 1, restSize - listSize - 1)
             : writeFuzzScratch("inventory_num.cfg", nullptr, 0);
    setCloseUps((switches & 1) != 0);

    VyStringTable table;
    table.addBuiltInNames();
    VyStringTable* previous = setStringTable(&table);
    {
        VyContent content;
        content.lazyLoad = (switches & 2) != 0;
        VyScene root(&content);
        root.localName = root.fullName = internString("game");
        content.scenes.append(&root);
        content.rootScene = &root;
        // The bar scrolls under a main scene of its own kind.
        content.mainScene = &root;
        // Close-up scenes of two of the plus items.
        VyScene key(&content);
        key.localName = key.fullName = internString("key_s01");
        content.scenes.append(&key);
        VyScene lamp(&content);
        lamp.localName = lamp.fullName = internString("lamp");
        content.scenes.append(&lamp);

        VyConfiguration list(listPath.c_str());
        list.load();
        VyConfiguration numbers(numbersPath.c_str());
        numbers.load();
        auto* bar = new VyInventoryBar(&content);
        content.inventory = bar;
        bar->loadList(&list, &numbers, "fz");
        for (VyInventoryItem* item : bar->items) {
            item->picked(1, int(item->barSlot + 3));
            bar->lastPicked = item;
            bar->scroll();
        }
        for (int i = 0; i < bar->bar.count(); i += 2)
            bar->removeFromBar(bar->bar[i]);
        bar->scroll();
        float left, top, width, height;
        bar->slotRectangle(0, &left, &top, &width, &height);
        content.inventory = nullptr;
        delete bar;
        content.scenes.removeAll();
        content.rootScene = nullptr;
        content.mainScene = nullptr;
    }
    setStringTable(previous);
    return 0;
}
