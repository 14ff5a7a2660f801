#include "source/save/VySaveStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/game/KRandom.h"
#include "platform/system/KSafeFile.h"
#include "platform/system/KSystem.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/save/VySaveLookups.h"
#include "source/save/VySaveResolver.h"

namespace {

// The key of a record at file position p starts at (p + A) x M and steps by M per byte.
constexpr std::uint32_t KEY_MULTIPLIER = 0x2C1B3C6Du;
constexpr std::uint32_t KEY_OFFSET = 0x297A2D39u;

std::uint8_t xorOfBytes(std::uint32_t word) {
    return static_cast<std::uint8_t>(word ^ (word >> 8) ^ (word >> 16) ^ (word >> 24));
}

std::uint8_t rotateLeft(std::uint8_t byte, unsigned shift) {
    return shift ? static_cast<std::uint8_t>((byte << shift) | (byte >> (8 - shift))) : byte;
}

std::uint8_t rotateRight(std::uint8_t byte, unsigned shift) {
    return shift ? static_cast<std::uint8_t>((byte >> shift) | (byte << (8 - shift))) : byte;
}

// Scrambles n bytes of a record at position p from in to out (which may be the same bytes),
// or, with unscramble, restores them; returns the check byte over the scrambled bytes.
std::uint8_t scramble(const std::uint8_t* in, std::uint8_t* out, int n, std::int32_t position, bool unscramble) {
    const std::uint32_t p = static_cast<std::uint32_t>(position);
    std::uint32_t key = (p + KEY_OFFSET) * KEY_MULTIPLIER;
    std::uint8_t check = xorOfBytes(p);
    for (int i = 0; i < n; i++) {
        const std::uint8_t c = xorOfBytes(key);
        const unsigned shift = (c ^ (c >> 4)) & 7u;
        const std::uint8_t byte = in[i];
        if (unscramble) {
            check ^= byte;
            out[i] = static_cast<std::uint8_t>(rotateRight(byte, shift) ^ c);
        } else {
            out[i] = rotateLeft(static_cast<std::uint8_t>(byte ^ c), shift);
            check ^= out[i];
        }
        key += KEY_MULTIPLIER;
    }
    return check;
}

}  // namespace

VySaveStream::VySaveStream(VySaveResolver* owner)
    : content(owner), m_scratch(new std::uint8_t[SAVE_RECORD_LIMIT + 1]), m_text(new char[SAVE_RECORD_LIMIT + 1]) {}

VySaveStream::~VySaveStream() {
    std::free(m_buffer);
}

