// The saved state of a hidden-object game, after the base scene's state: the round, the objects
// and every element's hidden-object record, in the binary save stream and in the XML archive.
// Reading rebuilds the objects and links the scene's elements to them again; the particles of
// the effects that were running are not saved and do not come back.
#include <cstring>
#include <limits>
#include <string>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyServices.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/save/VySaveArchive.h"
#include "source/save/VySaveStream.h"
#include "source/core/base/VyTextChecks.h"

namespace {

constexpr std::uint8_t TAG_BLOCK = 'H';
constexpr std::uint8_t TAG_OBJECT = 'O';
constexpr std::uint8_t TAG_ELEMENT = 'L';
constexpr std::uint8_t TAG_END = 'X';

// The stream versions that brought the header's object count, its total items and the
// record's two trailing flags.
constexpr std::int32_t VERSION_OBJECT_COUNT = 24;
constexpr std::int32_t VERSION_TOTAL_ITEMS = 32;
constexpr std::int32_t VERSION_RECORD_FLAGS = 13;

// The fewest bytes one object takes in a stream: its tag and seven items, each a record of at
// least one data byte and its check byte. A header count that more objects than this could not
// fit in the rest of the file is damage.
constexpr std::int64_t OBJECT_RECORD_BYTES = 16;

// The rounds a game can have: the script's start takes its round numbers as 16-bit values.
constexpr std::int32_t FEWEST_ROUNDS = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t MOST_ROUNDS = std::numeric_limits<std::int16_t>::max();

// Holds a number read from a save within what the game can have made, with a log line when it
// was not.
void holdSaved(std::int32_t& value, std::int32_t lowest, std::int32_t highest, const char* what) {
    if (value >= lowest && value <= highest)
        return;
    const std::int32_t saved = value;
    value = value < lowest ? lowest : highest;
    logMessage("Saved hidden-object count out of range: %s %d taken as %d", what, saved, value);
}

// After a read: the rounds within what a start can give, and each object's finds within its
// instances, so that counting on from them (the next round, a strikeout's find, the list's
// remaining count) stays in range and the game can finish.
void holdSavedCounts(VySceneHo* scene) {
    holdSaved(scene->totalIterations, FEWEST_ROUNDS, MOST_ROUNDS, "total iterations");
    holdSaved(scene->currentIteration, 0, MOST_ROUNDS, "current iteration");
    for (VySceneHOItem* object : scene->objects) {
        const std::int32_t instances = object->instances.count();
        holdSaved(object->foundCount, 0, instances, object->name);
        holdSaved(object->lastFoundIndex, 0, instances, object->name);
    }
    // A disappearance counts up from where a pick starts it: a timer below that start would keep
    // the item disappearing (and its name from being struck out) for up to 2^31 ticks.
    for (ESceneElement* element : scene->elements) {
        VySceneElementHoInfo* record = element ? element->hoInfo : nullptr;
        if (record && record->disappearing)
            holdSaved(record->disappearTimer, HO_DISAPPEAR_START, std::numeric_limits<std::int32_t>::max(),
                      "disappear timer");
    }
}

bool isSerialized(const ESceneElement* element) {
    const EValue& value = element->noSerializeValue;
    return !(value.type == vtNumber && value.payload.number != 0.0f);
}

// Copies a saved object name into the object's field. A name that does not fit was not written
// by this engine (the names it keeps are shorter): false, and nothing is copied.
bool takeSavedName(char (&target)[VySceneHOItem::NAME_SIZE], const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    if (length >= sizeof(target)) {
        logMessage("Saved hidden-object name longer than %d bytes refused", VySceneHOItem::NAME_SIZE - 1);
        return false;
    }
    std::memcpy(target, name ? name : "", length);
    target[length] = '\0';
    return true;
}

// A byte-sized flag in both directions.
bool flagItem(VySaveStream* stream, std::uint8_t& flag) {
    return stream->serializeByte(flag);
}
bool boolItem(VySaveStream* stream, bool& flag) {
    std::uint8_t byte = flag ? 1 : 0;
    if (!stream->serializeByte(byte))
        return false;
    flag = byte != 0;
    return true;
}

// The object's part of the stream, after its tag.
bool serializeObject(VySaveStream* stream, VySceneHOItem* object) {
    EInternedString name = stream->isWriting() ? internString(object->name) : nullptr;
    if (!stream->serializeString(name))
        return false;
    if (!stream->isWriting() && !takeSavedName(object->name, name))
        return false;
    return stream->serializeInt(object->Index) && stream->serializeInt(object->lastFoundIndex) &&
           stream->serializeInt(object->foundCount) && boolItem(stream, object->hasTarget) &&
           boolItem(stream, object->nameDrawn) && stream->serializeFloat(object->alpha);
}

// The record's part of the stream; the name of its object travels last.
bool serializeRecord(VySaveStream* stream, VySceneElementHoInfo* record, EInternedString* objectName) {
    if (!flagItem(stream, record->found) || !stream->serializeInt(record->foundIndex) ||
        !flagItem(stream, record->disappearing) || !flagItem(stream, record->strikingOut) ||
        !stream->serializeInt(record->disappearTimer) || !stream->serializeFloat(record->strikeoutWidth) ||
        !stream->serializeFloat(record->disappearHeight) || !stream->serializeFloat(record->minX) ||
        !stream->serializeFloat(record->minY) || !stream->serializeFloat(record->maxX) ||
        !stream->serializeFloat(record->maxY))
        return false;
    if (stream->version >= VERSION_RECORD_FLAGS &&
        (!flagItem(stream, record->foundTriggered) || !flagItem(stream, record->inThisGame)))
        return false;
    return stream->serializeString(*objectName);
}

// Typed value nodes by name: written under the current node, or read from the child of that
// name (a missing child keeps the value).
template <typename Item>
void namedItem(VySaveArchive* archive, VySaveName name, Item item) {
    if (archive->isWriting()) {
        item(name);
    } else if (archive->enterChild(name.text())) {
        item(nullptr);
        archive->leaveChild();
    }
}

void archiveBool(VySaveArchive* archive, VySaveName name, bool& value) {
    namedItem(archive, name, [&](VySaveName n) { archive->serializeBool(value, n); });
}
void archiveFlag(VySaveArchive* archive, VySaveName name, std::uint8_t& value) {
    bool flag = value != 0;
    archiveBool(archive, name, flag);
    value = flag ? 1 : 0;
}
void archiveInt(VySaveArchive* archive, VySaveName name, std::int32_t& value) {
    namedItem(archive, name, [&](VySaveName n) { archive->serializeInt(value, n); });
}
void archiveFloat(VySaveArchive* archive, VySaveName name, float& value) {
    namedItem(archive, name, [&](VySaveName n) { archive->serializeFloat(value, n); });
}

void archiveObject(VySaveArchive* archive, VySceneHOItem* object) {
    EInternedString name = archive->isWriting() ? internString(object->name) : nullptr;
    namedItem(archive, "Name", [&](VySaveName n) { archive->serializeString(name, n); });
    if (!archive->isWriting() && name)
        takeSavedName(object->name, name);
    archiveInt(archive, "_Index", object->Index);
    archiveInt(archive, "_LastFoundIndex", object->lastFoundIndex);
    archiveInt(archive, "_FoundCount", object->foundCount);
    archiveBool(archive, "_HasTarget", object->hasTarget);
    archiveBool(archive, "_ShownInInventory", object->nameDrawn);
    archiveFloat(archive, "_CurrentAlpha", object->alpha);
}

void archiveRecord(VySaveArchive* archive, VySceneElementHoInfo* record) {
    archiveFlag(archive, "_HOFound", record->found);
    archiveInt(archive, "_HOFoundIndex", record->foundIndex);
    archiveFlag(archive, "_HOIsDisappearing", record->disappearing);
    archiveFlag(archive, "_HOIsStrikingout", record->strikingOut);
    archiveInt(archive, "_HODisappearTimer", record->disappearTimer);
    archiveFloat(archive, "_HOStrikeoutWidth", record->strikeoutWidth);
    archiveFloat(archive, "_HODisappearHeight", record->disappearHeight);
    archiveFloat(archive, "_HODisappearMinPoint.x", record->minX);
    archiveFloat(archive, "_HODisappearMinPoint.y", record->minY);
    archiveFloat(archive, "_HODisappearMaxPoint.x", record->maxX);
    archiveFloat(archive, "_HODisappearMaxPoint.y", record->maxY);
    archiveFlag(archive, "_HOFoundTriggered", record->foundTriggered);
    archiveFlag(archive, "_WasInLastHo", record->inThisGame);
}

// Particles do not travel with a save: what the record still points at is let go.
void dropParticles(VySceneElementHoInfo* record) {
    auto drop = [](VyParticleSystemInstance*& particle) {
        if (particle)
            particle->loop = false;
        particle = nullptr;
    };
    drop(record->strikeoutParticle);
    for (VyParticleSystemInstance*& particle : record->dissolveParticles)
        drop(particle);
}

}  // namespace

