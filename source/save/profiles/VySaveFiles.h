// The files of a binary save and its companions, and the road every binary save takes so that
// a save exists at every moment: the body is written whole to ".temp" (synced), the previous
// ".sav" gets the second name ".bak" (a hard link renamed over it), ".temp" is renamed over
// ".sav" and the folder is synced. A failed step leaves ".sav" and ".bak" as they were. A file
// that fails to read is never removed: it is renamed aside (".bad") and its backup, else a
// ".temp" left by an interrupted save, takes its place.
#pragma once

#include <atomic>
#include <memory>
#include <string>

class VySaveStream;

struct VySaveFileSet {
    // The save (".sav"), its backup (".bak") and the body being written (".temp").
    std::string save;
    std::string backup;
    std::string temporary;

    // The set of a base path (the path without its ending).
    static VySaveFileSet ofBase(const std::string& base);
};

namespace VySaveFiles {

bool exists(const std::string& path);
// Finishes a binary save whose body the stream holds (built with beginWrite and the body;
// bodyWritten: the body's records all succeeded). A failed body writes nothing; a write, sync
// or rename that fails leaves ".sav" and ".bak" as they were. Every failure is logged (with
// what) and answers false. The body's data is synced once and the folder once, after the last
// rename; without syncFolder the caller syncs the folder (syncFolder) once for several saves.
bool commitBinary(VySaveStream* stream, bool bodyWritten, const VySaveFileSet& files, const char* what,
                  bool syncFolder = true);
// Hands a body the stream holds to the process's save writer, whose thread commits it as
// commitBinary does (the folder synced), in the order saves are queued; a save of the same files
// queued and not yet taken is replaced by the newer one. The queuing content waits for its
// saves (queuedBy) before it goes, and a reader of the files waits for the writer first. A body
// that failed queues nothing and answers false at once; a commit that fails on the writer's
// thread is logged there and counted in failures, which must outlive the write.
bool queueBinary(std::unique_ptr<VySaveStream> stream, bool bodyWritten, const VySaveFileSet& files, const char* what,
                 const void* queuedBy, std::atomic<int>* failures);
// Syncs the folder of a save whose commit left its folder to the caller; a failure is logged
// (with what) and answers false: the new files are in place, not yet certain to survive a
// power cut.
bool syncFolder(const VySaveFileSet& files, const char* what);
// Removes the save with its backup and an interrupted save's body, so that no later load can
// take any of them in its place: the body and the backup first, the save last, so that a
// process stopped at any step leaves the save whole or nothing a load can take. A file put
// aside (".bad") stays. False when any of the three is still there.
bool removeAll(const VySaveFileSet& files);
// Renames a file that failed to read aside: "<path>.bad", or "<path>.bad<N>" when that is
// taken. False when it could not be renamed (the file stays where it is).
bool putAside(const std::string& path);
// Puts the backup ("bak"), else an interrupted save's body (".temp"), in the place of the save,
// by rename; the caller reads it next and puts it aside in turn when it fails too. False when
// neither exists (or the rename failed).
bool restoreBackup(const VySaveFileSet& files);

}  // namespace VySaveFiles