bool VySaveStream::openRead(const char* path) {
    if (m_reading || m_writing || !path)
        return false;
    // The whole file is read at once (saves are small): records are then taken from memory,
    // one copy each, without a call into the C library per record.
    // The whole path: a cut one would be another file (the opener refuses a path too long).
    std::FILE* file = openFileUtf8(makeDataPathString(path).c_str(), "rb");
    if (!file)
        return false;
    m_readBuffer.clear();
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
        m_readBuffer.insert(m_readBuffer.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    m_reading = true;
    m_readPosition = 0;
    resolving = true;
    std::int32_t first = 0;
    std::int32_t second = 0;
    if (!serializeInt(first) || !serializeInt(second) || first != second || !serializeInt(version)) {
        close();
        return false;
    }
    return true;
}

bool VySaveStream::beginWrite(std::int32_t fileVersion) {
    if (m_reading || m_writing)
        return false;
    m_writing = true;
    m_buffered = true;
    resolving = false;
    m_length = 0;
    version = fileVersion;
    std::int32_t header = static_cast<std::int32_t>(nextRandom() & 0x7FFFFFFFu);
    std::int32_t copy = header;
    return serializeInt(header) && serializeInt(copy) && serializeInt(version);
}

bool VySaveStream::openWrite(const char* path) {
    if (m_writer)
        return true;
    if (!path)
        return false;
    auto writer = std::make_unique<KSafeFileWriter>();
    if (!writer->open(makeDataPathString(path).c_str()))
        return false;
    m_writer = std::move(writer);
    m_writing = true;
    m_writePosition = 0;
    return true;
}

bool VySaveStream::close() {
    if (m_reading) {
        m_reading = false;
        std::vector<std::uint8_t>().swap(m_readBuffer);
        m_readPosition = 0;
        resolving = false;
        return true;
    }
    if (!m_writer)
        return false;
    bool written = !m_buffered || flushBuffer();
    written = written && m_writer->commit();
    if (!written)
        m_writer->abandon();
    m_writer.reset();
    m_writing = false;
    return written;
}

bool VySaveStream::flushBuffer() {
    for (std::size_t done = 0; done < m_length;) {
        const std::size_t piece = std::min(SAVE_BUFFER_STEP, m_length - done);
        if (!m_writer->write(m_buffer + done, piece))
            return false;
        done += piece;
    }
    return true;
}

bool VySaveStream::reserve(std::size_t n) {
    if (m_capacity >= m_length + n + 1)
        return true;
    const std::size_t capacity = m_capacity + SAVE_BUFFER_STEP;
    auto* grown = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (!grown)
        return false;
    if (m_length)
        std::memcpy(grown, m_buffer, m_length);
    std::free(m_buffer);
    m_buffer = grown;
    m_capacity = capacity;
    return true;
}

bool VySaveStream::serializeRecord(void* bytes, int n) {
    if (n < 0 || n >= SAVE_RECORD_LIMIT || (n > 0 && !bytes))
        return false;
    return m_writing ? writeRecord(static_cast<const std::uint8_t*>(bytes), n)
                     : readRecord(static_cast<std::uint8_t*>(bytes), n);
}

bool VySaveStream::writeRecord(const std::uint8_t* bytes, int n) {
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    if (m_buffered) {
        // Scrambled straight into the buffer, which holds the file from its first byte.
        if (!reserve(size))
            return false;
        std::uint8_t* out = m_buffer + m_length;
        out[n] = scramble(bytes, out, n, static_cast<std::int32_t>(m_length), false);
        m_length += size;
        return true;
    }
    if (!m_writer)
        return false;
    std::uint8_t* scratch = m_scratch.get();
    scratch[n] = scramble(bytes, scratch, n, static_cast<std::int32_t>(m_writePosition), false);
    if (!m_writer->write(scratch, size))
        return false;
    m_writePosition += static_cast<std::int64_t>(size);
    return true;
}

bool VySaveStream::readRecord(std::uint8_t* bytes, int n) {
    if (!m_reading)
        return false;
    const std::size_t wanted = static_cast<std::size_t>(n) + 1;
    if (m_readBuffer.size() - m_readPosition < wanted)
        return false;
    std::uint8_t* scratch = m_scratch.get();
    std::memcpy(scratch, m_readBuffer.data() + m_readPosition, wanted);
    if (scramble(scratch, scratch, n, static_cast<std::int32_t>(m_readPosition), true) != scratch[n])
        return false;
    m_readPosition += wanted;
    if (n)
        std::memcpy(bytes, scratch, static_cast<std::size_t>(n));
    return true;
}

std::int64_t VySaveStream::remainingBytes() const {
    return m_reading ? static_cast<std::int64_t>(m_readBuffer.size() - m_readPosition) : 0;
}

// Numbers travel little-endian whatever the host.
bool VySaveStream::serializeInt(std::int32_t& value) {
    std::uint8_t bytes[4];
    const auto word = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    if (!serializeRecord(bytes, 4))
        return false;
    std::uint32_t read = 0;
    for (int i = 0; i < 4; i++)
        read |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    value = static_cast<std::int32_t>(read);
    return true;
}

bool VySaveStream::serializeFloat(float& value) {
    static_assert(sizeof(float) == 4, "floats travel as IEEE singles");
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    if (!serializeInt(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool VySaveStream::serializeTime(std::int64_t& value) {
    std::uint8_t bytes[8];
    const auto word = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; i++)
        bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    if (!serializeRecord(bytes, 8))
        return false;
    std::uint64_t read = 0;
    for (int i = 0; i < 8; i++)
        read |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    value = static_cast<std::int64_t>(read);
    return true;
}

bool VySaveStream::serializeString(EInternedString& text) {
    if (m_writing) {
        const std::size_t size = text ? std::strlen(text) : 0;
        std::int32_t length = !text ? -1 : size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(size);
        if (!serializeInt(length))
            return false;
        if (length < 0)
            return true;
        if (length >= SAVE_RECORD_LIMIT)
            return false;
        return writeRecord(reinterpret_cast<const std::uint8_t*>(text), length);
    }
    std::int32_t length = 0;
    if (!serializeInt(length) || length >= SAVE_RECORD_LIMIT)
        return false;
    if (length < 0) {
        text = nullptr;
        return true;
    }
    char* buffer = m_text.get();
    if (!readRecord(reinterpret_cast<std::uint8_t*>(buffer), length))
        return false;
    buffer[length] = '\0';
    text = internString(buffer);
    return true;
}

bool VySaveStream::serializeNamePair(EInternedString& sceneName, EInternedString& name) {
    return serializeString(sceneName) && serializeString(name);
}

bool VySaveStream::serializeElementRef(ESceneElement*& element) {
    VySaveResolver::Names names;
    if (m_writing && content)
        names = content->namesOf(element);
    if (!m_writing)
        element = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        element = content->findSavedElement(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeGroupRef(ESceneGroup*& group) {
    VySaveResolver::Names names;
    if (m_writing && content)
        names = content->namesOf(group);
    if (!m_writing)
        group = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        group = content->findSavedGroup(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeSceneRef(VyScene*& scene) {
    EInternedString name = m_writing && content ? content->nameOf(scene) : nullptr;
    if (!m_writing)
        scene = nullptr;
    if (!serializeString(name))
        return false;
    if (resolving && content && name)
        scene = content->findSavedScene(name);
    return true;
}

bool VySaveStream::serializeInventoryItemRef(VyInventoryItemBase*& item) {
    EInternedString name = m_writing && content ? content->nameOf(item) : nullptr;
    if (!m_writing)
        item = nullptr;
    if (!serializeString(name))
        return false;
    if (resolving && content && name)
        item = content->findSavedInventoryItem(name);
    return true;
}

bool VySaveStream::serializeSoundRef(VySound*& sound) {
    EInternedString name = m_writing && sound ? sound->name : nullptr;
    if (!m_writing)
        sound = nullptr;
    if (!serializeString(name))
        return false;
    if (resolving)
        sound = findSavedSound(name);
    return true;
}

bool VySaveStream::serializeFunctionRef(VyScriptFunction*& function) {
    VySaveResolver::Names names;
    if (m_writing && content)
        names = content->namesOf(function);
    if (!m_writing)
        function = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        function = content->findSavedFunction(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeTaskRef(VyScriptTask*& task) {
    VySaveResolver::Names names;
    if (m_writing && content)
        names = content->namesOf(task);
    if (!m_writing)
        task = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        task = content->findSavedTask(names.scene, names.name);
    return true;
}

bool VySaveStream::serializeSignalRef(VyScriptSignal*& signal) {
    VySaveResolver::Names names;
    if (m_writing && content)
        names = content->namesOf(signal);
    if (!m_writing)
        signal = nullptr;
    if (!serializeNamePair(names.scene, names.name))
        return false;
    if (resolving && content && names.scene && names.name)
        signal = content->findSavedSignal(names.scene, names.name);
    return true;
}

namespace {

template <typename T>
T*& pointerOf(EValue& value) {
    return reinterpret_cast<T*&>(value.payload.pointer);
}

}  // namespace

bool VySaveStream::serializeValue(EValue& value, int depth) {
    if (depth >= SAVE_VALUE_DEPTH_LIMIT)
        return false;
    std::int32_t kind = value.type;
    if (!serializeInt(kind))
        return false;
    if (!m_writing) {
        // A kind whose payload is a pointer that cannot travel reads as none.
        value.payload.word = 0;
        value.type = isSavedValueKind(kind) ? static_cast<EValueType>(kind) : vtNone;
    }
    switch (kind) {
    case vtNumber: return serializeFloat(value.payload.number);
    case vtText: return serializeString(value.payload.text);
    case vtElement: return serializeElementRef(pointerOf<ESceneElement>(value));
    case vtGroup: return serializeGroupRef(pointerOf<ESceneGroup>(value));
    case vtScene: return serializeSceneRef(pointerOf<VyScene>(value));
    case vtInventoryItem: return serializeInventoryItemRef(pointerOf<VyInventoryItemBase>(value));
    case vtSound: return serializeSoundRef(pointerOf<VySound>(value));
    case vtFunction: return serializeFunctionRef(pointerOf<VyScriptFunction>(value));
    case vtTask: return serializeTaskRef(pointerOf<VyScriptTask>(value));
    case vtSignal: return serializeSignalRef(pointerOf<VyScriptSignal>(value));
    case vtTime: return serializeTime(value.payload.time);
    case vtArray: {
        if (!m_writing) {
            EArray<EValue*>* fresh = newSavedArray(content);
            if (!fresh)
                return false;
            value.payload.pointer = fresh;
        }
        auto* array = static_cast<EArray<EValue*>*>(value.payload.pointer);
        if (array)
            return serializeArray(*array, depth + 1);
        // A writer's array value without an array writes an empty array.
        std::int32_t count = 0;
        return serializeInt(count);
    }
    default: return true;
    }
}

bool VySaveStream::serializeArray(EArray<EValue*>& array, int depth) {
    if (depth >= SAVE_VALUE_DEPTH_LIMIT)
        return false;
    std::int32_t count = array.count();
    if (!serializeInt(count))
        return false;
    if (!m_writing) {
        // Every entry takes at least its presence record (two bytes): a count the rest of
        // the file cannot hold is damage, refused before anything grows.
        if (count < 0 || count > remainingBytes() / 2)
            return false;
        if (count > array.count())
            storeArrayEntry(&array, count - 1, nullptr);
    }
    for (int i = 0; i < count; i++) {
        std::uint8_t present = array[i] ? 1 : 0;
        if (!serializeByte(present))
            return false;
        if (!present)
            continue;
        if (!m_writing && !array[i]) {
            array[i] = newSavedValue(content);
            if (!array[i])
                return false;
        }
        if (!serializeValue(*array[i], depth))
            return false;
    }
    return true;
}