VySceneElementHoInfo* VySceneHo::savedRecordOf(ESceneElement* element) {
    if (!element->hoInfo) {
        element->hoInfo = hoInfoPool.produce();
        element->hoInfo->reset(element);
    }
    return element->hoInfo;
}

void VySceneHo::relinkSavedElement(ESceneElement* element) {
    if (!startsWith(element->name, "ho_") || !element->hoInfo)
        return;
    char objectName[VySceneHOItem::NAME_SIZE];
    copyObjectName(objectName, element->name);
    VySceneHOItem* object = findObject(objectName);
    if (!object)
        return;
    VySceneElementHoInfo* record = element->hoInfo;
    const std::string target = std::string("target_") + element->name;
    record->target = findElementByText(target.c_str());
    if (record->target)
        object->hasTarget = true;
    const std::string picked = std::string("picked_") + element->name;
    if (ESceneElement* twin = findElementByText(picked.c_str())) {
        twin->visible = false;
        record->picked = twin;
    } else {
        record->picked = element;
    }
    if (record->found || record->foundTriggered)
        element->visible = false;
    dropParticles(record);
    if (record->picked->hoInfo)
        dropParticles(record->picked->hoInfo);
    record->object = object;
    if (record->target && record->target->hoInfo)
        record->target->hoInfo->source = element;
    if (object->instances.indexOf(element) < 0)
        object->instances.append(element);
}

