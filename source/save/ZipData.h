// One queued write of an XML save file: the path, the XML text (or the save tree it is printed
// from), the scene whose file it is (none for a file of the content as a whole) and the content
// that queued it. The process's save writer owns queued records; each becomes a zip file holding
// the single entry "data.xml". A record of another kind of file (a binary game state) derives
// from it and writes its file its own way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class VyScene;
class VySaveTree;

struct ZipData {
    // Copies the path (any length) and the text.
    ZipData(const char* filePath, const char* xmlText, VyScene* ownerScene);
    // Takes a save tree that nothing writes into any more; its text is printed when needed, on
    // the thread that needs it.
    ZipData(std::string filePath, std::shared_ptr<const VySaveTree> savedTree, VyScene* ownerScene);
    virtual ~ZipData() = default;

    // The XML text: the one given, or the tree's, printed now.
    std::string contents() const;

    // The zip file's bytes: the one entry "data.xml" deflated at the default level, with no
    // date, password, extra field or comment. False when the zip library refuses.
    static bool buildZip(const std::string& text, std::string* zip);
    // The zip file of this record's text (printed from its tree on the calling thread); false,
    // logged, when it cannot be built.
    bool buildZip(std::string* zip) const;
    // Writes the zip file safely: a temporary in the path's folder, synced, renamed over the
    // path, the folder synced (unless the caller syncs it, once for several files). False, with
    // any previous file left as it was, when that fails (a missing folder among them); the
    // failure is logged.
    virtual bool writeFile(bool syncFolder = true) const;
    // The same with the zip already built (buildZip), so that another thread can build it.
    bool writeZip(const std::string& zip, bool syncFolder) const;
    // True for a record of another kind, which writes its file its own way (writeFile) and
    // always syncs its folder itself, counting a failed sync as its own failure: the writer
    // neither zips it nor syncs its folder with the batch's.
    virtual bool writesOwnFile() const { return false; }

    std::string path;
    std::string text;
    // When set, the text is this tree's, and text is left empty. The tree is never changed
    // after it is queued, so that any thread may print it.
    std::shared_ptr<const VySaveTree> tree;
    VyScene* owner = nullptr;
    // The content that queued it (compared only, never followed): destroying a content waits
    // until every file it queued is written.
    const void* queuedBy = nullptr;
    // Counted up once when the file fails to reach the disk (by the writer's thread, which then
    // forgets it): the queuing content's count of failed save writes, which outlives the write
    // (the content waits for its files), or none.
    std::atomic<int>* failures = nullptr;
    // The batch it was queued in: a save's files travel together and in order.
    std::uint64_t batch = 0;
    // The save folder whose generation it belongs to (the folder of path, as path names it),
    // or empty for a file written in place on its own. The files of one folder queued in one
    // batch are written as one generation of it.
    std::string generation;
};
