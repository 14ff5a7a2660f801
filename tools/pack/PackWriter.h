// Writers of the two pack kinds the engine reads: zip (deflated, optionally with the
// traditional password encryption) and tar (ustar headers, GNU long names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackItem {
    std::string name;      // '/' separators; folders end with '/'
    std::string source;    // the file on disk (empty for folders)
    std::int64_t modificationTime = 0;
    bool isFolder = false;
};

// The items of a folder, sorted by name, folders before what they hold.
bool collectPackItems(const std::string& folder, std::vector<PackItem>& items, std::string& error);

// Both write to a temporary file beside the pack, synced and renamed over it at the end.
bool writeZipPack(const std::string& pack, const std::vector<PackItem>& items, const std::string& password,
                  std::string& error);
bool writeTarPack(const std::string& pack, const std::vector<PackItem>& items, std::string& error);
