// The two save forms on a content of 50 scenes with 10,000 saved elements, 2,000 variables and
// 500 tasks.
// - Binary: the stream built in memory (the logic thread's time), and built, written and synced,
//   beside the same bytes written plainly with one write (synced, and not; the stream's write
//   also without its sync, beside the plain unsynced one), and the stream
//   read back into the content beside one plain read of the file, and the read's floor: the
//   file read and its records unscrambled and checked, with nothing restored.
// - XML: the scene documents built into save trees and printed beside pugixml building the same
//   documents node by node and printing them, and the trees built alone (the logic thread's
//   share: the writer's thread prints them).
// - Writer: the documents zipped and written by the save writer (safe writes: temporary, sync,
//   rename, folder sync) beside minizip writing the same texts directly, with and without a
//   sync of each file.
// - A forced save of the content's game state of a profile, as a scene change makes it: binary
//   (build, write, sync, keep the backup, place) beside the same bytes written plainly (one
//   write and one sync; and the safe road's floor, a temporary synced, renamed and the folder
//   synced), timed in turn in one loop so that both meet the same disk; XML (save trees built
//   and queued) beside the XML texts written plainly; and the profile list alone, changed
//   before each save and unchanged.
// Goals: the stream within 2x of the plain write and read, the archive within 1.3x of pugixml,
// the writer within 1.2x of minizip; the forced binary save under 60 ms and within 1.5x of the
// plain write of its bytes, the XML save's logic-thread share under 20 ms, the list under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/engine/VyEngine.h"
#include "source/game/VyContent.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/VySaveTree.h"
#include "source/save/VySaveWriter.h"
#include "source/save/ZipData.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/script/VyScriptContext.h"

namespace {

constexpr int SCENES = 50;
constexpr int ELEMENTS_PER_SCENE = 200;
constexpr int VARIABLES_PER_SCENE = 40;
constexpr int TASKS_PER_SCENE = 10;

std::string scratchFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/vy-save-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        // The run's files go with it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return std::string(made);
    }();
    return folder;
}

// The fixture content, made once.
struct SaveWorld {
    SaveWorld() {
        previous = setStringTable(&table);
        table.addBuiltInNames();
        engine = new VyEngine();
        content = new VyContent();
        content->contentReady = true;
        for (int s = 0; s < SCENES; s++) {
            const std::string sceneName = "scene_" + std::to_string(s);
            VyScene* scene = content->registerScene(("data/" + sceneName).c_str(), nullptr, sceneName.c_str(), 0);
            scenes.push_back(scene);
            ESceneElement* previousElement = nullptr;
            for (int i = 0; i < ELEMENTS_PER_SCENE; i++) {
                ESceneElement* element = scene->elementPool.produce();
                element->init(scene, ("element_" + std::to_string(i)).c_str());
                scene->elements.append(element);
                element->savedState = true;
                element->frameTo = i;
                element->forcedPosition = i % 2 == 0;
                element->forcedX = static_cast<float>(i) * 1.5f;
                element->forcedY = static_cast<float>(s);
                element->visible = i % 3 != 0;
                element->customAlpha = 0.5f;
                element->parent = previousElement;
                element->textValue.setText(internString(("text of " + std::to_string(i)).c_str()));
                element->customProperties.findOrAdd(internString("weight"), true)->value.setNumber(1.0f * i);
                previousElement = i % 10 == 9 ? nullptr : element;
            }
            VyScriptContext* context = scene->scriptContext;
            for (int v = 0; v < VARIABLES_PER_SCENE; v++) {
                VyScriptVariable* variable = context->findOrCreateVariable(("#var_" + std::to_string(v)).c_str());
                if (v % 2)
                    variable->value->setNumber(static_cast<float>(v));
                else
                    variable->value->setText(internString(("value " + std::to_string(v)).c_str()));
            }
            for (int t = 0; t < TASKS_PER_SCENE; t++) {
                VyScriptTask* task = context->findOrCreateTask(internString(("task_" + std::to_string(t)).c_str()));
                task->setState(TASK_ENABLED);
                task->properties.findOrAdd(internString("stage"), true)->value.setNumber(1.0f * t);
            }
        }
    }

    VyStringTable table;
    VyStringTable* previous = nullptr;
    VyEngine* engine = nullptr;
    VyContent* content = nullptr;
    std::vector<VyScene*> scenes;
};

