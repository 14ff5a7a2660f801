// The application and content commands: running a block, quitting and restarting, links,
// content switches, screenshots and the extras (wallpapers, soundtrack) copied into the
// player's documents folder. Every file written here goes through the safe writer.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/win32/Win32Shell.h"
#include "platform/game/KGame.h"
#include "platform/image/KImage.h"
#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/services/VyServices.h"
#include "source/game/VyContent.h"
#include "source/core/services/VySound.h"
#include "source/game/VyContentHost.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"

#ifndef VY_DEFAULT_LINK_PAGE
#define VY_DEFAULT_LINK_PAGE ""
#endif

namespace {

constexpr int PNG_FORMAT = 3;

VyContentHost* hostOf(VyScriptContext* context) {
    return context && context->content ? context->content->engine : nullptr;
}

void reportScriptError(VyScriptContext* context, const std::string& text) {
    context->reportError(text.c_str());
}

// The player's documents folder; the data folder when it cannot be read.
std::string documentsFolder() {
    char16_t wide[MAX_PATH] = {};
    char folder[MAX_PATH * 3] = {};
    if (SHGetSpecialFolderPathW(nullptr, reinterpret_cast<WCHAR*>(wide), CSIDL_PERSONAL, TRUE) &&
        utf16ToUtf8(folder, wide, sizeof(folder)) > 1)
        return folder;
    return getDataFolder();
}

const char* gameName() {
    VyGameServices* game = findGameServices();
    return game ? game->getGameInfo().gameName.c_str() : "";
}

// "<documents>/<game>CE", made when missing.
std::string extrasFolder() {
    std::string folder = documentsFolder() + "/" + gameName() + "CE";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Copies a file of the game's data to a file of the player's, whole or not at all.
bool copyDataFile(const std::string& source, const std::string& target) {
    FILE* file = std::fopen(makeDataPath(source.c_str()), "rb");
    if (!file)
        return false;
    std::vector<char> data;
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    const bool readWhole = !std::ferror(file);
    std::fclose(file);
    return readWhole && writeFileSafely(target.c_str(), data.data(), data.size());
}

void callWithText(VyScriptContext* context, const char* functionName, const std::string& text) {
    VyScriptFunction* function = context->findOrCreateFunction(internString(functionName));
    if (!function)
        return;
    EValue value;
    value.setText(internString(text.c_str()));
    function->callWithValue(&value);
}

// ---- The game ------------------------------------------------------------------------------

void scriptDo(VyScriptContext* context, VyScriptCommand* command) {
    VyScriptBlock* previous = context->localFrame;
    command->runBlockParameter(context, 0, true);
    context->localFrame = previous;
}

void scriptQuit(VyScriptContext*, VyScriptCommand*) {
    requestEngineQuit();
}

void scriptRestart(VyScriptContext* context, VyScriptCommand* command) {
    // The new engine starts at this scene; anything but a scene means the normal start scene.
    const EValue* target = readSlot(context, command, 0);
    const VyScene* scene =
        target && target->type == vtScene ? static_cast<const VyScene*>(target->payload.pointer) : nullptr;
    requestEngineRestart(scene && scene->fullName ? scene->fullName : "");
}

void scriptSurvey(VyScriptContext* context, VyScriptCommand*) {
    if (VyContentHost* host = hostOf(context))
        host->openSurveyLink();
}

void scriptOpenLink(VyScriptContext* context, VyScriptCommand* command) {
    const char* key = slotText(context, command, 0);
    VyContentHost* host = hostOf(context);
    if (!key || !host)
        return;
    if (const char* link = host->findLink(key)) {
        openUrl(link);
        return;
    }
    const char* page = VY_DEFAULT_LINK_PAGE;
    std::string notice = std::string("There are no link  with \"") + key + "\"";
    if (page[0]) {
        notice += " in links.cfg: the game's page is opened instead";
        openUrl(page);
    } else {
        notice += " in links.cfg, and no default page is set: nothing is opened";
    }
    reportEngineMessage(notice.c_str());
}

// ---- Contents --------------------------------------------------------------------------------

void scriptChangeContent(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = slotText(context, command, 0);
    VyContent* content = context->content;
    if (!name || !content)
        return;
    EInternedString interned = internString(name);
    content->requestedContentName = interned;
    if (interned == content->contentName) {
        if (VyScriptSignal* signal = context->findOrCreateSignal(internString("content_loaded")))
            signal->firePending = true;
        context->reportError("Warning: You are changing to content you already are in.");
        return;
    }
    VyContentHost* host = hostOf(context);
    if (host && (host->findContentInfo(interned) || host->findGeneratedContentInfo(interned)))
        host->startContentLoader(interned);
    else
        reportScriptError(context, std::string("The requested content \"") + name + "\" does not exist!");
}

void scriptGenerateContent(VyScriptContext* context, VyScriptCommand* command) {
    const char* name = slotText(context, command, 0);
    const char* sourceName = slotText(context, command, 1);
    const EValue* scenes = readSlot(context, command, 2);
    VyContentHost* host = hostOf(context);
    if (!name || !sourceName || !scenes || !host)
        return;
    EInternedString interned = internString(name);
    EInternedString source = internString(sourceName);
    const VyContentHost::EContentInfo* original = host->findContentInfo(source);
    if (!original) {
        reportScriptError(context,
                          std::string("The requested original content \"") + sourceName + "\" does not exist!");
        return;
    }
    std::vector<EInternedString> sceneNames;
    if (const EArray<EValue*>* array = EValue::asArray(scenes)) {
        for (int i = 0; i < array->count(); i++) {
            const EValue* element = (*array)[i];
            if (element && element->type == vtText && element->payload.text && element->payload.text[0])
                sceneNames.push_back(internString(element->payload.text));
        }
    }
    VyContentHost::EContentInfo* record = host->findGeneratedContentInfo(interned);
    if (!record && sceneNames.empty()) {
        // A new record without scenes is never listed.
        context->reportError("Minimum one scene must exist!");
        return;
    }
    if (!record)
        record = host->addGeneratedContentInfo(interned);
    if (!record)
        return;
    record->type = original->type;
    record->sourceName = source;
    record->sceneNames = std::move(sceneNames);
    if (record->sceneNames.empty())
        context->reportError("Minimum one scene must exist!");
}

void scriptPushContent(VyScriptContext* context, VyScriptCommand* command) {
    VyContentHost* host = hostOf(context);
    if (!host)
        return;
    if (host->hasPushedContent()) {
        context->reportError("Pushed content exist!");
        return;
    }
    // The name is checked before anything else changes, so a push that cannot happen leaves
    // the running content as it was.
    const char* name = slotText(context, command, 0);
    if (!name || !name[0]) {
        context->reportError("Content name is empty");
        return;
    }
    if (!host->contentExists(name))
        return;
    // The running content's music stops while the pushed one runs; it plays again when the
    // content is taken back. A push of the running content itself keeps it running, music and all.
    if (VyContent* running = context->content;
        running && running->currentMusic && running->contentName != internString(name))
        running->currentMusic->stop();
    host->pushContent(name);
}

void scriptPopContent(VyScriptContext* context, VyScriptCommand*) {
    VyContentHost* host = hostOf(context);
    if (host && host->hasPushedContent())
        host->popContent();
    else if (host)
        context->reportError("Pushed content is not exist!");
}

// ---- Screenshots and extras ---------------------------------------------------------------------

namespace {

// Draws the content as it stands and writes the game area of the back buffer as a PNG of that
// name in the extras folder.
void takeScreenshot(VyContent* content, const std::string& name) {
    KGame* gameBase = KGame::getGameBase();
    auto* window = dynamic_cast<KWindowD3D9*>(gameBase ? gameBase->getWindow() : nullptr);
    if (!window)
        return;
    // The picture is the game as the back buffer holds it, at the size the game is drawn at: a
    // wide game that gave up its wide screen draws at its normal width, without the margins.
    const int width = window->getGameWidth();
    const int height = window->getGameHeight();
    if (width <= 0 || height <= 0)
        return;
    content->draw();
    // The window draws the game into an area of its back buffer: the whole of it at the game's
    // size, but scaled (and between black bars, with the aspect correction) when the window or
    // the full-screen desktop has another size. The picture is that area brought back to the
    // game's size, never a corner of a larger back buffer.
    KImage image;
    if (!window->getBackBufferAsImage(width, height, &image))
        return;
    uint8_t* png = nullptr;
    size_t pngSize = 0;
    // The capture's words carry red in the low byte.
    const bool encoded = image.encode(&png, &pngSize, PNG_FORMAT, KPixelLayout::ABGR);
    image.releasePixels();
    if (!encoded)
        return;
    const std::string fileName = extrasFolder() + "/" + name;
    if (!writeFileSafely(fileName.c_str(), png, pngSize))
        logMessage("Screenshot \"%s\" could not be written", fileName.c_str());
    delete[] png;
}

}  // namespace

void scriptScreenshot(VyScriptContext* context, VyScriptCommand* command) {
    VyContent* content = context->content;
    if (!content)
        return;
    // Named now, after the scene and the time of the command.
    char fileName[1024];
    const EValue* flag = readSlot(context, command, 0);
    if (flag && flag->type == vtNumber && flag->payload.number != 0.0f) {
        const VyScriptSceneInfo scene =
            context->host && content->mainScene ? context->host->sceneInfo(content->mainScene) : VyScriptSceneInfo{};
        std::snprintf(fileName, sizeof(fileName), "%s_%s_%d.png", content->contentName ? content->contentName : "",
                      scene.fullName ? scene.fullName : "", getMilliseconds());
    } else {
        std::snprintf(fileName, sizeof(fileName), "screenshoot_%d.png", getMilliseconds());
    }
    // The frame is drawn again as the running tick leaves it, once all its steps are taken: the
    // picture is the frame the window then shows. No second logic tick runs inside a command.
    content->whenTickEnds([content, name = std::string(fileName)] { takeScreenshot(content, name); });
}

void scriptSaveWallpapers(VyScriptContext* context, VyScriptCommand* command) {
    static const char* const SIZES[] = {"800x600", "1024x768", "1280x800", "1280x960", "1366x768", "1920x1080"};
    const char* prefix = slotText(context, command, 0);
    const int number = truncateToInt(slotNumber(context, command, 1, 0.0f));
    const int size = truncateToInt(slotNumber(context, command, 2, 0.0f));
    if (number == 0 || size < 1 || size > 6)
        return;
    char fileName[512];
    std::snprintf(fileName, sizeof(fileName), "%s_wallpaper0%d_%s.jpg", prefix ? prefix : "", number, SIZES[size - 1]);
    if (std::strchr(fileName, '/') || std::strchr(fileName, '\\'))
        return;
    const std::string target = extrasFolder() + "/" + fileName;
    if (copyDataFile(std::string("CE/wallpapers/") + fileName, target))
        callWithText(context, "on_wallpaper_saved", target);
}

struct SoundtrackCopy {
    std::string folder;
};

bool copySoundtrackEntry(const char* name, bool isFolder, void* user) {
    auto* copy = static_cast<SoundtrackCopy*>(user);
    // Every file ("." and ".." are folders; a listed name holds no separator).
    if (!isFolder)
        copyDataFile(std::string("CE/soundtrack/") + name, copy->folder + "/" + name);
    return true;
}

void scriptSaveSoundtrack(VyScriptContext* context, VyScriptCommand*) {
    SoundtrackCopy copy{extrasFolder() + "/soundtrack"};
    std::error_code ignored;
    std::filesystem::create_directories(copy.folder, ignored);
    enumerateFolder(makeDataPath("CE/soundtrack"), copySoundtrackEntry, &copy);
    callWithText(context, "on_soundtrack_saved", copy.folder);
}

// ---- Other platforms' commands -------------------------------------------------------------

void scriptRate(VyScriptContext*, VyScriptCommand*) {
    reportEngineMessage("QVD rate game");
}

void scriptTellFriend(VyScriptContext*, VyScriptCommand*) {
    reportEngineMessage("QVD Tell a friend");
}

void scriptNetworkState(VyScriptContext* context, VyScriptCommand* command) {
    if (EValue* target = writeSlot(context, command, 0))
        target->setNumber(1.0f);
}

const VyScriptCommandRow applicationRows[] = {
    {CMD_do, SCRIPT_COMMAND_ORDINARY, "B", scriptDo},
    {CMD_quit, SCRIPT_COMMAND_ORDINARY, "", scriptQuit},
    {CMD_restart, SCRIPT_COMMAND_ORDINARY, "c", scriptRestart},
    {CMD_survey, SCRIPT_COMMAND_ORDINARY, "", scriptSurvey},
    {CMD_open_link, SCRIPT_COMMAND_ORDINARY, "x", scriptOpenLink},
    {CMD_change_content, SCRIPT_COMMAND_ORDINARY, "x", scriptChangeContent},
    {CMD_generate_content, SCRIPT_COMMAND_ORDINARY, "xxv", scriptGenerateContent},
    {CMD_push_content, SCRIPT_COMMAND_ORDINARY, "x", scriptPushContent},
    {CMD_pop_content, SCRIPT_COMMAND_ORDINARY, "", scriptPopContent},
    {CMD_save_wallpapers, SCRIPT_COMMAND_ORDINARY, "***", scriptSaveWallpapers},
    {CMD_save_soundtrack, SCRIPT_COMMAND_ORDINARY, "", scriptSaveSoundtrack},
    {CMD_screenshoot, SCRIPT_COMMAND_ORDINARY, "*", scriptScreenshot},
    {CMD_qvd_rate, SCRIPT_COMMAND_ORDINARY, "*", scriptRate},
    {CMD_qvd_tell_friend, SCRIPT_COMMAND_ORDINARY, "", scriptTellFriend},
    {CMD_ios_network_state, SCRIPT_COMMAND_ORDINARY, "*", scriptNetworkState},
};

}  // namespace

void registerApplicationCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(applicationRows);
}
