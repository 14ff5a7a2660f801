/*
 * Expands the name list into texts, in the order of the EBuiltInName indices.
 */
#include "source/core/base/VyBuiltInNames.h"

const char* const builtInNames[BUILT_IN_NAME_COUNT] = {
#define VY_BUILT_IN_NAME(name) #name,
#include "source/core/base/VyBuiltInNames.def"
#undef VY_BUILT_IN_NAME
};
