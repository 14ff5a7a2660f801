// Script-object stores: the logic thread's share of "obj_to_store" (the snapshot of an object
// of 1,000 members with nested objects and arrays, taken into the store's text and queued) and
// "store_to_obj" of the store it makes, beside pugixml building the same document and parsing
// the same file directly, in the same run. Each workload runs several times; the best time
// counts. Prints the times, the snapshot's share of a 10 ms tick and the load's ratio to
// pugixml's parse.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "bench/support/BestTime.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "source/script/commands/VyScriptCommandFamilies.h"

namespace {

constexpr int REPEATS = 20;
constexpr double TICK_SECONDS = 0.010;

// The object: 1,000 members, of which 700 numbers and texts, 150 nested objects of four members
// each, and 150 arrays of four elements (one of them an object).
std::string objectScript() {
    std::string script = "fun build {\n";
    for (int i = 0; i < 1000; i++) {
        const std::string member = "*box.m" + std::to_string(i);
        if (i % 20 < 7) {
            script += " set " + member + " " + std::to_string(i * 3) + "\n";
        } else if (i % 20 < 14) {
            script += " set " + member + " text_" + std::to_string(i) + "\n";
        } else if (i % 20 < 17) {
            script +=
                " new_object %o\n set %o.a 1\n set %o.b two\n set %o.c 3.5\n set %o.d 4\n set " + member + " %o\n";
        } else {
            script += " new_object %e\n set %e.x 1\n set " + member + "[0] 1\n set " + member + "[1] word\n set " +
                      member + "[3] 2.25\n set " + member + "[4] %e\n";
        }
    }
    return script + "}\n";
}

}  // namespace

int main() {
    const std::string folder = std::filesystem::temp_directory_path() / "vy_bench_stores";
    std::filesystem::create_directories(folder);
    setStateFolder(folder.c_str());
    VyStringTable table;
    table.addBuiltInNames();
    setStringTable(&table);
    registerScriptCommands();
    VyContent content;
    auto scene = std::make_unique<VyScene>(&content);
    scene->localName = internString("bench");
    scene->fullName = scene->localName;
    scene->folder = internString("data/bench");
    content.scenes.append(scene.get());
    content.rootScene = scene.get();
    VyScriptContext* context = scene->scriptContext;
    context->parseText(objectScript().c_str(), &context->topLevelBlock, "bench", false);
    context->link();
    context->runInitBlocks();
    context->findOrCreateFunction(internString("build"))->call(true, nullptr);
    VyScriptObject* box = context->findOrCreateObject("box");
    std::printf("object: %d members\n", box->members.entries().count());

    // The snapshot as "obj_to_store" takes it on the logic thread (the worker writes meanwhile).
    VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::instance();
    const double snapshot =
        bench::bestSeconds(REPEATS, [&] { manager->requestSave(box, "bench", VyStoreLocation{}, true); });
    VyScriptObjectSaveManager::shutdown();
    const std::string path = storePath("bench", "");

    // pugixml building the same document from the same texts, and writing it into a text.
    XMLDataStore reference("bench", "");
    reference.load();
    const double build = bench::bestSeconds(REPEATS, [&] {
        pugi::xml_document document;
        pugi::xml_node root = document.append_child("value");
        std::function<void(pugi::xml_node, pugi::xml_node)> copy = [&](pugi::xml_node from, pugi::xml_node to) {
            for (pugi::xml_node child : from.children()) {
                pugi::xml_node made = to.append_child(child.name());
                for (pugi::xml_attribute attribute : child.attributes())
                    made.append_attribute(attribute.name()).set_value(attribute.value());
                copy(child, made);
            }
        };
        copy(reference.root(), root);
        std::ostringstream out;
        document.save(out, "\t");
    });

    // "store_to_obj" of that store, and pugixml parsing the same file.
    VyScriptObject* copy = context->findOrCreateObject("copy");
    const double load =
        bench::bestSeconds(REPEATS, [&] { VyScriptObject::loadFromStore(copy, "bench", VyStoreLocation{}); });
    const double parse = bench::bestSeconds(REPEATS, [&] {
        pugi::xml_document document;
        document.load_file(path.c_str());
    });
    std::printf("store file: %zu bytes, %d members read back\n", static_cast<size_t>(std::filesystem::file_size(path)),
                copy->members.entries().count());
    std::printf("obj_to_store snapshot (logic thread): %8.1f us = %.2f%% of a 10 ms tick (goal < 2%%)\n",
                snapshot * 1e6, 100.0 * snapshot / TICK_SECONDS);
    std::printf("pugixml build + write of the same:    %8.1f us (snapshot / pugixml %.2f)\n", build * 1e6,
                snapshot / build);
    std::printf("store_to_obj:                         %8.1f us\n", load * 1e6);
    std::printf("pugixml parse of the same file:       %8.1f us (load / parse %.2f, goal <= 2)\n", parse * 1e6,
                load / parse);
    content.scenes.removeAll();
    std::filesystem::remove_all(folder);
    return 0;
}
