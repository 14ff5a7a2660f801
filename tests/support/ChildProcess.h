// Children of a test program started afresh by exec, never by a bare fork: a fork copies only the
// forking thread, so a child of a process whose earlier tests started threads (the save writer's)
// lacks them, and waits forever for their work or for a lock one of them held.
//
// A child role is a routine registered by name; the test program started as that role runs it
// before any test and ends with its result. The parent starts it with spawnChildRole.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

using ChildRole = std::function<int(const std::vector<std::string>& args)>;

// Registers a role (at namespace scope: `const bool registered = registerChildRole(...)`).
bool registerChildRole(const std::string& name, ChildRole role);

// Starts this test program as the named role with its arguments. The child keeps the parent's
// environment and open descriptors, except closeInChild (-1: none); tempFolder, when not empty,
// is its temporary folder, so that what it leaves there when killed goes with the parent's
// scratch folder. environment holds further "NAME=value" variables, each replacing the
// parent's variable of that name. Returns the child's pid, or -1.
pid_t spawnChildRole(const std::string& name, const std::vector<std::string>& args, const std::string& tempFolder,
                     int closeInChild = -1, const std::vector<std::string>& environment = {});
