// The built-in functions of profiles and saves: native bodies of root script functions that the
// menus call by name.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/system/KSystem.h"
#include "source/core/base/VySafeFileName.h"
#include "source/core/base/VyStringTable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/save/profiles/VyProfileList.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"

namespace {

// Each body below starts here: a null context, or one without a content, gives null, and the call
// then ends without doing anything.
VyContent* contentOf(VyScriptContext* context) {
    return context ? context->content : nullptr;
}

// The call's first value, or null.
const EValue* firstArgument(VyScriptContext* context, void* argument) {
    auto* command = static_cast<VyScriptCommand*>(argument);
    // The script's values start at parameter 1, so a call with one value has a parameter count of
    // 2 and anything less has no argument.
    if (!context || !command || command->parameterCount() < 2)
        return nullptr;
    return context->evaluate(&command->parameters[1], false);
}

// Halves round away from zero, so 2.5 gives 3. NaN, infinities and numbers beyond 1000 either way
// give 0, which keeps the conversion to int in range; 1000.4 is already beyond.
int roundedNumber(float number) {
    if (!std::isfinite(number) || std::fabs(number) > 1000.0f)
        return 0;
    return truncateToInt(std::round(number));
}

// The slot a profile function acts on: the call's number, else "##profile_index".
int slotArgument(VyScriptContext* context, void* argument) {
    const EValue* value = firstArgument(context, argument);
    // Only a missing or non-numeric value falls back to the current slot. A number that
    // roundedNumber turns down stays 0 and does not select the current slot.
    if (value && value->type == vtNumber)
        return roundedNumber(value->payload.number);
    VyContent* content = contentOf(context);
    return content ? content->profiles->currentSlot() : 0;
}

const char* textArgument(VyScriptContext* context, void* argument) {
    const EValue* value = firstArgument(context, argument);
    return value && value->type == vtText ? value->payload.text : nullptr;
}

void resetProfileBuiltIn(VyScriptContext* context, void* argument) {
    if (VyContent* content = contentOf(context))
        content->resetProfile(slotArgument(context, argument));
}

// Unlike a reset, which clears the slot in place, a delete moves the later profiles down by one:
// after deleting slot 2, the profile of slot 3 is in slot 2. The result is dropped, so the script
// is not told when the saves could not be removed and the profile stays.
void deleteProfileBuiltIn(VyScriptContext* context, void* argument) {
    if (VyContent* content = contentOf(context))
        content->deleteProfile(slotArgument(context, argument));
}

// Changes the current slot and rebinds the scenes' profile variables to it; no saved game is read
// here.
void selectProfileBuiltIn(VyScriptContext* context, void* argument) {
    if (VyContent* content = contentOf(context))
        content->selectProfile(slotArgument(context, argument));
}

void loadProfileBuiltIn(VyScriptContext* context, void*) {
    VyContent* content = contentOf(context);
    if (!content || !content->engine || !content->profiles->current())
        return;
    // The content loader is waited for first, so the profile load starts only once it is done.
    content->engine->waitForContentLoader();
    content->engine->loadProfile();
}

// Removes a save named from the slot's profile name and a script's text, in either form, with
// its backups and temporaries. The text must be a plain name: one holding a separator or ".."
// is refused.
void deleteSavegame(VyScriptContext* context, void* argument) {
    VyContent* content = contentOf(context);
    VyProfile* profile = content ? content->profiles->current() : nullptr;
    if (!profile || !profile->nameText())
        return;
    // A missing or non-text value gives null: the path then ends after the profile name, and
    // removeSavedGame leaves the profile's task data alone.
    const char* text = textArgument(context, argument);
    if (text && (std::strchr(text, '/') || std::strchr(text, '\\') || std::strstr(text, ".."))) {
        logMessage("Game: save name \"%s\" refused, WARNING", text);
        return;
    }
    // With an empty folder the path below would begin at the file system's root.
    const std::string folder = content->profileFolder();
    if (folder.empty())
        return;
    // Profile "A" and text "b" give "profile_A_b" in the folder, if safeFileName leaves both as
    // they are. The unchanged names are passed on as well, beside the finished path.
    std::string path = folder + "/profile_" + safeFileName(profile->nameText());
    if (text) {
        path += '_';
        path += safeFileName(text);
    }
    // The save goes in either form (the binary file, the XML folder), with its backups and the
    // body of an interrupted save: any of them would otherwise take its place at the next load.
    content->removeSavedGame(path, profile->nameText(), text);
}

void loadQuicksave(VyScriptContext* context, void*) {
    // The false marks a save that is not the profile's own: in the binary form, a file that cannot
    // be read is neither put aside nor replaced by its backup.
    if (VyContent* content = contentOf(context))
        content->loadGame(makeDataPathString("quicksave.sav").c_str(), false);
}

void saveProfile(VyScriptContext* context, void*) {
    VyContent* content = contentOf(context);
    // A forced save skips isSaveAllowed, so the running scene change has to be ruled out here;
    // saveGame would otherwise make the scene leave as part of saving.
    if (content && content->transitionState != SCENE_CHANGE_RUNNING)
        content->saveGame(true);
}

void saveProfiles(VyScriptContext* context, void*) {
    if (VyContent* content = contentOf(context))
        content->saveProfileList();
}

// Compares byte by byte and needs both texts to end together: "Ab" equals "aB", but "ab" differs
// from "abc". The casts keep negative char values out of tolower, where they are undefined.
bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

void checkProfileName(VyScriptContext* context, void* argument) {
    VyContent* content = contentOf(context);
    if (!content)
        return;
    const char* text = textArgument(context, argument);
    bool duplicated = false;
    // Slot 0 is not compared; it stands in elsewhere when there is no current profile. The current
    // profile's slot is, so its own name counts as a duplicate. Without a text the loop does not
    // run and the answer is 0.
    for (int slot = 1; text && slot <= VyProfileList::SLOT_COUNT && !duplicated; slot++) {
        const char* name = content->profiles->slot(slot)->nameText();
        duplicated = name && sameIgnoringCase(name, text);
    }
    // The answer goes back through a root variable, written on both outcomes so that an earlier 1
    // does not linger.
    VyScriptContext* root = context->rootContext();
    if (VyScriptVariable* variable = root ? root->findOrCreateVariable("##duplicated_profile") : nullptr)
        variable->value->setNumber(duplicated ? 1.0f : 0.0f);
}

}  // namespace

// Needs the root scene with its script context in place; called before that, it installs nothing.
void VyContent::installProfileBuiltIns() {
    VyScriptContext* root = rootScene ? rootScene->scriptContext : nullptr;
    if (!root)
        return;
    struct BuiltIn {
        const char* name;
        VyScriptNativeCallback callback;
    };
    const BuiltIn builtIns[] = {
        {"reset_profile", resetProfileBuiltIn},
        {"delete_profile", deleteProfileBuiltIn},
        {"load_profile", loadProfileBuiltIn},
        {"select_profile", selectProfileBuiltIn},
        {"delete_savegame", deleteSavegame},
        {"load_quicksave", loadQuicksave},
        {"save_profile", saveProfile},
        {"save_profiles", saveProfiles},
        {"check_profile_name", checkProfileName},
    };
    for (const BuiltIn& builtIn : builtIns) {
        // A function the root scripts lack is created, so the name can be called either way; on an
        // existing one only the native callback is set.
        if (VyScriptFunction* function = root->findOrCreateFunction(internString(builtIn.name)))
            function->nativeCallback = builtIn.callback;
    }
}
