// Script objects in their stores: the entries an object writes, the members a store gives back,
// and the reset of an object.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/save/XMLDataStore.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptObjectSaveManager.h"
#include "source/script/VyScriptRecords.h"
#include "source/script/VyScriptObjectMembers.h"

namespace {

// The longest value text an entry keeps (texts are whole below this).
constexpr size_t ENTRY_TEXT_LIMIT = size_t{1} << 24;

// The entry text "kind|text" of a value, whole: a text that fills the first buffer is made
// again in a buffer that grows until it fits.
void appendEntry(XMLDataStoreSnapshot& snapshot, const char* key, size_t keyLength, const EValue* value,
                 const VyScriptHost* host) {
    char first[512];
    const auto [digitsEnd, error] = std::to_chars(first, first + 16, static_cast<int>(value->type));
    (void)error;
    *digitsEnd = '|';
    const int head = static_cast<int>(digitsEnd - first) + 1;
    first[head] = 0;
    if (value->type == vtText) {
        // A text's text form is the text itself.
        const char* text = value->payload.text ? value->payload.text : "";
        std::string entry(first, static_cast<size_t>(head));
        entry += text;
        snapshot.addEntry(key, keyLength, entry.data(), entry.size());
        return;
    }
    EValue::appendText(value, first, sizeof(first), host);
    size_t length = std::strlen(first);
    if (length + 1 < sizeof(first)) {
        snapshot.addEntry(key, keyLength, first, length);
        return;
    }
    std::vector<char> buffer(sizeof(first) * 4);
    for (;;) {
        std::memcpy(buffer.data(), first, static_cast<size_t>(head));
        buffer[static_cast<size_t>(head)] = 0;
        EValue::appendText(value, buffer.data(), buffer.size(), host);
        length = std::strlen(buffer.data());
        if (length + 1 < buffer.size() || buffer.size() >= ENTRY_TEXT_LIMIT)
            break;
        buffer.resize(buffer.size() * 2);
    }
    snapshot.addEntry(key, keyLength, buffer.data(), length);
}

using VisitedObjects = std::unordered_set<const VyScriptObject*>;

// Nested stores one snapshot may hold: an object held in many places is written in each, so
// that objects holding one another several times over could ask for more than any disk holds.
constexpr int SNAPSHOT_STORE_LIMIT = 20000;

// The walk's state: the host that names things, the objects on the way from the saved object
// to the one written now (an object met again on that way holds itself), how many stores the
// entries written now lie in, how many nested stores were written, and the two members no
// store keeps.
struct SnapshotWalk {
    const VyScriptHost* host;
    VisitedObjects visited;
    int depth = 0;
    int stores = 0;
    EInternedString isLoaded = internString("is_loaded");
    EInternedString isSaved = internString("is_saved");
};

void writeObject(const VyScriptObject* object, XMLDataStoreSnapshot& snapshot, SnapshotWalk& walk);

void writeNested(const EValue* value, const char* key, size_t keyLength, XMLDataStoreSnapshot& snapshot,
                 SnapshotWalk& walk) {
    snapshot.openStore(key, keyLength);
    const VyScriptObject* inner = EValue::asObject(value);
    // Objects nested past the limit a store may hold are written as empty stores, as a read
    // would leave them: the store written always reads back. An object held in several places
    // is written whole in each; one that holds itself, once.
    if (inner && walk.depth < STORE_NESTING_LIMIT && walk.visited.insert(inner).second) {
        if (++walk.stores == SNAPSHOT_STORE_LIMIT)
            logMessage("Script object store: more than %d nested objects, the rest are stored empty",
                       SNAPSHOT_STORE_LIMIT);
        if (walk.stores < SNAPSHOT_STORE_LIMIT) {
            walk.depth++;
            writeObject(inner, snapshot, walk);
            walk.depth--;
        }
        walk.visited.erase(inner);
    }
    snapshot.closeStore();
}

void writeObject(const VyScriptObject* object, XMLDataStoreSnapshot& snapshot, SnapshotWalk& walk) {
    const auto& entries = object->members.entries();
    std::string key;
    for (int i = 0; i < entries.count(); i++) {
        const ENamedValue* member = entries[i];
        if (!member || !member->name || member->name == walk.isLoaded || member->name == walk.isSaved)
            continue;
        const char* name = member->name;
        const size_t nameLength = std::strlen(name);
        const EValue& value = member->value;
        if (value.type == vtObject) {
            writeNested(&value, name, nameLength, snapshot, walk);
        } else if (value.type == vtArray) {
            const EArray<EValue*>* array = EValue::asArray(&value);
            for (int index = 0; array && index < array->count(); index++) {
                const EValue* element = (*array)[index];
                if (!element)
                    continue;
                char digits[16];
                digits[0] = '.';
                const auto [end, error] = std::to_chars(digits + 1, digits + sizeof(digits), index);
                (void)error;
                key.assign(name, nameLength);
                key.append(digits, static_cast<size_t>(end - digits));
                if (element->type == vtObject)
                    writeNested(element, key.c_str(), key.size(), snapshot, walk);
                else
                    appendEntry(snapshot, key.c_str(), key.size(), element, walk.host);
            }
        } else {
            appendEntry(snapshot, name, nameLength, &value, walk.host);
        }
    }
}

// ---- Reading ------------------------------------------------------------------------------

// The integer at the start of a text as strtol reads it in base 10 (white space, a sign,
// digits), saturated to the long range, and where the digits end; 0 with no digits.
long leadingLong(const char* text, const char** end = nullptr) {
    // Nearly every number of a store (a kind, an index) is a few plain digits, read at once;
    // anything else (white space, a sign, 18 digits or more) takes the full reading.
    if (*text >= '0' && *text <= '9') {
        unsigned long value = 0;
        const char* at = text;
        for (; *at >= '0' && *at <= '9' && at - text < 18; at++)
            value = value * 10 + static_cast<unsigned long>(*at - '0');
        if (*at < '0' || *at > '9') {
            if (end)
                *end = at;
            return static_cast<long>(value);
        }
    }
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    constexpr unsigned long LIMIT = static_cast<unsigned long>(LONG_MAX);
    unsigned long value = 0;
    bool over = false;
    for (; *text >= '0' && *text <= '9'; text++) {
        const auto digit = static_cast<unsigned long>(*text - '0');
        if (value > (LIMIT - digit) / 10)
            over = true;
        else
            value = value * 10 + digit;
    }
    if (end)
        *end = text;
    if (over)
        return negative ? LONG_MIN : LONG_MAX;
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

// A hash of a short text, a word at a time (keys and texts of stores are mostly a few bytes).
std::uint64_t shortTextHash(const char* text, size_t length) {
    constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = (length + 1) * MULTIPLIER;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 32;
    }
    if (at < length) {
        std::uint64_t word = 0;
        for (size_t i = 0; at + i < length; i++)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at + i])) << (8 * i);
        hash = (hash ^ word) * MULTIPLIER;
    }
    return hash ^ (hash >> 29);
}