SaveWorld& world() {
    static SaveWorld* made = new SaveWorld();
    return *made;
}

// ---- Binary --------------------------------------------------------------------------------

bool buildStream(VySaveStream& stream) {
    bool ok = stream.beginWrite();
    for (VyScene* scene : world().scenes)
        ok = ok && scene->serializeBinary(&stream);
    return ok;
}

std::string streamPath() {
    return scratchFolder() + "/game.sav";
}

// The stream's bytes, as written to the file.
std::string streamBytes() {
    VySaveStream stream(world().content);
    buildStream(stream);
    stream.openWrite(streamPath().c_str());
    stream.close();
    std::string bytes;
    if (FILE* file = std::fopen(streamPath().c_str(), "rb")) {
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

void streamBuild(benchmark::State& state) {
    for (auto _ : state) {
        VySaveStream stream(world().content);
        benchmark::DoNotOptimize(buildStream(stream));
    }
}

void streamWriteSynced(benchmark::State& state) {
    for (auto _ : state) {
        VySaveStream stream(world().content);
        bool ok = buildStream(stream);
        ok = stream.openWrite(streamPath().c_str()) && stream.close() && ok;
        if (!ok)
            state.SkipWithError("the stream write failed");
    }
}

void plainWriteSynced(benchmark::State& state) {
    const std::string bytes = streamBytes();
    const std::string path = scratchFolder() + "/plain.sav";
    for (auto _ : state)
        benchmark::DoNotOptimize(writeFileSafely(path.c_str(), bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}

void plainWriteUnsynced(benchmark::State& state) {
    const std::string bytes = streamBytes();
    const std::string path = scratchFolder() + "/plain.sav";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
}

// The stream's write without its sync: built in memory and its finished bytes written the way
// plainWriteUnsynced writes the same bytes, so that the write's ratio can be given with and
// without the sync.
void streamWriteUnsynced(benchmark::State& state) {
    const std::string path = scratchFolder() + "/plain.sav";
    for (auto _ : state) {
        VySaveStream stream(world().content);
        bool ok = buildStream(stream);
        std::size_t size = 0;
        const std::uint8_t* bytes = stream.finishedBytes(size);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ok = ok && bytes && fd >= 0 && ::write(fd, bytes, size) == static_cast<ssize_t>(size);
        if (fd >= 0)
            ::close(fd);
        if (!ok)
            state.SkipWithError("the stream write failed");
    }
}

void streamRead(benchmark::State& state) {
    streamBytes();
    for (auto _ : state) {
        VySaveStream stream(world().content);
        bool ok = stream.openRead(streamPath().c_str());
        for (VyScene* scene : world().scenes) {
            std::uint8_t tag = 0;
            EInternedString name = nullptr;
            ok = ok && stream.serializeByte(tag) && stream.serializeString(name) && scene->serializeBinary(&stream);
        }
        stream.close();
        if (!ok)
            state.SkipWithError("the stream read failed");
    }
}

// The floor the file's form sets on a read: the file opened and read whole, and every record
// unscrambled and checked, in the order and sizes the scenes' read takes them (the sizes from
// a write of the same content), with no content to restore into: no text interned, no scene,
// element or variable touched.
void streamDecodeOnly(benchmark::State& state) {
    streamBytes();
    std::vector<std::uint16_t> sizes;
    {
        VySaveStream stream(world().content);
        stream.deferScrambling();
        buildStream(stream);
        sizes = stream.deferredRecordSizes();
    }
    // openRead takes the header's three numbers.
    constexpr std::size_t HEADER_RECORDS = 3;
    for (auto _ : state) {
        VySaveStream stream(nullptr);
        bool ok = sizes.size() > HEADER_RECORDS && stream.openRead(streamPath().c_str());
        ok = ok && stream.skipRecords(sizes.data() + HEADER_RECORDS, sizes.size() - HEADER_RECORDS);
        ok = ok && stream.remainingBytes() == 0;
        stream.close();
        if (!ok)
            state.SkipWithError("the stream decode failed");
    }
}

void plainRead(benchmark::State& state) {
    const std::string bytes = streamBytes();
    const std::string path = scratchFolder() + "/plain.sav";
    writeFileSafely(path.c_str(), bytes.data(), bytes.size());
    std::string buffer(bytes.size(), '\0');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
}

// ---- XML -------------------------------------------------------------------------------------

// The scene documents built by the archive into save trees and printed.
std::vector<std::string> archiveTexts(VySaveArchive& archive, std::vector<VySaveTree>& trees) {
    archive.beginWrite(scratchFolder().c_str());
    std::vector<std::string> texts;
    trees.resize(world().scenes.size());
    for (std::size_t i = 0; i < world().scenes.size(); i++) {
        trees[i].clear();
        archive.currentNode = VySaveNode(&trees[i], VySaveTree::ROOT);
        archive.serializeScene(*world().scenes[i]);
        texts.push_back(trees[i].print());
    }
    return texts;
}

std::vector<std::string> archiveTexts(VySaveArchive& archive) {
    std::vector<VySaveTree> trees;
    return archiveTexts(archive, trees);
}

void archiveBuildAndPrint(benchmark::State& state) {
    VySaveArchive archive(world().content);
    std::vector<VySaveTree> trees;
    for (auto _ : state)
        benchmark::DoNotOptimize(archiveTexts(archive, trees));
}

// The logic thread's share of the same: the save trees built, their printing left to the writer.
void archiveBuild(benchmark::State& state) {
    VySaveArchive archive(world().content);
    std::vector<VySaveTree> trees(world().scenes.size());
    archive.beginWrite(scratchFolder().c_str());
    for (auto _ : state) {
        for (std::size_t i = 0; i < world().scenes.size(); i++) {
            trees[i].clear();
            archive.currentNode = VySaveNode(&trees[i], VySaveTree::ROOT);
            archive.serializeScene(*world().scenes[i]);
        }
        benchmark::DoNotOptimize(trees);
    }
}

// The same documents built with pugixml's own calls, node by node, and printed.
void copyInto(pugi::xml_node target, const pugi::xml_node& source) {
    for (pugi::xml_node child = source.first_child(); child; child = child.next_sibling()) {
        pugi::xml_node made = target.append_child(child.name());
        for (pugi::xml_attribute attribute = child.first_attribute(); attribute; attribute = attribute.next_attribute())
            made.append_attribute(attribute.name()) = attribute.value();
        copyInto(made, child);
    }
}

void pugixmlBuildAndPrint(benchmark::State& state) {
    VySaveArchive archive(world().content);
    std::vector<pugi::xml_document> references(SCENES);
    const std::vector<std::string> texts = archiveTexts(archive);
    for (int i = 0; i < SCENES; i++)
        references[i].load_string(texts[i].c_str());
    for (auto _ : state) {
        std::vector<std::string> printed;
        for (int i = 0; i < SCENES; i++) {
            pugi::xml_document document;
            copyInto(document, references[i]);
            printed.push_back(VySaveArchive::printDocument(document));
        }
        benchmark::DoNotOptimize(printed);
    }
}

// ---- Writer ----------------------------------------------------------------------------------

const std::vector<std::string>& documentTexts() {
    static const std::vector<std::string> texts = [] {
        VySaveArchive archive(world().content);
        return archiveTexts(archive);
    }();
    return texts;
}

// The logic thread's part of a save in the XML form: the documents built, printed and queued.
void writerQueueAndWrite(benchmark::State& state) {
    const std::vector<std::string>& texts = documentTexts();
    VySaveWriter& writer = VySaveWriter::shared();
    for (auto _ : state) {
        std::vector<std::unique_ptr<ZipData>> batch;
        for (int i = 0; i < SCENES; i++)
            batch.push_back(std::make_unique<ZipData>((scratchFolder() + "/w_" + std::to_string(i) + ".sav").c_str(),
                                                      texts[i].c_str(), nullptr));
        writer.queueBatch(std::move(batch));
        writer.waitAll();
    }
}

void minizipDirect(benchmark::State& state, bool sync) {
    const std::vector<std::string>& texts = documentTexts();
    for (auto _ : state) {
        for (int i = 0; i < SCENES; i++) {
            const std::string path = scratchFolder() + "/m_" + std::to_string(i) + ".sav";
            zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
            zip_fileinfo info{};
            zipOpenNewFileInZip(zip, "data.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zip, texts[i].data(), static_cast<unsigned>(texts[i].size()));
            zipCloseFileInZip(zip);
            zipClose(zip, nullptr);
            if (sync) {
                const int fd = ::open(path.c_str(), O_RDONLY);
                ::fsync(fd);
                ::close(fd);
            }
        }
    }
}

void minizipUnsynced(benchmark::State& state) {
    minizipDirect(state, false);
}

void minizipSynced(benchmark::State& state) {
    minizipDirect(state, true);
}

// The logic thread's time of an XML save: the save trees built and queued (the writer's thread
// prints, zips and writes them, outside the timing).
void xmlLogicThread(benchmark::State& state) {
    VySaveWriter& writer = VySaveWriter::shared();
    VySaveArchive archive(world().content);
    archive.beginWrite(scratchFolder().c_str());
    std::vector<std::shared_ptr<VySaveTree>> trees(world().scenes.size());
    for (auto _ : state) {
        std::vector<std::unique_ptr<ZipData>> batch;
        for (std::size_t i = 0; i < world().scenes.size(); i++) {
            if (!trees[i])
                trees[i] = std::make_shared<VySaveTree>();
            trees[i]->clear();
            archive.currentNode = VySaveNode(trees[i].get(), VySaveTree::ROOT);
            archive.serializeScene(*world().scenes[i]);
            batch.push_back(
                std::make_unique<ZipData>(scratchFolder() + "/l_" + std::to_string(i) + ".sav", trees[i], nullptr));
        }
        writer.queueBatch(std::move(batch));
        state.PauseTiming();
        writer.waitAll();
        state.ResumeTiming();
    }
}

// The same documents' texts written plainly, one write per file and synced: the plain write
// the XML save's share of the logic thread is measured beside.
void xmlPlainWriteSynced(benchmark::State& state) {
    const std::vector<std::string>& texts = documentTexts();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < texts.size(); i++) {
            const std::string path = scratchFolder() + "/p_" + std::to_string(i) + ".xml";
            benchmark::DoNotOptimize(writeFileSafely(path.c_str(), texts[i].data(), texts[i].size()));
            bytes += static_cast<std::int64_t>(texts[i].size());
        }
    }
    state.SetBytesProcessed(bytes);
}

// ---- A forced save of the content's game state, as a scene change makes it ----------------------

// The world's content as a profile's game: every scene a gameplay scene, the profile "Bench"
// selected, its files in the scratch folder, in the given form.
VyContent* profileContent(bool xml) {
    VyContent* content = world().content;
    for (VyScene* scene : world().scenes)
        scene->isGameplay = true;
    content->mainScene = world().scenes[0];
    content->activeScene = world().scenes[0];
    content->xmlSaveMode = xml;
    content->profiles->configure(scratchFolder(), xml);
    content->profiles->slot(1)->setName(internString("Bench"));
    content->profiles->setCurrentSlot(1);
    return content;
}

// The binary form on the logic thread: build, write and sync ".temp", keep ".bak", place
// ".sav", sync the folder (the profile list, unchanged, is not written again).
void contentSaveBinary(benchmark::State& state) {
    VyContent* content = profileContent(false);
    for (auto _ : state) {
        if (!content->saveGame(true))
            state.SkipWithError("the save failed");
    }
}

// The bytes a forced binary save of the content leaves in its ".sav".
std::string contentSaveBytes(VyContent* content) {
    if (!content->saveGame(true) || !content->waitForQueuedSaves())
        return std::string();
    const std::string path = content->gameStatePath(content->profiles->current()->nameText(), content->contentName);
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

// The same bytes written plainly: one write into the file, one sync of its data.
bool writeAndSync(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && synced;
}

double millisecondsOf(const std::function<bool()>& work, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = work() && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The forced binary save beside the plain write of its own bytes (one write, one sync) and
// beside the safe road's floor (those bytes to a temporary, synced, renamed, the folder
// synced), taken in turn in each iteration so that all three meet the same load on the disk.
// The save's time is the logic thread's (build and queue); the writer's thread then commits
// it (write, sync, backup, place, folder sync) before the next write is timed, so the two never
// overlap, and that wait is timed too: "whole" is the save from its start to its commit.
// The counters are the medians in milliseconds and the save's ratios to each.
void contentSaveBesidePlain(benchmark::State& state) {
    VyContent* content = profileContent(false);
    const std::string bytes = contentSaveBytes(content);
    if (bytes.empty()) {
        state.SkipWithError("the save failed");
        return;
    }
    const std::string plainPath = scratchFolder() + "/plain_of_save.sav";
    std::vector<double> saves;
    std::vector<double> plains;
    std::vector<double> safes;
    std::vector<double> wholes;
    bool ok = true;
    for (auto _ : state) {
        plains.push_back(millisecondsOf([&] { return writeAndSync(plainPath, bytes); }, ok));
        saves.push_back(millisecondsOf([&] { return content->saveGame(true); }, ok));
        wholes.push_back(saves.back() + millisecondsOf([&] { return content->waitForQueuedSaves(); }, ok));
        safes.push_back(
            millisecondsOf([&] { return writeFileSafely(plainPath.c_str(), bytes.data(), bytes.size()); }, ok));
    }
    if (!ok)
        state.SkipWithError("a write failed");
    const double save = median(saves);
    const double plain = median(plains);
    const double safe = median(safes);
    state.counters["save_ms"] = save;
    state.counters["plain_ms"] = plain;
    state.counters["safe_ms"] = safe;
    state.counters["x_plain"] = plain > 0.0 ? save / plain : 0.0;
    state.counters["x_safe"] = safe > 0.0 ? save / safe : 0.0;
    const double whole = median(wholes);
    state.counters["whole_ms"] = whole;
    state.counters["whole_x_plain"] = plain > 0.0 ? whole / plain : 0.0;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The XML form's share of the logic thread: every scene changed, its save trees built and
// queued (the writer's thread prints, zips and writes them outside the timing).
void contentSaveXml(benchmark::State& state) {
    VyContent* content = profileContent(true);
    VySaveWriter& writer = VySaveWriter::shared();
    for (auto _ : state) {
        state.PauseTiming();
        for (VyScene* scene : world().scenes)
            scene->modified = true;
        state.ResumeTiming();
        content->saveGame(true);
        state.PauseTiming();
        writer.waitAll();
        state.ResumeTiming();
    }
    content->xmlSaveMode = false;
}

// The binary profile list alone (ten profiles of a few variables each), one flag of the
// current profile changed before each save so that every save writes it.
VyContent* listContent() {
    VyContent* content = profileContent(false);
    for (int i = 1; i <= 10; i++) {
        content->profiles->slot(i)->setName(internString(("player " + std::to_string(i)).c_str()));
        for (int v = 0; v < 20; v++)
            content->profiles->slot(i)
                ->findOrCreateVariable(("#&flag_" + std::to_string(v)).c_str())
                ->value->setNumber(float(v));
    }
    return content;
}

void profileListSave(benchmark::State& state) {
    VyContent* content = listContent();
    EValue* flag = content->profiles->slot(1)->findOrCreateVariable("#&flag_0")->value;
    float step = 0.0f;
    for (auto _ : state) {
        flag->setNumber(step++);
        if (!content->saveProfileList())
            state.SkipWithError("the list save failed");
    }
}

// The list saved again with nothing changed, as most saves find it: its contents are compared
// with the last write's and the file's identity looked at; nothing is written.
void profileListUnchanged(benchmark::State& state) {
    VyContent* content = listContent();
    content->saveProfileList();
    for (auto _ : state) {
        if (!content->saveProfileList())
            state.SkipWithError("the list save failed");
    }
}

}  // namespace

BENCHMARK(streamBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(streamWriteSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(plainWriteSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(plainWriteUnsynced)->Unit(benchmark::kMillisecond);
BENCHMARK(streamWriteUnsynced)->Unit(benchmark::kMillisecond);
BENCHMARK(streamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(streamDecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(plainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(archiveBuildAndPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(archiveBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlBuildAndPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(writerQueueAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(minizipUnsynced)->Unit(benchmark::kMillisecond);
BENCHMARK(minizipSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(xmlLogicThread)->Unit(benchmark::kMillisecond);
BENCHMARK(xmlPlainWriteSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(contentSaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(contentSaveBesidePlain)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(contentSaveXml)->Unit(benchmark::kMillisecond);
BENCHMARK(profileListSave)->Unit(benchmark::kMillisecond);
BENCHMARK(profileListUnchanged)->Unit(benchmark::kMillisecond);
