// What both save forms resolve when they read: the objects a saved name refers to, and fresh
// records for values read from a save.
#pragma once

#include "source/core/base/EArray.h"
#include "source/core/base/EInternedString.h"
#include "source/core/base/EValue.h"

class ESceneElement;
class ESceneGroup;
class VyContent;
class VyInventoryItemBase;
class VyScene;
class VySound;
class VyScriptFunction;
struct VyScriptSignal;
struct VyScriptTask;

// Each is null when a name is missing or names nothing that exists. Functions, tasks and
// signals of an existing scene are made when missing.
VyScene* findSavedScene(VyContent* content, EInternedString sceneName);
ESceneElement* findSavedElement(VyContent* content, EInternedString sceneName, EInternedString name);
ESceneGroup* findSavedGroup(VyContent* content, EInternedString sceneName, EInternedString name);
VyInventoryItemBase* findSavedInventoryItem(VyContent* content, EInternedString name);
// The sound of that resource name, made and retained when new.
VySound* findSavedSound(EInternedString name);
VyScriptFunction* findSavedFunction(VyContent* content, EInternedString sceneName, EInternedString name);
VyScriptTask* findSavedTask(VyContent* content, EInternedString sceneName, EInternedString name);
VyScriptSignal* findSavedSignal(VyContent* content, EInternedString sceneName, EInternedString name);

// The name a save writes for the scene of a script record (null without one).
EInternedString savedSceneName(const VyScene* scene);

// A value record for an entry read from a save (the engine's value pool, else the root
// scene's), and a fresh array for an array value (the engine's array pool, else the root
// scene's script's). Null when there is neither.
EValue* newSavedValue(VyContent* content);
EArray<EValue*>* newSavedArray(VyContent* content);

// True for the kinds a save stores (none, number, text, the references, arrays and times);
// the other kinds hold pointers that cannot travel in a save.
bool isSavedValueKind(std::int32_t kind);
