// The script globals of the running content and the elements of the system scenes the game
// flow keeps.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "compat/win32/Win32Cursor.h"
#include "platform/game/KGame.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindow.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyGameServices.h"
#include "source/core/base/VyStringTable.h"
#include "source/game/VyContent.h"
#include "source/game/VyContentHost.h"
#include "source/game/hud/VyInventoryBar.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/SceneObjects/elements/VyElementValues.h"

namespace {

// A root variable found or created (the writers below clear its saved-with-scene flag).
VyScriptVariable* rootVariable(VyScriptContext* root, const char* name) {
    return root ? root->findOrCreateVariable(name) : nullptr;
}

// Hands out the value object itself, for fields that read and write a global without looking it up
// again. It is null without a root, so users of such a field must test it. The saved flag stays as
// it was, unlike in the writers below.
EValue* keptValue(VyScriptContext* root, const char* name) {
    VyScriptVariable* variable = rootVariable(root, name);
    return variable ? variable->value : nullptr;
}

// Does nothing when the variable or its value is missing. Clearing the saved flag keeps a global
// that is written afresh at binding out of the scene's saved state.
void writeNumber(VyScriptContext* root, const char* name, float number) {
    VyScriptVariable* variable = rootVariable(root, name);
    if (!variable || !variable->value)
        return;
    variable->value->setNumber(number);
    variable->saved = 0;
}

// A null text is stored as the empty string. The text is interned first, so the value does not
// point into a buffer of the caller.
void writeText(VyScriptContext* root, const char* name, const char* text) {
    VyScriptVariable* variable = rootVariable(root, name);
    if (!variable || !variable->value)
        return;
    variable->value->setText(internString(text ? text : ""));
    variable->saved = 0;
}

// Creates the function record when the context has none, so that the caller can keep it; a missing
// context gives null.
VyScriptFunction* findFunction(VyScriptContext* context, const char* name) {
    return context ? context->findOrCreateFunction(internString(name)) : nullptr;
}

// Binds a native callback to the name. With no context there is nothing to bind to and the call is
// dropped.
void installBuiltIn(VyScriptContext* context, const char* name, VyScriptNativeCallback callback) {
    if (VyScriptFunction* function = findFunction(context, name))
        function->nativeCallback = callback;
}

// Walks from content to engine to services and stops at the first null, so the built-ins below
// need a single test.
VyGameServices* gameOf(VyContent* content) {
    return content && content->engine ? content->engine->gameServices : nullptr;
}

// The engine's own window wins; the game base's window is the fallback, and the result is null
// when neither exists.
KWindow* windowOf(VyContentHost* engine) {
    if (engine && engine->window)
        return engine->window;
    KGame* game = KGame::getGameBase();
    return game ? game->getWindow() : nullptr;
}

// Built-ins whose services exist: the settings functions and the no-op tooltip reset.
// The game forces full screen and tells "on_forced_fullscreen_mode" itself (once).
void checkFullScreenMode(VyScriptContext* context, void*) {
    if (VyGameServices* game = gameOf(context ? context->content : nullptr))
        game->forceFullScreenIfNeeded();
}
void updateHardwareCursor(VyScriptContext* context, void*) {
    if (VyGameServices* game = gameOf(context ? context->content : nullptr))
        game->applyHardwareCursorOption();
}
void updateHdGraphics(VyScriptContext* context, void*) {
    // Applies the option as it stands now, so a script has to change the option before it calls
    // this built-in.
    if (VyGameServices* game = gameOf(context ? context->content : nullptr))
        game->setHdMode(game->isHdOptionOn());
}
void updateAspectRatio(VyScriptContext* context, void*) {
    VyContent* content = context ? context->content : nullptr;
    VyGameServices* game = gameOf(content);
    KWindow* window = windowOf(content ? content->engine : nullptr);
    if (!game || !window)
        return;
    window->setAspectCorrection(game->getOptionInt(OPTION_FIXED_ASPECT_RATIO) != 0);
    // In full screen the window leaves the mode and enters it again, with the correction set
    // beforehand so that the re-entry happens under the new setting. In a window nothing is
    // toggled.
    if (game->getOptionInt(OPTION_FULLSCREEN) != 0) {
        window->toggleFullScreen(false);
        window->toggleFullScreen(true);
    }
}
void saveSettings(VyScriptContext* context, void*) {
    if (VyGameServices* game = gameOf(context ? context->content : nullptr))
        game->saveOptions();
}
void doNothing(VyScriptContext*, void*) {}

// The hint built-ins of the HUD's script and the location check of the journal's.
void builtInRequestHint(VyScriptContext* context, void*) {
    if (VyContent* content = context ? context->content : nullptr)
        content->requestHint();
}
void builtInRequestGlitterHint(VyScriptContext* context, void*) {
    if (VyContent* content = context ? context->content : nullptr)
        content->requestGlitterHint();
}
void builtInCheckLocationTasks(VyScriptContext* context, void*) {
    // With both arguments null the check takes its location from "##check_location_name" and
    // writes its answer to "##location_tasks_state".
    if (VyContent* content = context ? context->content : nullptr)
        content->checkLocationTasks(nullptr, nullptr);
}

// "scroll_inventory" n: the bar's first visible slot becomes n (truncated), scrolled to at
// 0.025 slots per tick for each slot between.
void scrollInventory(VyScriptContext* context, void* argument) {
    VyContent* content = context ? context->content : nullptr;
    auto* command = static_cast<VyScriptCommand*>(argument);
    // The slot number is read from parameters[1], so at least two parameters must be there.
    if (!content || !content->inventoryBar || !command || command->parameterCount() < 2)
        return;
    const EValue* value = context->evaluate(&command->parameters[1], false);
    if (!value || value->type != vtNumber)
        return;
    VyInventoryBar* bar = content->inventoryBar;
    // A slot far beyond any bar is held a million slots out, so that sums of slots stay in range.
    const int first = truncateToInt(value->payload.number, -1000000, 1000000);
    // Computed before the slot is overwritten, or the distance would be 0. From slot 2 to slot 6
    // the step is 4 x 0.025 = 0.1; going to the slot already shown gives 0.
    bar->scrollStep = float(std::abs(first - bar->firstVisibleSlot)) * 0.025f;
    bar->firstVisibleSlot = first;
}

// A scene whose elements the content keeps for the whole run: a lazy one is loaded now and is
// no longer lazy, so that no scene change unloads it under the kept elements.
void keepLoaded(VyScene* scene) {
    if (!scene || !scene->lazy)
        return;
    if (!scene->loaded)
        scene->loadTree();
    scene->lazy = false;
}

}  // namespace

