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

// The families' registration functions.
// Declarations: "include", "init", "fun", "task" and "action".
void registerDeclarationCommands(VyScriptCommandAssembly& assembly);
// Control flow and values: conditionals, loops, "call", assignment, arithmetic, groups and links.
void registerFlowCommands(VyScriptCommandAssembly& assembly);
// Messages, events and signals: delayed blocks and the signal commands.
void registerMessageCommands(VyScriptCommandAssembly& assembly);
// Scenes, inventory and tasks: "on" and the task state commands.
void registerSceneCommands(VyScriptCommandAssembly& assembly);
// Input handlers: "on_click" and the other pointer handlers, and "execute_immediately".
void registerInputCommands(VyScriptCommandAssembly& assembly);
// Application and content: "quit" and "restart".
void registerApplicationCommands(VyScriptCommandAssembly& assembly);
// Elements: visibility, placement, colour, picture, texts, font, tooltip and parent.
void registerElementCommands(VyScriptCommandAssembly& assembly);
// Animations and fades: frame animations, curve paths and show/hide fades.
void registerAnimationCommands(VyScriptCommandAssembly& assembly);
// Effects: the timed element effects and the commands that finish or remove them.
void registerEffectCommands(VyScriptCommandAssembly& assembly);
// Queries and tests: texts, geometry, the scene's named things, type tests, arrays and time.
void registerQueryCommands(VyScriptCommandAssembly& assembly);
// Commands with no effect: the shared empty handler.
void registerEmptyCommands(VyScriptCommandAssembly& assembly);
void registerRemainingCommands(VyScriptCommandAssembly& assembly);
