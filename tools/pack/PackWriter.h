// Writers of the two pack kinds the engine reads: zip (deflated, optionally with the
// traditional password encryption) and tar (ustar headers, GNU long names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PackItem {
    std::string name;    // '/' separators; folders end with '/'
    std::string source;  // the file on disk (empty for folders)
    std::int64_t modificationTime = 0;
    bool isFolder = false;
};

// The longest names the game reads from each kind of pack.
constexpr std::size_t MAX_ZIP_NAME = 259;
constexpr std::size_t MAX_TAR_NAME = 255;

// The items of a folder, sorted by name, folders before what they hold. Names are the path
// walked inside the folder. A symbolic link stands for what it leads to, under its own name,
// when that lies inside the folder; a link leading outside the folder, to nothing, or back to
// a folder that holds it is an error. Other special files are skipped with a warning.
bool collectPackItems(const std::string& folder, std::vector<PackItem>& items, std::vector<std::string>& warnings,
                      std::string& error);

// Both write through the safe writer: a temporary beside the pack, renamed over it at the end.
bool writeZipPack(const std::string& pack, const std::vector<PackItem>& items, const std::string& password,
                  std::string& error);
bool writeTarPack(const std::string& pack, const std::vector<PackItem>& items, std::string& error);
