// What the control-flow and value commands share with the other families.
#pragma once

// isSelfOrAncestor, which set_parent and the element commands use, lives with the element.
#include "source/SceneObjects/elements/ESceneElement.h"
