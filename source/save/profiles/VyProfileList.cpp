// The profile list: its slots, its two bodies, and how it is read and written.
#include "source/save/profiles/VyProfileList.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "platform/system/KSystem.h"
#include "source/core/base/VySafeFileName.h"
#include "source/core/base/VyStringTable.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/save/profiles/VySaveFiles.h"
#include "source/script/VyScriptContext.h"

namespace {

// Lists before this version hold no body.
constexpr std::int32_t LIST_BODY_SINCE = 10;

// A script can leave anything in this value: null, a non-number, NaN, infinity and anything past
// 1000 either way give 0, which keeps the cast to int in range. A value such as 37 still passes;
// slot() answers null for it.
int roundedSlot(const EValue* value) {
    if (!value || value->type != vtNumber || !std::isfinite(value->payload.number))
        return 0;
    const float rounded = std::round(value->payload.number);
    if (rounded < -1000.0f || rounded > 1000.0f)
        return 0;
    return static_cast<int>(rounded);
}

// A saved current slot is one of the slots, or none (0).
int heldSlot(std::int32_t saved) {
    // 10 is kept; 11 or -1 is logged and becomes 0.
    if (saved >= 0 && saved <= VyProfileList::SLOT_COUNT)
        return saved;
    logMessage("Profile list current slot %d out of range, none selected", saved);
    return 0;
}

}  // namespace

void VyProfileList::configure(const std::string& saveFolder, bool xml) {
    m_folder = saveFolder;
    m_xml = xml;
    // What was remembered describes files of the former folder, so the next binary write must go
    // to the disk.
    m_writtenKnown = false;
}

// Binding only redirects pointers: a name or index set earlier stays in its old record and is not
// copied over, so a read whose result scripts should see comes after this call. A null root leaves
// earlier bindings in place.
void VyProfileList::bindNames(VyScriptContext* rootContext) {
    root = rootContext;
    if (!root)
        return;
    for (int i = 1; i <= SLOT_COUNT; i++) {
        // Slot 7 is bound to "##profile_name_07" and slot 10 to "##profile_name_10"; slots[0]
        // stays unbound, since 0 means no selection.
        char name[32];
        std::snprintf(name, sizeof(name), "##profile_name_%.2d", i);
        VyScriptVariable* variable = root->findOrCreateVariable(name);
        if (!variable || !variable->value)
            continue;
        variable->saved = 0;
        slots[i].nameValue = variable->value;
    }
    if (VyScriptVariable* index = root->findOrCreateVariable("##profile_index"))
        profileIndexValue = index->value;
}

int VyProfileList::currentSlot() const {
    return roundedSlot(profileIndexValue ? profileIndexValue : &m_ownIndex);
}

void VyProfileList::setCurrentSlot(int index) {
    (profileIndexValue ? profileIndexValue : &m_ownIndex)->setNumber(static_cast<float>(index));
}

VyProfile* VyProfileList::slot(int index) {
    return index >= 1 && index <= SLOT_COUNT ? &slots[index] : nullptr;
}

void VyProfileList::clearAll() {
    for (int i = 1; i <= SLOT_COUNT; i++)
        slots[i].clear();
}

std::string VyProfileList::gameStateBase(const char* profileName, const char* contentName) const {
    return m_folder + "/profile_" + safeFileName(profileName ? profileName : "") + "_" +
           safeFileName(contentName ? contentName : "");
}

// The body is the current index, the slot count, then the slots in order. A failed read can leave
// the index and some slots already replaced; read() clears them before it tries another copy.
bool VyProfileList::serializeBinary(VySaveStream* stream) {
    if (!stream)
        return false;
    std::int32_t current = stream->isWriting() ? currentSlot() : 0;
    if (!stream->serializeInt(current))
        return false;
    std::int32_t count = SLOT_COUNT;
    if (!stream->serializeInt(count))
        return false;
    if (!stream->isWriting()) {
        setCurrentSlot(heldSlot(current));
        // The list has its slots and no more: a count past them reads as many as there are.
        if (count < 0 || count > SLOT_COUNT) {
            // The saved count is kept for the log: 12 reads ten slots, -3 reads none.
            const std::int32_t saved = count;
            count = count < 0 ? 0 : SLOT_COUNT;
            logMessage("Profile list count %d out of range, %d read", saved, count);
        }
    }
    // A smaller count, say 4, fills slots 1 to 4 and leaves slots 5 to 10 as they were.
    for (int i = 1; i <= count; i++) {
        if (!slots[i].serializeBinary(stream))
            return false;
    }
    return true;
}