// The last '.' of a key (null without one) and the key's length, in one pass over its few bytes.
const char* lastDot(const char* key, size_t* length) {
    const char* dot = nullptr;
    const char* at = key;
    for (; *at; at++) {
        if (*at == '.')
            dot = at;
    }
    *length = static_cast<size_t>(at - key);
    return dot;
}

bool isAttribute(const char* name, const char (&wanted)[5]) {
    return name[0] == wanted[0] && name[1] == wanted[1] && name[2] == wanted[2] && name[3] == wanted[3] && name[4] == 0;
}

// A set of texts (each its first length bytes), in open slots made on first use and kept when
// it is emptied.
class BaseSet {
public:
    void clear() {
        if (m_used == 0)
            return;
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_used = 0;
    }
    // False when the text was in the set already.
    bool insert(const char* text, size_t length) {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        const std::uint64_t hash = hashOf(text, length);
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.text) {
                slot = {hash, length, text};
                m_used++;
                return true;
            }
            if (slot.hash == hash && slot.length == length && std::memcmp(slot.text, text, length) == 0)
                return false;
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        size_t length = 0;
        const char* text = nullptr;
    };
    static std::uint64_t hashOf(const char* text, size_t length) { return shortTextHash(text, length); }
    void grow() {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.text)
                continue;
            size_t at = slot.hash & mask;
            while (m_slots[at].text)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// A store is read in two passes. The first walks the document and decides what every entry
