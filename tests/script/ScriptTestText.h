// Readable forms of parsed command lists for the script tests.
#pragma once

#include <string>

#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptCommandDescription.h"

// "name(slot,slot,...)" for each command, separated by blanks. Slots: "-" none, the word for a
// word, 'text' for a text, "{...}" for a block with its commands inside.
inline std::string describeBlock(const VyScriptBlock* block);

inline std::string describeSlot(const EValue& slot) {
    switch (slot.type) {
    case vtNone: return "-";
    case vtWord: return slot.payload.text;
    case vtText: return std::string("'") + slot.payload.text + "'";
    case vtBlock: return "{" + describeBlock(static_cast<const VyScriptBlock*>(slot.payload.pointer)) + "}";
    default: return "#" + std::to_string(slot.type);
    }
}

inline std::string describeCommand(const VyScriptCommand* command) {
    std::string out = command->description->name;
    out += "(";
    for (int i = 0; i < command->parameterCount(); i++) {
        if (i)
            out += ",";
        out += describeSlot(command->parameters[i]);
    }
    return out + ")";
}

inline std::string describeBlock(const VyScriptBlock* block) {
    std::string out;
    for (const VyScriptCommand* command : block->commands) {
        if (!out.empty())
            out += " ";
        out += describeCommand(command);
    }
    return out;
}

// The first slot of every "print" command of the block, in order, separated by blanks.
inline std::string printedWords(const VyScriptBlock* block) {
    std::string out;
    for (const VyScriptCommand* command : block->commands) {
        if (std::string(command->description->name) != "print")
            continue;
        if (!out.empty())
            out += " ";
        out += describeSlot(command->parameters[0]);
    }
    return out;
}