bool VyProfileList::serializeXml(VySaveArchive* archive) {
    if (!archive)
        return true;
    // The slots work under the archive's current node, so it is moved for each one and put back at
    // the end of both branches.
    VySaveNode top = archive->currentNode;
    if (archive->isWriting()) {
        archive->appendChild("DATA");
        VySaveNode data = archive->currentNode;
        std::int32_t current = currentSlot();
        std::int32_t count = SLOT_COUNT;
        archive->serializeInt(current, "ProfileIndex");
        archive->serializeInt(count, "ProfilesCount");
        VySaveNode list = data.append_child("PROFILES");
        for (int i = 1; i <= SLOT_COUNT; i++) {
            archive->currentNode = list.append_child("PROFIL");
            slots[i].serializeXml(archive);
        }
        archive->currentNode = top;
        return true;
    }
    // Without a DATA node every lookup below yields an empty node: the index becomes 0 and no slot
    // is touched.
    pugi::xml_node data = top.child("DATA");
    std::int32_t current = 0;
    archive->currentNode = data.child("ProfileIndex");
    archive->serializeInt(current);
    setCurrentSlot(data ? heldSlot(current) : 0);
    int index = 1;
    // An element's position decides its slot: the third PROFIL fills slot 3, and an eleventh is
    // ignored.
    for (pugi::xml_node child = data.child("PROFILES").child("PROFIL"); child && index <= SLOT_COUNT;
         child = child.next_sibling("PROFIL"), index++) {
        archive->currentNode = child;
        slots[index].serializeXml(archive);
    }
    archive->currentNode = top;
    return true;
}

bool VyProfileList::readBinaryFile(const std::string& path) {
    VySaveStream stream(m_resolver);
    // A file that cannot be opened counts as a failed read, so read() handles it like a damaged
    // one.
    if (!stream.openRead(path.c_str()))
        return false;
    // An older list leaves the slots as they are.
    const bool read = stream.version < LIST_BODY_SINCE || serializeBinary(&stream);
    stream.close();
    return read;
}

bool VyProfileList::read() {
    // Whatever the read finds or moves, the next write writes.
    m_writtenKnown = false;
    if (m_xml) {
        VySaveArchive archive(m_resolver);
        if (!archive.beginRead(listBase().c_str(), false) || !archive.globalDocument.first_child()) {
            setCurrentSlot(0);
            return true;
        }
        return serializeXml(&archive);
    }
    const VySaveFileSet files = VySaveFileSet::ofBase(listBase());
    // A missing list is a first start, unless an interrupted save left its copies.
    if (!VySaveFiles::exists(files.save) && !VySaveFiles::restoreBackup(files))
        return true;
    // Each copy that fails is put aside and the next one read, from cleared slots, so that
    // nothing of a failed read stays applied. The number of copies bounds the loop.
    for (int attempt = 0; attempt < 3; attempt++) {
        // With every copy damaged, the first pass reads the save, the second the former ".bak",
        // the third the former ".temp", each renamed to ".sav" beforehand.
        if (readBinaryFile(files.save))
            return true;
        logMessage("Game: profile list %s is damaged, WARNING", files.save.c_str());
        clearAll();
        setCurrentSlot(0);
        // Putting aside comes first because restoring renames a copy over the save's path; if it
        // fails, the backup is not moved.
        if (!VySaveFiles::putAside(files.save) || !VySaveFiles::restoreBackup(files))
            break;
    }
    clearAll();
    setCurrentSlot(0);
    // The script runs after the reset, so it sees empty slots and index 0.
    if (root) {
        if (VyScriptFunction* function = root->findOrCreateFunction(internString("on_corrupted_profiles_list")))
            function->call(false, nullptr);
    }
    return false;
}