// becomes (a member, an array, an element of one, a nested object), gathering the keys and
// texts to intern and counting the nested objects; then the texts are interned and the objects
// made, each in one batch; the second pass fills the members in document order.
struct StoreReader {
    StoreReader(VyScriptContext* owner, VyScriptHost* scriptHost)
        : context(owner),
          host(scriptHost),
          scratch(takeScratch()),
          steps(scratch->steps),
          texts(scratch->texts),
          lengths(scratch->lengths),
          interned(scratch->interned) {}
    ~StoreReader() { giveBack(std::move(scratch)); }
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    VyScriptContext* context;
    VyScriptHost* host;

    enum class Op : std::uint8_t { member, array, element, end };
    struct Step {
        Op op;
        // member, element: the value is a nested object; opens: its entries follow, up to an
        // end step (none past the nesting limit).
        bool nested = false;
        bool opens = false;
        std::int32_t kind = vtNone;
        // member, array: the interned key; element: the array index.
        std::int32_t key = 0;
        // member, element of a text: its interned text; else -1.
        std::int32_t text = -1;
        // A nested object whose entries follow: how many members they make; an array: how
        // many elements its run makes it hold (the last index plus one).
        std::int32_t size = 0;
        // member, element that is no nested object: the entry's text after its kind and '|'
        // (empty without a '|').
        const char* payload = nullptr;
    };

    // The lists of a read, kept by the thread from one read to the next: a store is read
    // into memory the last read left warm, not into fresh pages the system has to give again.
    struct Scratch {
        std::vector<Step> steps;
        std::vector<const char*> texts;
        std::vector<size_t> lengths;
        std::vector<EInternedString> interned;
        std::vector<VyScriptObject*> made;
        std::vector<std::pair<EInternedString, EValue*>> slots;
        // The array bases met in the store being planned at each depth (one store per depth
        // is planned at a time).
        std::vector<BaseSet> bases;
    };
    // A store this large leaves its lists to be freed rather than kept.
    static constexpr size_t KEPT_STEPS = 65536;
    static std::unique_ptr<Scratch>& spare() {
        static thread_local std::unique_ptr<Scratch> kept;
        return kept;
    }
    static std::unique_ptr<Scratch> takeScratch() {
        std::unique_ptr<Scratch> taken = std::move(spare());
        return taken ? std::move(taken) : std::make_unique<Scratch>();
    }
    static void giveBack(std::unique_ptr<Scratch> used) {
        if (used->steps.capacity() > KEPT_STEPS)
            return;
        used->steps.clear();
        used->texts.clear();
        used->lengths.clear();
        used->interned.clear();
        used->made.clear();
        used->slots.clear();
        spare() = std::move(used);
    }

    std::unique_ptr<Scratch> scratch;
    std::vector<Step>& steps;
    std::vector<const char*>& texts;
    std::vector<size_t>& lengths;
    std::vector<EInternedString>& interned;
    int nestedCount = 0;
    // An array entry far past the array's end fills the places between with empty entries, as a
    // script's array does. One read makes at most four full arrays' worth of them (32 MB of
    // places): a store the game wrote holds its arrays as the game had them, where a small hostile
    // one naming many far entries would otherwise ask 8 MB for each.
    static constexpr std::int64_t STORE_EMPTY_ENTRY_LIMIT = std::int64_t{4} * SCRIPT_ARRAY_ENTRY_LIMIT;
    std::int64_t emptyEntries = 0;
    bool emptyEntriesReported = false;

    // The texts met lately, one per slot by hash: a store repeats the keys of its nested objects
    // and many of its texts, and each is interned once (the string table is asked only for
    // the texts this read has not met in its slot).
    struct RecentText {
        std::uint32_t hash = 0;
        std::int32_t index = -1;
    };
    static constexpr size_t RECENT_TEXTS = 512;
    RecentText recent[RECENT_TEXTS];

    static std::uint32_t textHash(const char* text, size_t length) {
        const std::uint64_t hash = shortTextHash(text, length);
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }

    std::int32_t addText(const char* text, size_t length) {
        const std::uint32_t hash = textHash(text, length);
        RecentText& slot = recent[(hash ^ (hash >> 16)) % RECENT_TEXTS];
        if (slot.index >= 0 && slot.hash == hash) {
            const auto at = static_cast<size_t>(slot.index);
            if (lengths[at] == length && std::memcmp(texts[at], text, length) == 0)
                return slot.index;
        }
        texts.push_back(text);
        lengths.push_back(length);
        slot = {hash, static_cast<std::int32_t>(texts.size() - 1)};
        return slot.index;
    }

