/*
 * Replaces the held file with a newly opened one; a failed open leaves none held.
 */
#include "platform/resources/KResourceHandle.h"

#include "platform/resources/KResource.h"

int KResourceHandle::open(const char* path) {
    close();
    m_file = openResourceFile(path);
    return m_file ? K_RESOURCE_OK : K_RESOURCE_NOT_FOUND;
}

void KResourceHandle::close() {
    delete m_file;
    // Lets the destructor close again without a second delete.
    m_file = nullptr;
}