// The index is part of the contents, so selecting another slot alone causes a write. On false, out
// holds only a partial form and must not be compared.
bool VyProfileList::fingerprint(std::string& out) const {
    const std::int32_t current = currentSlot();
    out.append(reinterpret_cast<const char*>(&current), sizeof(current));
    for (int i = 1; i <= SLOT_COUNT; i++) {
        if (!slots[i].appendFingerprint(out))
            return false;
    }
    return true;
}

VyProfileList::FileIdentity VyProfileList::FileIdentity::of(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    // lstat does not follow symbolic links, so a link at this path counts as absent, like a
    // missing file.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return identity;
    identity.present = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    // Seconds and nanoseconds join into one count: 5 s and 20 ns give 5000000020. Widening comes
    // before the multiplication so that it is done in 64 bits.
    identity.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

bool VyProfileList::unchangedSinceWrite(const std::string& contents) const {
    // The tests in memory come first; the disk is looked at only when the contents match.
    if (!m_writtenKnown || !m_backupHoldsWritten || contents != m_written)
        return false;
    const VySaveFileSet files = VySaveFileSet::ofBase(listBase());
    // Two absent files compare equal, hence the separate test that the save was present.
    return m_writtenSave.present && FileIdentity::of(files.save) == m_writtenSave &&
           FileIdentity::of(files.backup) == m_writtenBackup;
}

// After a change to B, the first write leaves the older contents in the backup, so the flag is
// false. A second write of B links the first B save as the backup and sets it; a third call can
// then skip.
void VyProfileList::rememberWrite(std::string contents) {
    const VySaveFileSet files = VySaveFileSet::ofBase(listBase());
    const FileIdentity save = FileIdentity::of(files.save);
    const FileIdentity backup = FileIdentity::of(files.backup);
    // The backup is the save the previous write left, linked: it holds these contents when
    // that write wrote them. Its change time moved with the link.
    m_backupHoldsWritten = m_writtenKnown && contents == m_written && backup.present &&
                           backup.device == m_writtenSave.device && backup.inode == m_writtenSave.inode &&
                           backup.size == m_writtenSave.size;
    // These fields are replaced only now, because the test above needs the previous write's
    // values.
    m_written = std::move(contents);
    m_writtenSave = save;
    m_writtenBackup = backup;
    m_writtenKnown = save.present;
}

bool VyProfileList::write(bool syncFolder, bool* wrote) {
    if (wrote)
        *wrote = false;
    // The XML form has no unchanged check, and true means only that the document was queued.
    if (m_xml) {
        VySaveArchive archive(m_resolver);
        if (!archive.beginWrite(listBase().c_str()))
            return false;
        serializeXml(&archive);
        ::mkdir(m_folder.c_str(), 0777);
        archive.writeAll();
        return true;
    }
    // Most saves leave the list as it was: it is written only when its contents changed.
    std::string contents;
    const bool known = fingerprint(contents);
    if (known && unchangedSinceWrite(contents))
        return true;
    ::mkdir(m_folder.c_str(), 0777);
    VySaveStream stream(m_resolver);
    // A failed body still goes to commitBinary, which drops it, logs the failure and leaves the
    // disk alone.
    const bool body = stream.beginWrite() && serializeBinary(&stream);
    // This tells that a body was built, even if the commit then fails; only the return value shows
    // that.
    if (wrote)
        *wrote = body;
    if (!VySaveFiles::commitBinary(&stream, body, VySaveFileSet::ofBase(listBase()), "profile list", syncFolder)) {
        // A commit can fail after the new save was renamed into place, at the folder sync, so the
        // remembered files no longer count and the next call writes again.
        m_writtenKnown = false;
        return false;
    }
    if (known)
        rememberWrite(std::move(contents));
    else
        m_writtenKnown = false;
    return true;
}