    // "scene:name" split at the first ':'; false without one.
    static bool splitScoped(const std::string& text, std::string* scene, std::string* name) {
        size_t colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        *scene = text.substr(0, colon);
        *name = text.substr(colon + 1);
        return true;
    }

    // The value of an entry of a kind other than a number or a text (references and times).
    void decodeOther(int kind, const char* payloadText, EValue* value) const {
        const std::string payload = payloadText;
        const std::string tail1 = payload.size() > 1 ? payload.substr(1) : "";
        const std::string tail2 = payload.size() > 2 ? payload.substr(2) : "";
        switch (kind) {
        case vtElement:
        case vtFunction:
        case vtTask:
        case vtSignal: {
            std::string sceneName, name;
            if (!host || !splitScoped(tail1, &sceneName, &name))
                break;
            VyScene* scene = host->findScene(sceneName.c_str());
            if (!scene)
                break;
            EInternedString interned = internString(name.c_str());
            if (kind == vtElement) {
                if (ESceneElement* element = host->findElement(scene, interned))
                    value->setPointer(vtElement, element);
                break;
            }
            VyScriptContext* owner = host->scriptContextOf(scene);
            if (!owner)
                break;
            if (kind == vtFunction)
                value->setPointer(vtFunction, owner->findOrCreateFunction(interned));
            else if (kind == vtTask)
                value->setPointer(vtTask, owner->findOrCreateTask(interned));
            else
                value->setPointer(vtSignal, owner->findOrCreateSignal(interned));
            break;
        }
        case vtGroup:
            if (host && context->scene) {
                if (ESceneGroup* group = host->findGroup(context->scene, internString(tail2.c_str())))
                    value->setPointer(vtGroup, group);
            }
            break;
        case vtScene:
            if (host) {
                if (VyScene* scene = host->findScene(tail2.c_str()))
                    value->setPointer(vtScene, scene);
            }
            break;
        case vtSound:
            if (VyResourceManager* manager = getResourceManager()) {
                if (VySound* sound = manager->getSound(tail2.c_str(), true))
                    value->setPointer(vtSound, sound);
            }
            break;
        case vtTime: {
            // Kept only when its whole part is above 0: a fraction below 1 is no time.
            double time = std::strtod(payload.c_str(), nullptr);
            if (time >= 1.0 && time < 9.2e18)
                value->setTime(static_cast<std::int64_t>(time));
            break;
        }
        default: break;
        }
    }

    // ---- The first pass ----

