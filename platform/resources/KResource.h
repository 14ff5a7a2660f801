// The archive and file layer: mounted packs searched in mounting order, then the file
// system through the fallback archive.
#pragma once

#include <cstdint>

#include "platform/resources/KResourceArchive.h"
#include "platform/resources/KResourceFile.h"
#include "platform/resources/KResourceHandle.h"

// Mounts a zip (with the password, or none) or, failing that, a tar archive at the end of
// the search list. 0, or 1004 when the file is neither.
int addResourceArchive(const char* path, const char* password = nullptr);
// Unmounts and deletes every mounted archive; the fallback stays.
void removeResourceArchives();
// removeResourceArchives, then deletes the fallback archive.
void shutdownResources();
// Makes the file-system fallback archive (platform start-up).
void createFallbackArchive();

// The file a path names, opened for streaming (the caller deletes it), or null.
// KResourceHandle::open is the usual way in.
KResourceFile* openResourceFile(const char* path);

bool getResourceFileInfo(const char* path, KResourceFileInfo* info);
// A new buffer (new[]; free with delete[]) of size + 1 bytes, the last one zero.
bool loadResourceFile(const char* path, unsigned char** buffer, std::uint32_t* size);

// The mounted archives, first mounted first (for listings and tools).
int getResourceArchiveCount();
KResourceArchive* getResourceArchive(int index);

// The pack password: the environment's VY_PACK_PASSWORD when set, else the one the
// build was configured with (empty: none). Never logged.
const char* getPackPassword();

// When on, lookups log what they opened and what they failed to open. Off.
extern bool resourceVerbose;

// The one lock of the layer: lookups, mounts and unmounts, and every read of a tar
// archive's shared stream.
KSysLock* getResourceLock();
