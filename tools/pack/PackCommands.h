// The pack tool's list and extract, apart from its command line, so that the fuzz harness
// runs the same extraction. Messages go to `messages` (null: none); each returns the tool's
// exit status (0 done, 1 refused or failed).
#pragma once

#include <cstdio>
#include <string>

// Prints "SIZE NAME" for every entry from the pack's directory alone (no entry is read, so
// no password is needed).
int listPack(const std::string& pack, FILE* out, FILE* messages);

// Writes every entry of the pack under folder, each by its own position in the pack with
// its own bytes. Nothing is written when a name is unsafe (absolute, with a backslash or a
// ".." step) or the pack's directory is damaged; nothing is ever written through a symbolic
// link inside folder.
int extractPack(const std::string& pack, const std::string& folder, const std::string& password, FILE* messages);

// A name from a pack that stays below the folder it is extracted into.
bool safeRelativeName(const std::string& name);