    // The entry's value: a nested object when it has a "type" (its entries planned after it),
    // else its "data" (both found in one pass over the attributes). The step is made in its
    // place in the list and filled there: a step built aside and copied in whole is read back
    // in wide loads right after its narrow fields were written, which stalls the processor
    // on every entry.
    void planValue(pugi::xml_node node, int depth, Op op, std::int32_t key) {
        const size_t at = steps.size();
        Step& step = steps.emplace_back();
        step.op = op;
        step.key = key;
        const char* data = nullptr;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const char* name = attribute.name();
            if (isAttribute(name, "type")) {
                step.nested = true;
                step.opens = depth < STORE_NESTING_LIMIT;
                nestedCount++;
                if (step.opens) {
                    // The list may move while the nested entries are planned.
                    const int members = planMembers(node, depth + 1);
                    steps[at].size = members;
                    steps.emplace_back().op = Op::end;
                }
                return;
            }
            if (!data && isAttribute(name, "data"))
                data = attribute.value();
        }
        const char* entry = data ? data : "";
        const char* digitsEnd = entry;
        // The kind, the number before the '|'; a number no kind has reads as none.
        const long kind = leadingLong(entry, &digitsEnd);
        step.kind = kind >= 0 && kind <= 255 ? static_cast<int>(kind) : vtNone;
        // The payload follows the first '|', nearly always the character after the kind.
        const char* bar = *digitsEnd == '|' ? digitsEnd : std::strchr(entry, '|');
        step.payload = bar ? bar + 1 : "";
        if (step.kind == vtText)
            step.text = addText(step.payload, std::strlen(step.payload));
    }

    // The entries of a store: "name" a member, a run of "base.index" an array (the first run
    // of a base only), "save_version" and anything but elements skipped. Returns how many
    // members they make.
    int planMembers(pugi::xml_node root, int depth) {
        int members = 0;
        // The bases of the runs met so far, this depth's set of the kept ones. It is indexed
        // each time: the nested stores planned below may grow the list and move it.
        const auto level = static_cast<size_t>(depth);
        if (scratch->bases.size() <= level)
            scratch->bases.resize(level + 1);
        scratch->bases[level].clear();
        pugi::xml_node node = root.first_child();
        while (node) {
            const char* key = XMLDataStore::keyOf(node);
            if (node.type() != pugi::node_element || (key[0] == 's' && std::strcmp(key, "save_version") == 0)) {
                node = node.next_sibling();
                continue;
            }
            size_t keyLength = 0;
            const char* dot = lastDot(key, &keyLength);
            if (!dot) {
                planValue(node, depth, Op::member, addText(key, keyLength));
                members++;
                node = node.next_sibling();
                continue;
            }
            const auto baseLength = static_cast<size_t>(dot - key);
            if (!scratch->bases[level].insert(key, baseLength)) {
                node = node.next_sibling();
                continue;
            }
            const std::int32_t arrayKey = addText(key, baseLength);
            const size_t arrayAt = steps.size();
            Step& array = steps.emplace_back();
            array.op = Op::array;
            array.key = arrayKey;
            members++;
            // The run: this entry and those right after it whose keys are "base.index".
            for (; node && node.type() == pugi::node_element; node = node.next_sibling()) {
                const char* name = XMLDataStore::keyOf(node);
                if (std::strncmp(name, key, baseLength) != 0 || name[baseLength] != '.')
                    break;
                const long index = leadingLong(name + baseLength + 1);
                if (index < 0 || index >= SCRIPT_ARRAY_ENTRY_LIMIT)
                    continue;
                // The places an entry past the array's end leaves empty count against the read.
                const std::int64_t gap = index - std::int64_t{steps[arrayAt].size};
                if (gap > 0) {
                    if (gap > STORE_EMPTY_ENTRY_LIMIT - emptyEntries) {
                        if (!emptyEntriesReported)
                            logMessage(
                                "Script object store: more than %lld empty array entries, the entries past "
                                "them are left out",
                                static_cast<long long>(STORE_EMPTY_ENTRY_LIMIT));
                        emptyEntriesReported = true;
                        continue;
                    }
                    emptyEntries += gap;
                }
                planValue(node, depth, Op::element, static_cast<std::int32_t>(index));
                // An index below the last one's is appended after it all the same.
                steps[arrayAt].size = std::max(steps[arrayAt].size + 1, static_cast<std::int32_t>(index) + 1);
            }
        }
        return members;
    }

    // ---- The second pass ----

    // The members of an object by name. A small object is searched in its member list; a large
    // one (a store read into it would make that a search per entry of every member) through an
    // index of open slots made on first need.
    struct MemberIndex {
        static constexpr int LINEAR_LIMIT = 32;
        VyScriptObject* object = nullptr;
        std::vector<std::pair<EInternedString, EValue*>> slots;
        size_t used = 0;

        // Interned names lie a few bytes apart in the string table's buffer: every bit of the
        // pointer counts (dropping the low ones would put neighbours in one slot).
        static size_t slotOf(EInternedString name, size_t mask) {
            return static_cast<size_t>(reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull >> 32) & mask;
        }
        // The slot holding the name, else the empty slot where it would go.
        size_t probe(EInternedString name) const {
            const size_t mask = slots.size() - 1;
            size_t at = slotOf(name, mask);
            while (slots[at].first && slots[at].first != name)
                at = (at + 1) & mask;
            return at;
        }
        void grow(size_t wanted) {
            size_t size = 64;
            while (size < wanted * 2)
                size *= 2;
            if (used == 0) {
                slots.assign(size, {});
                return;
            }
            std::vector<std::pair<EInternedString, EValue*>> old(size);
            old.swap(slots);
            for (const auto& entry : old) {
                if (entry.first)
                    slots[probe(entry.first)] = entry;
            }
        }
        EValue* member(EInternedString name) {
            if (!object)
                return nullptr;
            const auto& entries = object->members.entries();
            if (used == 0) {
                if (entries.count() < LINEAR_LIMIT)
                    return object->getMember(name, true);
                // The first member of each name, as the list finds it.
                grow(static_cast<size_t>(entries.count()) + 1);
                for (int i = 0; i < entries.count(); i++) {
                    const size_t at = probe(entries[i]->name);
                    if (!slots[at].first) {
                        slots[at] = {entries[i]->name, &entries[i]->value};
                        used++;
                    }
                }
            }
            size_t at = probe(name);
            if (slots[at].first)
                return slots[at].second;
            ENamedValue* added = object->members.add(name);
            EValue* value = added ? &added->value : nullptr;
            if ((used + 1) * 2 > slots.size()) {
                grow(used + 1);
                at = probe(name);
            }
            slots[at] = {name, value};
            used++;
            return value;
        }
    };

    // A value record for an array element: the scene's pool, else the engine's; null without
    // either.
    EValue* newValue() const {
        if (host && context->scene)
            return host->newSceneValue(context->scene);
        EProducer<EValue>* pool = getValuePool();
        return pool ? pool->produce() : nullptr;
    }

    void fillValue(const Step& step, EValue* value, VyScriptObject* inner) const {
        if (step.nested) {
            value->setPointer(vtObject, inner);
            return;
        }
        value->clear();
        if (step.kind == vtNumber)
            value->setNumber(textToFloat(step.payload));
        else if (step.kind == vtText)
            value->setText(interned[static_cast<size_t>(step.text)]);
        else
            decodeOther(step.kind, step.payload, value);
    }

    void read(VyScriptObject* object, pugi::xml_node root) {
        planMembers(root, 0);
        interned.resize(texts.size());
        if (!texts.empty())
            internStrings(texts.data(), lengths.data(), static_cast<int>(texts.size()), interned.data());
        std::vector<VyScriptObject*>& made = scratch->made;
        made.assign(static_cast<size_t>(nestedCount), nullptr);
        context->createAnonymousObjects(nestedCount, made.data());
        size_t nextMade = 0;

        // The objects being filled, innermost last, with the array each one is reading.
        std::vector<MemberIndex> open(1);
        std::vector<EArray<EValue*>*> arrays(1, nullptr);
        open.back().object = object;
        open.back().slots.swap(scratch->slots);
        for (const Step& step : steps) {
            switch (step.op) {
            case Op::end:
                if (open.size() > 1) {
                    open.pop_back();
                    arrays.pop_back();
                }
                break;
            case Op::array: {
                EArray<EValue*>* array = context->newArray();
                if (array)
                    array->reserve(step.size);
                arrays.back() = array;
                if (EValue* member = open.back().member(interned[static_cast<size_t>(step.key)]))
                    member->setPointer(vtArray, array);
                break;
            }
            case Op::member:
            case Op::element: {
                VyScriptObject* inner = step.nested ? made[nextMade++] : nullptr;
                EValue* value = nullptr;
                if (step.op == Op::member) {
                    value = open.back().member(interned[static_cast<size_t>(step.key)]);
                } else if (EArray<EValue*>* array = arrays.back()) {
                    while (array->count() < step.key)
                        array->append(nullptr);
                    value = newValue();
                    if (value)
                        array->append(value);
                }
                if (value)
                    fillValue(step, value, inner);
                if (step.opens) {
                    // A nested object whose entries follow (into nothing when it could not be
                    // made, as its end step closes it again).
                    open.emplace_back();
                    open.back().object = inner;
                    if (inner)
                        inner->members.reserve(step.size);
                    arrays.push_back(nullptr);
                }
                break;
            }
            }
        }
        scratch->slots.swap(open.front().slots);
    }
};

