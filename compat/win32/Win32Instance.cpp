#include "compat/win32/Win32Instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "compat/win32/Win32Unicode.h"

namespace {

std::mutex instanceLock;
int heldLockFile = -1;
std::string heldLockPath;
int listeningSocket = -1;
std::string listeningPath;

// The folder of the lock and socket, and the part of their names that identifies the class.
std::string instanceBasePath(const WCHAR* className) {
    std::string name = compat::toUtf8(className);
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/" + name;
    // The temporary folder is shared by all users: the user's id keeps the names apart.
    const char* temp = std::getenv("TMPDIR");
    std::string folder = temp && temp[0] == '/' ? temp : "/tmp";
    return folder + "/" + name + "." + std::to_string(getuid());
}

// The socket's path must fit in sockaddr_un; a long class name is replaced by its hash.
std::string socketPath(const std::string& base) {
    std::string path = base + ".sock";
    if (path.size() < sizeof(sockaddr_un::sun_path))
        return path;
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : base) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::size_t slash = base.rfind('/');
    char name[32];
    std::snprintf(name, sizeof(name), "vy-%016llx.sock", static_cast<unsigned long long>(hash));
    return base.substr(0, slash + 1) + name;
}

bool fillAddress(const std::string& path, sockaddr_un* address) {
    if (path.size() >= sizeof(address->sun_path))
        return false;
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void startListening(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, &address))
        return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // We hold the lock, so any socket file left here belongs to an instance that has ended.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    listeningSocket = fd;
    listeningPath = path;
}

// Closes and removes the socket and the lock file of the class taken (the caller holds
// instanceLock). The lock file is removed while it is still locked.
void releaseHeldFiles() {
    if (listeningSocket >= 0) {
        close(listeningSocket);
        unlink(listeningPath.c_str());
        listeningSocket = -1;
        listeningPath.clear();
    }
    if (heldLockFile >= 0) {
        unlink(heldLockPath.c_str());
        close(heldLockFile);
        heldLockFile = -1;
        heldLockPath.clear();
    }
}

}  // namespace

namespace compat {

bool findRunningInstance(const WCHAR* className) {
    if (!className || !*className)
        return false;
    std::string base = instanceBasePath(className);
    std::string lockPath = base + ".lock";
    // The instance that ends removes its lock file. One that opened the file just before
    // may then hold a lock on a file no longer there: it checks, and tries again.
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 10; attempt++) {
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;  // no place for a lock: nothing can be found, the game runs alone
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            bool held = errno == EWOULDBLOCK;
            close(fd);
            return held;
        }
        struct stat opened {};
        struct stat named {};
        if (fstat(fd, &opened) != 0 || stat(lockPath.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return false;
    std::lock_guard<std::mutex> guard(instanceLock);
    releaseHeldFiles();  // a class taken before is given up for the new one
    heldLockFile = fd;
    heldLockPath = lockPath;
    startListening(socketPath(base));
    // The lock and socket files go when the game ends.
    static bool releaseAtExit = std::atexit(releaseInstanceClass) == 0;
    (void)releaseAtExit;
    return false;
}

bool requestInstanceActivation(const WCHAR* className) {
    if (!className || !*className)
        return false;
    sockaddr_un address;
    if (!fillAddress(socketPath(instanceBasePath(className)), &address))
        return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool delivered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        static const char request[] = "activate\n";
        delivered = send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(request) - 1);
    }
    close(fd);
    return delivered;
}

bool takeActivationRequest() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (listeningSocket < 0)
        return false;
    bool requested = false;
    for (;;) {
        int client = accept4(listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Only the same user may bring the game forward (the socket may sit in /tmp).
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid())
            requested = true;
        close(client);
    }
    return requested;
}

void releaseInstanceClass() {
    std::lock_guard<std::mutex> guard(instanceLock);
    releaseHeldFiles();
}

}  // namespace compat