bool VySceneHo::serializeBinary(VySaveStream* stream) {
    if (!stream || !VyScene::serializeBinary(stream))
        return false;
    if (stream->isWriting()) {
        std::uint8_t tag = TAG_BLOCK;
        std::uint8_t startedFlag = started ? 1 : 0;
        std::uint8_t finishedFlag = finished ? 1 : 0;
        std::int32_t count = objects.count();
        if (!stream->serializeByte(tag) || !stream->serializeByte(startedFlag) ||
            !stream->serializeByte(finishedFlag) || !stream->serializeInt(currentIteration) ||
            !stream->serializeInt(totalIterations) || !stream->serializeInt(listSlots))
            return false;
        if (stream->version >= VERSION_OBJECT_COUNT && !stream->serializeInt(count))
            return false;
        if (stream->version >= VERSION_TOTAL_ITEMS && !stream->serializeValue(totalItems))
            return false;
        for (VySceneHOItem* object : objects) {
            tag = TAG_OBJECT;
            if (!stream->serializeByte(tag) || !serializeObject(stream, object))
                return false;
        }
        for (ESceneElement* element : elements) {
            if (!isSerialized(element))
                continue;
            tag = TAG_ELEMENT;
            EInternedString name = element->name;
            std::uint8_t hasRecord = element->hoInfo ? 1 : 0;
            if (!stream->serializeByte(tag) || !stream->serializeString(name) || !stream->serializeByte(hasRecord))
                return false;
            if (!hasRecord)
                continue;
            EInternedString objectName =
                element->hoInfo->object ? internString(element->hoInfo->object->name) : nullptr;
            if (!serializeRecord(stream, element->hoInfo, &objectName))
                return false;
        }
        tag = TAG_END;
        return stream->serializeByte(tag);
    }

    const bool read = readBinaryBlock(stream);
    holdSavedCounts(this);
    return read;
}

bool VySceneHo::readBinaryBlock(VySaveStream* stream) {
    std::int32_t savedCount = 0;
    for (;;) {
        std::uint8_t tag = 0;
        if (!stream->serializeByte(tag))
            return false;
        if (tag == TAG_END)
            return true;
        if (tag == TAG_BLOCK) {
            std::uint8_t startedFlag = 0;
            std::uint8_t finishedFlag = 0;
            std::int32_t iteration = 0;
            std::int32_t iterations = 0;
            std::int32_t slots = 0;
            std::int32_t count = 0;
            if (!stream->serializeByte(startedFlag) || !stream->serializeByte(finishedFlag) ||
                !stream->serializeInt(iteration) || !stream->serializeInt(iterations) || !stream->serializeInt(slots))
                return false;
            if (stream->version >= VERSION_OBJECT_COUNT) {
                if (!stream->serializeInt(count))
                    return false;
                // A count the rest of the file cannot hold is damage, refused before it is used.
                if (count < 0 || count > stream->remainingBytes() / OBJECT_RECORD_BYTES)
                    return false;
            }
            EValue total;
            if (stream->version >= VERSION_TOTAL_ITEMS && !stream->serializeValue(total))
                return false;
            started = startedFlag != 0;
            finished = finishedFlag != 0;
            currentIteration = iteration;
            totalIterations = iterations;
            listSlots = slots;
            savedCount = count;
            if (stream->version >= VERSION_TOTAL_ITEMS) {
                totalItems = total;
                totalPending = false;
            }
            // The silhouette bar is not saved: it fills again from the objects read.
            clearSilhouettes();
            clearObjects();
            continue;
        }
        if (tag == TAG_OBJECT) {
            auto* object = new VySceneHOItem();
            object->scene = this;
            if (!serializeObject(stream, object)) {
                delete object;
                return false;
            }
            assignSlot(object, object->Index, savedCount);
            objects.append(object);
            continue;
        }
        if (tag == TAG_ELEMENT) {
            EInternedString name = nullptr;
            std::uint8_t hasRecord = 0;
            if (!stream->serializeString(name) || !stream->serializeByte(hasRecord))
                return false;
            ESceneElement* element = name ? findElement(name) : nullptr;
            if (hasRecord) {
                VySceneElementHoInfo dropped;
                VySceneElementHoInfo* record = element ? savedRecordOf(element) : &dropped;
                EInternedString objectName = nullptr;
                if (!serializeRecord(stream, record, &objectName))
                    return false;
                if (element)
                    record->object = objectName ? findObject(objectName) : nullptr;
            }
            if (element)
                relinkSavedElement(element);
            continue;
        }
        return false;
    }
}