void callDeprecatedSave(VyScriptObject* object, const XMLDataStore& store) {
    VyScriptContext* context = object->context;
    VyScriptFunction* function = context ? context->findOrCreateFunction(internString("deprecated_save")) : nullptr;
    if (!function || !function->definition || function->definition->parameterCount() <= 3)
        return;
    EValue* formals[3] = {};
    for (int i = 0; i < 3; i++) {
        EValue& slot = function->definition->parameters[i + 1];
        if (slot.type != vtVariable || !slot.payload.pointer)
            return;
        formals[i] = static_cast<VyScriptVariable*>(slot.payload.pointer)->value;
        if (!formals[i])
            return;
    }
    formals[0]->setText(object->name ? object->name : internString(""));
    formals[1]->setNumber(static_cast<float>(store.saveVersion()));
    formals[2]->setNumber(static_cast<float>(store.gameSaveVersion()));
    function->call(false, nullptr);
}

// Makes the file an empty store (no save version) when no file is there.
void createEmptyStore(const std::string& path) {
    if (fileExists(path.c_str()))
        return;
    static const char EMPTY[] = "<?xml version=\"1.0\"?>\n<value />\n";
    writeFileSafely(path.c_str(), EMPTY, sizeof(EMPTY) - 1);
}

using VisitedArrays = std::unordered_set<const EArray<EValue*>*>;

