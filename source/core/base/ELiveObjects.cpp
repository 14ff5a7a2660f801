// The table of live objects: address to serial, behind one lock, with a small per-thread record
// of answers already found so that the common question (is the element a value names still
// there, asked on every script read of it) takes no lock.
#include "source/core/base/ELiveObjects.h"

#include <atomic>
#include <cstddef>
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

// Counts the ends of objects. A live object found while the count stood at some figure is still
// live while it stands there: nothing has ended since.
std::atomic<std::uint64_t> endings{0};

// Objects this thread found live lately, by address, with the count of ends at that moment.
struct Confirmed {
    const void* object = nullptr;
    std::uint32_t serial = 0;
    std::uint64_t endings = 0;
};
constexpr std::size_t CONFIRMED_SLOTS = 16;
thread_local Confirmed confirmed[CONFIRMED_SLOTS];

Confirmed& confirmedSlot(const void* object) {
    // Objects are at least 16 bytes apart; the low bits say nothing.
    return confirmed[(reinterpret_cast<std::uintptr_t>(object) >> 4) % CONFIRMED_SLOTS];
}

// The serial of the live object at that address (0 when none), through this thread's record.
std::uint32_t lookUp(const void* object) {
    const std::uint64_t endingsNow = endings.load(std::memory_order_acquire);
    Confirmed& slot = confirmedSlot(object);
    if (slot.object == object && slot.endings == endingsNow)
        return slot.serial;
    LiveTable& live = table();
    std::uint32_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(live.lock);
        auto found = live.serials.find(object);
        if (found != live.serials.end())
            serial = found->second;
    }
    if (serial)
        slot = Confirmed{object, serial, endingsNow};
    return serial;
}

}  // namespace

std::uint32_t ELiveObjects::enter(const void* object) {
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    if (++live.lastSerial == 0)
        live.lastSerial = 1;
    auto [place, added] = live.serials.try_emplace(object, live.lastSerial);
    if (!added) {
        // An object entered there never left (its storage was reused without its end): it
        // counts as ended now.
        place->second = live.lastSerial;
        endings.fetch_add(1, std::memory_order_release);
    }
    return live.lastSerial;
}

void ELiveObjects::leave(const void* object) {
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    if (live.serials.erase(object))
        endings.fetch_add(1, std::memory_order_release);
}

bool ELiveObjects::isLive(const void* object, std::uint32_t serial) {
    return object && serial && lookUp(object) == serial;
}

std::uint32_t ELiveObjects::serialOf(const void* object) {
    return object ? lookUp(object) : 0;
}
