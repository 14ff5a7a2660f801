#include "platform/resources/KResource.h"

// Placeholder until the archive layer lands: it replaces this file with the real
// file-system fallback archive. Until then loose files are opened directly.
void createFallbackArchive() {}
