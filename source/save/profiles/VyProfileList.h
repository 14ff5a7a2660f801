// The ten profile slots of a content and the profile list that keeps their names and variables
// between runs: "profiles.sav" (binary) or the folder "profiles" holding "global.sav" (XML), in
// the save folder (the state folder, or its folder "CE" for a collector's edition). The binary
// list takes the road of every binary save (VySaveFiles): a damaged list is put aside and its
// backup read; only when no copy reads are the slots cleared and the scripts told. No profile's
// files are ever removed because a list failed to read.
#pragma once

#include <cstdint>
#include <string>

#include "source/core/base/EValue.h"
#include "source/save/profiles/VyProfile.h"

class VySaveArchive;
class VySaveResolver;
class VySaveStream;
class VyScriptContext;

class VyProfileList {
public:
    static constexpr int SLOT_COUNT = 10;

    explicit VyProfileList(VySaveResolver* resolver) : m_resolver(resolver) {}
    VyProfileList(const VyProfileList&) = delete;
    VyProfileList& operator=(const VyProfileList&) = delete;

    // Where the lists and saves live, and in which form.
    void configure(const std::string& saveFolder, bool xml);
    // Binds each slot's name to the root variable "##profile_name_NN" (not saved with the root
    // scene: the list saves it) and keeps "##profile_index".
    void bindNames(VyScriptContext* root);

    // The slot in "##profile_index", rounded half away from zero; 0 when it is not a number.
    int currentSlot() const;
    void setCurrentSlot(int slot);
    // Slot 1..10, or null.
    VyProfile* slot(int index);
    // The profile of the current slot, or null when none is selected.
    VyProfile* current() { return slot(currentSlot()); }

    // Reads the list. Binary: a missing list changes nothing; a damaged one is put aside and
    // its backup (then an interrupted write's body) read instead; when none reads, every slot
    // is cleared, "##profile_index" becomes 0 and "on_corrupted_profiles_list" is called
    // (false then). XML: a missing or unreadable document leaves the slots and sets the index
    // to 0.
    bool read();
    // Writes the list: binary at once through the safe road (false when it failed), XML
    // queued to the save writer. A binary list is not written again while its contents are
    // those its save and its backup both hold as this list last left them (true; wrote says
    // which): a change is written by the next two writes, so that the backup holds the newest
    // contents too, as it would had every write been made. Without syncFolder the caller syncs
    // the save folder once after its last rename.
    bool write(bool syncFolder = true, bool* wrote = nullptr);
    // The two list bodies, written or read.
    bool serializeBinary(VySaveStream* stream);
    bool serializeXml(VySaveArchive* archive);
    // Every slot's name and variables become none.
    void clearAll();

    // Paths: the list's base ("<folder>/profiles"), and the base of a profile's game state of a
    // content ("<folder>/profile_<profile>_<content>"), the profile name in its safe file form.
    std::string listBase() const { return m_folder + "/profiles"; }
    std::string gameStateBase(const char* profileName, const char* contentName) const;
    const std::string& saveFolder() const { return m_folder; }
    bool xmlForm() const { return m_xml; }

    VyProfile slots[SLOT_COUNT + 1];
    EValue* profileIndexValue = nullptr;
    VyScriptContext* root = nullptr;

private:
    bool readBinaryFile(const std::string& path);
    // The list's contents as the binary body holds them; false when they cannot be vouched
    // for by contents alone (the list is then always written).
    bool fingerprint(std::string& out) const;
    // True when the save and the backup on the disk are the ones the last writes left, both
    // holding these contents.
    bool unchangedSinceWrite(const std::string& contents) const;
    // After a successful write of contents: what the save and the backup now hold.
    void rememberWrite(std::string contents);

    VySaveResolver* m_resolver;
    std::string m_folder;
    bool m_xml = false;
    EValue m_ownIndex;
    // A file as a later look can tell it changed: a rename, a write or a new link all change
    // its change time.
    struct FileIdentity {
        bool present = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t changed = 0;
        bool operator==(const FileIdentity&) const = default;
        static FileIdentity of(const std::string& path);
    };
    // The contents of the last successful binary write (when known), the save and backup it
    // left, and whether the backup holds those contents too.
    std::string m_written;
    bool m_writtenKnown = false;
    bool m_backupHoldsWritten = false;
    FileIdentity m_writtenSave;
    FileIdentity m_writtenBackup;
};
