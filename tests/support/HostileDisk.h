// Disks that refuse a save as a player's can: a full disk and a read-only folder, made real for
// the life of the object, so that a test sees what the operating system itself answers.
#pragma once

#include <string>
#include <vector>
#include <sys/resource.h>

// A full disk: no file of this process may grow by one byte (the process's file-size limit at
// the given size, its signal ignored, so that each write past it fails with an error as a full
// disk's does; files already larger are not touched). Threads writing meanwhile fail too.
class FullDisk {
public:
    explicit FullDisk(rlim_t allowedBytes = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

// A folder, with every folder below it, that nobody may write into, not even to remove or
// rename its files (as on a disk mounted read-only): the folders' modes without write rights,
// or, for root (whom modes do not stop), their immutable flags. When that cannot be made to
// hold, active() is false and reason() says why; the test then skips.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::string folder);
    ~ReadOnlyFolder();  // the folder is writable again
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool active() const { return m_active; }
    const std::string& reason() const { return m_reason; }

private:
    void release();

    struct Locked {
        std::string folder;
        unsigned oldMode;
    };
    std::vector<Locked> m_locked;
    bool m_active = false;
    bool m_immutable = false;
    std::string m_reason;
};
