// One queued write of an XML save file: the path, the XML text and the scene whose file it
// is (none for a file of the content as a whole). The content's save queue owns queued
// records; each becomes a zip file holding the single entry "data.xml".
#pragma once

#include <string>

class VyScene;

struct ZipData {
    // Copies the path (at most 259 characters; a longer one is cut) and the text.
    ZipData(const char* filePath, const char* xmlText, VyScene* ownerScene);

    // Writes the zip file: a temporary beside the path, with the entry "data.xml" deflated at
    // the default level and no date, password, extra field or comment, then renamed over the
    // path. False, with any previous file left as it was, when that fails (a missing folder
    // among them).
    bool writeFile() const;

    char path[260] = {};
    std::string text;
    VyScene* owner = nullptr;
};
