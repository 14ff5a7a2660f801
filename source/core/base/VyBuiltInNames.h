// The fixed names the engine enters into the string table before any file, script or scene
// can intern an equal text. They are entered as these constant texts themselves, so code
// compares an interned name with builtInNames[BN_...] by address. The names themselves are
// listed once, in VyBuiltInNames.def.
#pragma once

// Index of each name in builtInNames.
enum EBuiltInName {
#define VY_BUILT_IN_NAME(name) BN_##name,
#include "source/core/base/VyBuiltInNames.def"
#undef VY_BUILT_IN_NAME
};

// The number of names: one for each line of the list.
constexpr int BUILT_IN_NAME_COUNT = 0
#define VY_BUILT_IN_NAME(name) +1
#include "source/core/base/VyBuiltInNames.def"
#undef VY_BUILT_IN_NAME
    ;

// The names in the order they are added.
extern const char* const builtInNames[BUILT_IN_NAME_COUNT];
