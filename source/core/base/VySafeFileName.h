// Player-typed names (profile names) as they enter file paths: a plain name stays as it is;
// '/', '\\', ':', control characters, '%' and leading dots become "%XX" (two upper-case hex
// digits of the byte), so no name can climb out of the state folder or name another file,
// and two different names never map to the same file name.
#pragma once

// The capacity of the engine's path buffers, the terminating zero included (the Windows limit).
constexpr int PATH_CAPACITY = 260;

#include <cstddef>
#include <string>

std::string safeFileName(const char* name);
