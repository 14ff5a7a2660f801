// One queued write of an XML save file: the path, the XML text, the scene whose file it is
// (none for a file of the content as a whole) and the content that queued it. The process's
// save writer owns queued records; each becomes a zip file holding the single entry "data.xml".
#pragma once

#include <cstdint>
#include <string>

class VyScene;

struct ZipData {
    // Copies the path (any length) and the text.
    ZipData(const char* filePath, const char* xmlText, VyScene* ownerScene);

    // The zip file's bytes: the one entry "data.xml" deflated at the default level, with no
    // date, password, extra field or comment. False when the zip library refuses.
    static bool buildZip(const std::string& text, std::string* zip);
    // Writes the zip file safely: a temporary in the path's folder, synced, renamed over the
    // path, the folder synced (unless the caller syncs it, once for several files). False, with
    // any previous file left as it was, when that fails (a missing folder among them); the
    // failure is logged.
    bool writeFile(bool syncFolder = true) const;

    std::string path;
    std::string text;
    VyScene* owner = nullptr;
    // The content that queued it (compared only, never followed): destroying a content waits
    // until every file it queued is written.
    const void* queuedBy = nullptr;
    // The batch it was queued in: a save's files travel together and in order.
    std::uint64_t batch = 0;
    // The save folder whose generation it belongs to (the folder of path, as path names it),
    // or empty for a file written in place on its own. The files of one folder queued in one
    // batch are written as one generation of it.
    std::string generation;
};