bool VySceneHo::serializeXml(VySaveArchive* archive) {
    VyScene::serializeXml(archive);
    if (!archive || !archive->currentNode)
        return true;
    const VySaveNode scene = archive->currentNode;
    std::int32_t count = objects.count();
    archiveBool(archive, "_IsHOStarted", started);
    archiveBool(archive, "_IsHOFinished", finished);
    archiveInt(archive, "_HOCurrentIteration", currentIteration);
    archiveInt(archive, "_HOTotalIterations", totalIterations);
    archiveInt(archive, "_HOTotalItems", listSlots);
    archiveInt(archive, "VyItemsCount", count);
    namedItem(archive, "_ExtrasTotalItems", [&](VySaveName n) { archive->serializeValue(totalItems, n); });

    if (archive->isWriting()) {
        archive->appendChild("HO_ITEMS");
        const VySaveNode items = archive->currentNode;
        for (VySceneHOItem* object : objects) {
            archive->currentNode = items;
            archive->appendChild("VyItem", "name", internString(object->name));
            archiveObject(archive, object);
        }
        archive->currentNode = scene;
        archive->appendChild("HO_ELEMENTS");
        const VySaveNode list = archive->currentNode;
        for (ESceneElement* element : elements) {
            if (!isSerialized(element) || !element->hoInfo)
                continue;
            archive->currentNode = list;
            archive->appendChild("VyElement");
            const VySaveNode entry = archive->currentNode;
            ESceneElement* reference = element;
            archive->serializeElementRef(reference);
            archive->currentNode = entry;
            VySceneHOItem* object = element->hoInfo->object;
            archive->appendChild("VyInfo", object ? VySaveName("name") : VySaveName(nullptr),
                                 object ? internString(object->name) : nullptr);
            archiveRecord(archive, element->hoInfo);
        }
        archive->currentNode = scene;
        return true;
    }

    totalPending = false;
    clearSilhouettes();
    clearObjects();
    if (archive->enterChild("HO_ITEMS")) {
        // The count places the objects as a list of that many: one that no list of the objects
        // read could be (negative, or more than there are) is taken from the objects themselves.
        std::int32_t items = 0;
        for (pugi::xml_node item = archive->currentNode.child("VyItem"); item; item = item.next_sibling("VyItem"))
            items++;
        if (count < 0 || count > items)
            count = items;
        archive->forEachChild("VyItem", [&] {
            auto* object = new VySceneHOItem();
            object->scene = this;
            archiveObject(archive, object);
            if (!object->name[0]) {
                delete object;
                return;
            }
            assignSlot(object, object->Index, count);
            objects.append(object);
        });
        archive->leaveChild();
    }
    if (archive->enterChild("HO_ELEMENTS")) {
        archive->forEachChild("VyElement", [&] {
            const VySaveNode entry = archive->currentNode;
            ESceneElement* element = nullptr;
            if (pugi::xml_node reference = entry.first_child()) {
                archive->currentNode = reference;
                archive->serializeElementRef(element);
                archive->currentNode = entry;
            }
            if (!element || element->scene != this || !archive->enterChild("VyInfo"))
                return;
            VySceneElementHoInfo* record = savedRecordOf(element);
            archiveRecord(archive, record);
            EInternedString objectName = archive->attributeName("name");
            record->object = objectName ? findObject(objectName) : nullptr;
            archive->currentNode = entry;
            relinkSavedElement(element);
        });
        archive->leaveChild();
    }
    holdSavedCounts(this);
    return true;
}