// Looks names up once and keeps the results in the content's fields. The root scene, the engine
// and the system scenes have to be set before the call: the fields that depend on a missing one
// stay as they were or become null, and its built-ins are not installed.
void VyContent::bindScriptGlobals() {
    VyScriptContext* root = rootScene ? rootScene->scriptContext : nullptr;
    VyGameServices* game = engine ? engine->gameServices : nullptr;
    VyConfiguration* configuration = gameConfiguration();

    rootFunctions[ON_INVALID_USE] = findFunction(root, "on_invalid_use");
    rootFunctions[ON_GENERIC_DUMMY_USE] = findFunction(root, "on_generic_dummy_use");
    rootFunctions[ON_GENERIC_RIGHT_CLICK] = findFunction(root, "on_generic_right_click");

    // Platform texts and the globals written once.
    writeText(root, "##content_name", contentName);
    writeText(root, "##platform", "WIN");
    writeText(root, "##GAME_TYPE", "DESKTOP");
    writeText(root, "##UDID", "BZ_CAP_HKSS");
    writeText(root, "##version", game ? game->getVersionText() : "");
    writeText(root, "##sessionId", "WK_pnuwnsp_mm");
    // The game keeps no streaming flag: this build never streams.
    writeNumber(root, "##streaming", 0.0f);
    int maxWidth = 0;
    int maxHeight = 0;
    KWindow* window = windowOf(engine);
    // Both sides must be at least 4096: a limit of 4096 x 2048 gives 0, and so does having no
    // window.
    const bool hd = window && window->getMaxTextureSize(&maxWidth, &maxHeight) && maxWidth > 4095 && maxHeight > 4095;
    writeNumber(root, "##hd_support", hd ? 1.0f : 0.0f);
    writeNumber(root, "##widescreen", game && game->isWide() ? 1.0f : 0.0f);
    writeNumber(root, "##m3_is_low_end", engine && engine->lowEnd ? 1.0f : 0.0f);
    writeNumber(root, "##e_is_ce", game && game->isCollectorsEdition() ? 1.0f : 0.0f);
    // A missing configuration or entry counts as no survey.
    VyConfigurationValue* survey = configuration ? configuration->findValue("game.is_survey") : nullptr;
    writeNumber(root, "##e_is_survey", survey && survey->intValue != 0 ? 1.0f : 0.0f);

    // The option globals share the game's option records.
    if (game) {
        struct OptionGlobal {
            const char* name;
            VyGameOption option;
        };
        const OptionGlobal options[] = {
            {"##fullscreen_mode", OPTION_FULLSCREEN},
            {"##hardware_cursor", OPTION_HARDWARE_CURSOR},
            {"##music_volume", OPTION_MUSIC},
            {"##cutscene_music_volume", OPTION_CUTSCENE_MUSIC},
            {"##sound_volume", OPTION_SFX},
            {"##voice_volume", OPTION_VOICE},
            {"##fixed_aspect_ratio", OPTION_FIXED_ASPECT_RATIO},
            {"##hd_graphic", OPTION_HD_GRAPHICS},
            {"##music_fade_off", OPTION_MUSIC_FADE_OFF},
        };
        for (const OptionGlobal& option : options) {
            VyScriptVariable* variable = rootVariable(root, option.name);
            if (!variable)
                continue;
            // The variable is pointed at the option's value object instead of getting a copy, so a
            // script that writes "##music_volume" changes the option itself. Clearing the flag
            // keeps the options out of the scene's saved state.
            variable->value = game->getOption(option.option);
            variable->saved = 0;
        }
    }

    rootFunctions[ON_FORCED_FULLSCREEN_MODE] = findFunction(root, "on_forced_fullscreen_mode");
    installBuiltIn(root, "check_fullscreen_mode", checkFullScreenMode);
    installBuiltIn(root, "update_hardware_cursor", updateHardwareCursor);
    installBuiltIn(root, "update_aspect_ratio", updateAspectRatio);
    installBuiltIn(root, "update_hd_graphics", updateHdGraphics);

    const char* const inventoryFunctions[] = {
        "on_untake_element",      "on_take_inventory_item",    "on_pick_inventory_item",  "on_picked_inventory_item",
        "on_inventory_scrolling", "on_use_inventory",          "on_diary_picked",         "on_hover_inventory_item",
        "on_scroll_inventory",    "on_scroll_inventory_begin", "on_scroll_inventory_end", "on_inventory_slidein",
        "on_inventory_slideout",
    };
    // Relies on the enum: the constants from ON_UNTAKE_ELEMENT on must stand in the order of the
    // names above. "on_diary_picked", at index 6, goes to ON_UNTAKE_ELEMENT + 6, so a name
    // inserted in the list alone shifts those after it.
    for (int i = 0; i < int(std::size(inventoryFunctions)); i++)
        rootFunctions[ON_UNTAKE_ELEMENT + i] = findFunction(root, inventoryFunctions[i]);
    installBuiltIn(root, "scroll_inventory", scrollInventory);

    pointerXValue = keptValue(root, "##pointer_x");
    pointerYValue = keptValue(root, "##pointer_y");
    transitionSceneValue = keptValue(root, "##transition_scene");
    inventoryIndexValue = keptValue(root, "##inventory_index");
    showHintValue = keptValue(root, "##show_hint");
    // Despite its name, this field holds the variable's value, not the variable.
    activeSceneVariable = keptValue(root, "##active_scene");
    mainSceneValue = keptValue(root, "##main_scene");
    rootSceneValue = keptValue(root, "##root_scene");
    inventorySceneValue = keptValue(root, "##inventory_scene");
    pausedValue = keptValue(root, "##paused");
    overrideInventoryAnimValue = keptValue(root, "#e_override_inventory_anim");
    forceInventoryValue = keptValue(root, "#force_inventory");
    instantHintsCountValue = keptValue(root, "#instant_hints_count");
    currentTaskValue = keptValue(root, "#@");
    currentTaskElementValue = keptValue(root, "#$");
    installBuiltIn(root, "save_settings", saveSettings);
    profileIndexValue = keptValue(root, "##profile_index");
    installProfileBuiltIns();
    saveDisabledValue = keptValue(root, "##save_disabled");

    // The scene has to be loaded before the lookups below, since they search its elements.
    keepLoaded(imagesScene);
    if (imagesScene) {
        ESceneElement* white = imagesScene->findElementByText("white");
        // If the "white" element is missing, both pictures become null and draw() leaves its
        // backdrops out.
        whitePicture = white ? white->picture : nullptr;
        caretPicture = whitePicture;
        const char* const plates[3] = {"tooltip_back", "tooltip_left", "tooltip_right"};
        for (int copy = 0; copy < 2; copy++) {
            for (int i = 0; i < 3; i++)
                tooltipPlates[copy][i] = imagesScene->findElementByText(plates[i]);
        }
    }

    keepLoaded(pointersScene);
    if (pointersScene) {
        ESceneElement* pointers = pointersScene->findElementByText("pointers");
        pointersPicture = pointers ? pointers->picture : nullptr;
        for (int i = 0; i < POINTER_COUNT; i++) {
            char name[32];
            // The precision pads the number to two digits: index 3 looks for "pointer_03" and,
            // below, "pointer_light_03".
            std::snprintf(name, sizeof(name), "pointer_%.2d", i);
            pointerElements[i] = pointersScene->findElementByText(name);
            std::snprintf(name, sizeof(name), "pointer_light_%.2d", i);
            pointerLightElements[i] = pointersScene->findElementByText(name);
        }
    }
    // Frees the handles of an earlier binding before the loop overwrites them; otherwise they
    // could no longer be destroyed.
    destroySystemCursors();
    for (int i = 0; i < POINTER_COUNT; i++) {
        char name[32];
        std::snprintf(name, sizeof(name), "cursors\\pointer_%.2d.cur", i);
        char path[260];
        // A file that cannot be loaded gives a null handle, which destroySystemCursors() skips.
        systemCursors[i] = LoadCursorFromFileA(makeDataPath(name, path));
    }

    keepLoaded(hudScene);
    if (hudScene) {
        pickupBack = hudScene->findElementByText("pickup_back");
        pickupFront = hudScene->findElementByText("pickup_front");
        inventoryBackground = hudScene->findElementByText("inventory_background");
        hudInventoryBackground = hudScene->findElementByText("_hud_inventory_background");
        hudInventoryLeft = hudScene->findElementByText("_hud_inventory_left");
        hudInventoryRight = hudScene->findElementByText("_hud_inventory_right");
        if (inventoryBackground) {
            // The element's position is its centre, so half the size is taken off: an "abs_x" of
            // 512 with a "w" of 800 puts the left edge at 112.
            inventoryBarLeft =
                elementNumber(inventoryBackground, "abs_x") - elementNumber(inventoryBackground, "w") / 2.0f;
            inventoryBarTop =
                elementNumber(inventoryBackground, "abs_y") - elementNumber(inventoryBackground, "h") / 2.0f;
        }
        VyScriptContext* hud = hudScene->scriptContext;
        // The same lookup as keptValue(), but in the HUD scene's own context, where the hint
        // variables live.
        auto hudValue = [hud](const char* name) {
            VyScriptVariable* variable = hud ? hud->findOrCreateVariable(name) : nullptr;
            return variable ? variable->value : nullptr;
        };
        hintShownValue = hudValue("#hint_shown");
        hintForGlitterValue = hudValue("#hint_for_glitter");
        hintElementValue = hudValue("#hint_element");
        hintElementItemValue = hudValue("#hint_element_item");
        hintGlitterElementValue = hudValue("#hint_glitter_element");
        installBuiltIn(hud, "engine_request_hint", builtInRequestHint);
        installBuiltIn(hud, "engine_request_glitter_hint", builtInRequestGlitterHint);
        installBuiltIn(hud, "e_reset_custom_tooltip", doNothing);
        VyConfigurationValue* minAlpha = configuration ? configuration->findValue("hud.msg.min_alpha") : nullptr;
        // Falls back to 0 when the configuration or the entry is missing.
        messageMinAlpha = minAlpha ? minAlpha->floatValue : 0.0f;
        messageBack = hudScene->findElementByText("msg_back");
        messageText = hudScene->findElementByText("msg_text");
        faceIcon = hudScene->findElementByText("face_icon");
    }

    keepLoaded(journalScene);
    if (journalScene) {
        installBuiltIn(journalScene->scriptContext, "check_location_tasks", builtInCheckLocationTasks);
        for (int i = 0; i < JOURNAL_LINES; i++) {
            char name[32];
            // Line numbers start at 0, so the first names are "objective_title_00",
            // "objective_text_00" and "completed_title_00". Completed lines have a title but no
            // text element.
            std::snprintf(name, sizeof(name), "objective_title_%.2d", i);
            objectiveTitles[i] = journalScene->findElementByText(name);
            std::snprintf(name, sizeof(name), "objective_text_%.2d", i);
            objectiveTexts[i] = journalScene->findElementByText(name);
            std::snprintf(name, sizeof(name), "completed_title_%.2d", i);
            completedTitles[i] = journalScene->findElementByText(name);
        }
    }

    // Has to follow the lookup of "##inventory_scene" above, which supplies the value that
    // receives the scene.
    if (inventoryScene && inventorySceneValue)
        inventorySceneValue->setPointer(vtScene, inventoryScene);
}

// Turns the localization entries into root variables, two for an entry: one holding its key and
// one holding its text. It needs the root scene and the engine; an entry without a key is skipped.
void VyContent::defineTextVariables() {
    VyScriptContext* root = rootScene ? rootScene->scriptContext : nullptr;
    if (!root || !engine)
        return;
    for (const VyLocalizationEntry* entry : engine->localization.entries()) {
        if (!entry || !entry->key)
            continue;
        const std::string key = entry->key;
        // For the key "ok" with the text "Fine", "##txt_ok" becomes "ok" and "##ok" becomes
        // "Fine". Keys share their names with the other root globals, so a key "version" would
        // write "##version".
        writeText(root, ("##txt_" + key).c_str(), entry->key);
        writeText(root, ("##" + key).c_str(), entry->value ? entry->value : "");
    }
}

void VyContent::destroySystemCursors() {
    for (HCURSOR& cursor : systemCursors) {
        if (cursor)
            DestroyCursor(cursor);
        // Nulled so that a second call does not destroy the same handle again.
        cursor = nullptr;
    }
}
