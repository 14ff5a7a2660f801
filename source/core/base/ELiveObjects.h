// The objects that script values and engine slots may name after their end (scene elements,
// groups, and the functions, tasks and signals of scripts).
// Each live object is entered with a serial, unique for the life of the process, and leaves
// when it ends. A holder that keeps the object's address together with its serial tells a live
// object from an ended one, or from a new object made later at the same address, without
// reading the object itself. Objects are entered and leave on any thread (a content loads on
// the loader thread while the running one plays).
#pragma once

#include <cstdint>

class ELiveObjects {
public:
    // Enters the object and returns its new serial (never 0).
    static std::uint32_t enter(const void* object);
    // The object has ended: holders of its serial read it as gone from now on.
    static void leave(const void* object);
    // True while the object at that address is the one the serial was given to.
    static bool isLive(const void* object, std::uint32_t serial);
    // The serial of the live object at that address, 0 when none is entered there.
    static std::uint32_t serialOf(const void* object);
};

// A slot that holds a live object of type T or null: it reads as null once its object has
// ended, whoever ended it. Assigning an object takes its serial as it is at that moment.
template <typename T>
class ELiveRef {
public:
    ELiveRef() = default;
    ELiveRef(T* object) { *this = object; }  // NOLINT: a slot assigned like a plain pointer
    ELiveRef& operator=(T* object) {
        m_object = object;
        m_serial = object ? ELiveObjects::serialOf(object) : 0;
        if (!m_serial)
            m_object = nullptr;
        return *this;
    }
    // The object while it lives, else null.
    T* get() const { return m_object && ELiveObjects::isLive(m_object, m_serial) ? m_object : nullptr; }
    // True when the slot was given an object that has ended since (a slot never given one, or
    // given null, has not).
    bool ended() const { return m_object && !ELiveObjects::isLive(m_object, m_serial); }
    operator T*() const { return get(); }  // NOLINT: read like a plain pointer
    T* operator->() const { return get(); }

private:
    T* m_object = nullptr;
    std::uint32_t m_serial = 0;
};
