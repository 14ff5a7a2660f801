// The files of one XML save folder form a generation: a save never changes the folder in place.
// Its files are written into "<folder>.temp" beside it, with every file of the folder it does not
// replace carried over by hard link (or a copy); the whole is synced and renamed "<folder>.new",
// which therefore always names a complete generation. The folder then becomes "<folder>.bak" and
// "<folder>.new" takes its name. A crash at any moment leaves the folder whole (old or new), or
// no folder beside a complete "<folder>.new" or, failing that, the backup: recoverGeneration
// gives the folder its name back from one of them before a read.
//
// Paths here are whole (makeDataPathString already applied). The exchange of the folders and
// the recovery hold one lock, so that a reader in this process never finds the folder missing
// while the writer is between its two renames.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vysave {

// One file of a generation: its name inside the folder and its bytes (the zip as written).
struct GenerationFile {
    std::string name;
    std::string bytes;
};

// Writes the files as the folder's next generation and exchanges it with the current one, the
// previous generation kept as the backup. False, logged, with the folder and its backup as they
// were, when any step fails.
bool writeGeneration(const std::string& folder, const std::vector<GenerationFile>& files);

// Gives a missing folder its name back from its complete new generation, else from its backup.
// True when the folder exists afterwards.
bool recoverGeneration(const std::string& folder);

// Removes the folder and every generation beside it (new, backup and an unfinished one): the
// generations first, the folder last (renamed "<folder>.gone" in one step, then removed), so
// that a process stopped at any step leaves the folder whole or nothing a load can take. False
// when the folder or a generation a load could take is still there.
bool removeGenerations(const std::string& folder);

}  // namespace vysave