// Everything a reset empties: the object, the objects and arrays its members hold and the
// objects held in those arrays, each once. Gathered with a list of its own rather than by
// calling down, so that a chain of objects however deep cannot run out of stack.
void gatherForReset(VyScriptObject* object, std::vector<VyScriptObject*>& objects,
                    std::vector<EArray<EValue*>*>& arrays) {
    VisitedObjects seenObjects;
    VisitedArrays seenArrays;
    std::vector<VyScriptObject*> waiting;
    auto reach = [&](VyScriptObject* inner) {
        if (inner && seenObjects.insert(inner).second) {
            objects.push_back(inner);
            waiting.push_back(inner);
        }
    };
    reach(object);
    while (!waiting.empty()) {
        VyScriptObject* current = waiting.back();
        waiting.pop_back();
        const auto& entries = current->members.entries();
        for (int i = 0; i < entries.count(); i++) {
            EValue& value = entries[i]->value;
            if (VyScriptObject* inner = EValue::asObject(&value)) {
                reach(inner);
            } else if (value.type == vtArray) {
                EArray<EValue*>* array = EValue::asArray(&value);
                if (!array || !seenArrays.insert(array).second)
                    continue;
                arrays.push_back(array);
                for (int j = 0; j < array->count(); j++) {
                    if (EValue* element = (*array)[j])
                        reach(EValue::asObject(element));
                }
            }
        }
    }
}

}  // namespace

void VyScriptObject::writeEntries(XMLDataStoreSnapshot& snapshot) const {
    SnapshotWalk walk{context ? context->host : nullptr, {this}};
    writeObject(this, snapshot, walk);
}

bool VyScriptObject::loadFromStore(VyScriptObject* object, const char* storeName, const VyStoreLocation& location) {
    if (!object || !acceptStoreName(storeName))
        return false;
    setMemberNumber(object, "is_loaded", 0.0f);
    VyScriptHost* host = object->context ? object->context->host : nullptr;
    XMLDataStore store(storeName, location.folder.c_str(), currentSaveVersion(host));
    if (!location.fallbackFolder.empty())
        store.setFallbackPath(storePath(storeName, location.fallbackFolder.c_str()));
    // A save still waiting to be written holds the newest text of the store.
    XMLDataStoreSnapshot pending;
    VyScriptObjectSaveManager* manager = VyScriptObjectSaveManager::existing();
    if (manager && manager->pendingSnapshot(store.path(), &pending))
        store.loadSnapshot(pending);
    else
        store.load();
    if (!store.isLoaded()) {
        const std::string& path = store.path();
        if (store.loadState() == EStoreLoadState::damaged && fileExists(path.c_str())) {
            // Kept for whoever wants to look at it, under a name no earlier damaged store holds;
            // the game goes on with an empty store. One that cannot be put aside stays where it
            // is (no empty store is written over it).
            std::string aside;
            if (putAsideSafely(path.c_str(), &aside))
                logMessage("Script object store \"%s\" is damaged; kept as \"%s\"", path.c_str(), aside.c_str());
            else
                logMessage("Script object store \"%s\" is damaged and could not be put aside", path.c_str());
        }
        if (store.loadState() == EStoreLoadState::missing || store.loadState() == EStoreLoadState::damaged) {
            std::error_code ignored;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
            createEmptyStore(path);
        }
        return false;
    }
    if (object->context) {
        StoreReader reader{object->context, host};
        reader.read(object, store.root());
    }
    setMemberNumber(object, "is_loaded", 1.0f);
    if (store.isDeprecated())
        callDeprecatedSave(object, store);
    return true;
}

void VyScriptObject::reset(VyScriptObject* object) {
    std::vector<VyScriptObject*> objects;
    std::vector<EArray<EValue*>*> arrays;
    gatherForReset(object, objects, arrays);
    for (EArray<EValue*>* array : arrays) {
        for (int i = 0; i < array->count(); i++) {
            if (EValue* element = (*array)[i])
                element->clear();
        }
    }
    for (VyScriptObject* emptied : objects) {
        const auto& entries = emptied->members.entries();
        for (int i = 0; i < entries.count(); i++)
            entries[i]->value.clear();
        emptied->members.removeAll();
    }
}
