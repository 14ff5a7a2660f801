// The table of live objects: address to serial, behind one lock.
#include "source/core/base/ELiveObjects.h"

#include <mutex>
#include <unordered_map>

namespace {

struct LiveTable {
    std::mutex lock;
    std::unordered_map<const void*, std::uint32_t> serials;
    std::uint32_t lastSerial = 0;
};

// Made on first use and never destroyed: objects of static storage may end after every other
// static has gone.
LiveTable& table() {
    static LiveTable* live = new LiveTable;
    return *live;
}

}  // namespace

std::uint32_t ELiveObjects::enter(const void* object) {
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    if (++live.lastSerial == 0)
        live.lastSerial = 1;
    live.serials[object] = live.lastSerial;
    return live.lastSerial;
}

void ELiveObjects::leave(const void* object) {
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    live.serials.erase(object);
}

bool ELiveObjects::isLive(const void* object, std::uint32_t serial) {
    if (!object || !serial)
        return false;
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    auto found = live.serials.find(object);
    return found != live.serials.end() && found->second == serial;
}

std::uint32_t ELiveObjects::serialOf(const void* object) {
    if (!object)
        return 0;
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    auto found = live.serials.find(object);
    return found != live.serials.end() ? found->second : 0;
}
