// The saved state of scenes and elements as plain text, field by field, so that the state of
// two contents (each with its own string table) compares: what save round trips check.
#pragma once

#include <string>
#include <vector>

#include "source/core/base/EValue.h"

class ESceneElement;
class VySaveStream;
class VyScene;

// A value as text: numbers, texts (null texts apart), element names, other kinds by number.
std::string savedValueText(const EValue& value);
// An element's name, or "(none)".
std::string savedElementName(const ESceneElement* element);
// Every field a save holds of the element, with its custom properties.
std::vector<std::string> savedElementFields(const ESceneElement* element);
// Every field a save holds of the scene: each saved element's fields (elements that no save
// holds are left out), the saved variables, the tasks with their properties, the pending
// signals and the changed groups.
std::vector<std::string> savedSceneFields(VyScene* scene);
// Reads the scene part of a binary save: "S", the scene's name, then the scene's records; false
// where the part is not the scene's.
bool readScenePart(VySaveStream& stream, VyScene* scene);
