// What the control-flow and value commands share with the other families.
#pragma once

class ESceneElement;

// True when candidate is the element or one of its ancestors.
bool isSelfOrAncestor(const ESceneElement* candidate, const ESceneElement* element);
