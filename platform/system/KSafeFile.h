// Whole-file writes that never leave a cut or empty file behind: the data goes to a temporary
// file in the same folder, which is flushed, synced and then renamed over the target.
#pragma once

#include <cstddef>

// True when the whole data reached the disk under the target's name. On failure the target
// keeps its previous contents and the temporary file is removed.
bool writeFileSafely(const char* path, const void* data, std::size_t size);
