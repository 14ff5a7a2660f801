// The archive and file layer.
#pragma once

// Adds the archive that reads loose files of the file system, the last place every lookup
// searches.
void createFallbackArchive();
