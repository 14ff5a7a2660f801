// The command families of the script language and the base table they make together. Each
// family keeps its rows and handlers in a file of its own in this folder and adds its table
// through its registration function; the list in VyScriptCommandFamilies.cpp names them all.
#pragma once

#include <span>

#include "source/script/commands/VyScriptCommandFamily.h"

using VyScriptCommandRegistration = void (*)(VyScriptCommandAssembly& assembly);

// The registration functions, in the order they register.
std::span<const VyScriptCommandRegistration> scriptCommandFamilies();

// The engine's base table: one row for each command id, in id order, then the end row. Filled
// by registerScriptCommands.
VyScriptCommandDescription* baseScriptCommandTable();
// Assembles the base table from every family, puts it first in the registry and counts each
// row's type letters; once. A family list that leaves an id empty or fills one twice is logged
// and stops the program: no script could run right on that table.
void registerScriptCommands();

// The families' registration functions, each in its family's file:
// declarations ("include", "init", "fun", "task", "action"; VyScriptDeclarationCommands.cpp),
void registerDeclarationCommands(VyScriptCommandAssembly& assembly);
// scenes and tasks ("on", "goto", mini-scenes, the task states; VyScriptSceneCommands.cpp),
void registerSceneCommands(VyScriptCommandAssembly& assembly);
// inventory and the action handlers ("pick", "use", "on_look", "on_use", "on_goto", the drag
// handlers; VyScriptInventoryCommands.cpp),
void registerInventoryCommands(VyScriptCommandAssembly& assembly);
// input handlers ("on_click" and the other pointer handlers, "execute_immediately";
// VyScriptInputCommands.cpp),
void registerInputCommands(VyScriptCommandAssembly& assembly);
// control flow and values (conditionals, loops, "call", assignment, arithmetic, groups and
// links; VyScriptFlowCommands.cpp),
void registerFlowCommands(VyScriptCommandAssembly& assembly);
// messages, events and signals (delayed blocks, signals; VyScriptMessageCommands.cpp),
void registerMessageCommands(VyScriptCommandAssembly& assembly);
// application and content ("quit", "restart"; VyScriptApplicationCommands.cpp),
void registerApplicationCommands(VyScriptCommandAssembly& assembly);
// elements (visibility, placement, colour, picture, texts, font, tooltip, parent;
// VyScriptElementCommands.cpp),
void registerElementCommands(VyScriptCommandAssembly& assembly);
// particle emitters ("particles", "emit", "pre_emit", "emit_stop", "if_particle";
// VyScriptParticleCommands.cpp),
void registerParticleCommands(VyScriptCommandAssembly& assembly);
// animations and fades (VyScriptAnimationCommands.cpp),
void registerAnimationCommands(VyScriptCommandAssembly& assembly);
// effects (VyScriptEffectCommands.cpp),
void registerEffectCommands(VyScriptCommandAssembly& assembly);
// sounds, music and videos (VyScriptSoundCommands.cpp),
void registerSoundCommands(VyScriptCommandAssembly& assembly);
// drawing and render commands (paintable pictures, canvases; VyScriptDrawingCommands.cpp),
void registerDrawingCommands(VyScriptCommandAssembly& assembly);
// the effects that draw pictures themselves (page turn, rope, brush;
// VyScriptPictureEffectCommands.cpp),
void registerPictureEffectCommands(VyScriptCommandAssembly& assembly);
// queries and tests (texts, geometry, the scene's named things, type tests, arrays, time;
// VyScriptQueryCommands.cpp),
void registerQueryCommands(VyScriptCommandAssembly& assembly);
// script objects ("new_object", "reset_obj", "obj_to_store", "store_to_obj", "dump";
// VyScriptObjectCommands.cpp),
void registerObjectCommands(VyScriptCommandAssembly& assembly);
// skeletal animations ("sp_load", "sp_animate", ...; VyScriptSpineCommands.cpp),
void registerSpineCommands(VyScriptCommandAssembly& assembly);
// the commands with no effect (the shared empty handler; VyScriptEmptyCommands.cpp),
void registerEmptyCommands(VyScriptCommandAssembly& assembly);
// and the rows not built yet (the shared fallback handler; VyScriptPlaceholderCommands.cpp).
void registerPlaceholderCommands(VyScriptCommandAssembly& assembly);
