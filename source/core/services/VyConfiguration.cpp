#include "source/core/services/VyConfiguration.h"

#include <cstring>
#include <string>

#include "platform/system/KSystem.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/services/VyFileData.h"
#include "platform/system/KSafeFile.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextLineReader.h"
#include "source/core/base/VyTextNumbers.h"

VyConfiguration::VyConfiguration() {
    kind = RESOURCE_KIND_CONFIGURATION;
}

VyConfiguration::VyConfiguration(const char* filePath) {
    init(nullptr, filePath, RESOURCE_KIND_CONFIGURATION);
}

VyConfiguration::~VyConfiguration() {
    unload();
}

void VyConfiguration::load(VyResourceManager* manager) {
    (void)manager;
    KSysLockAutoRelease guard(&configurationLock);
    m_values.removeAll();
    if (!m_pool)
        m_pool = std::make_unique<EProducer<VyConfigurationValue>>();
    VyFileData file;
    if (path && file.load(path)) {
        VyTextLineReader reader;
        reader.setText(reinterpret_cast<const char*>(file.data));
        file.release();
        std::string name;
        while (reader.readLine()) {
            const char* line = reader.line();
            if (!line[0] || line[0] == ';')
                continue;
            const char* equals = std::strchr(line, '=');
            const char* text = equals ? equals + 1 : line;
            name.assign(line, equals ? static_cast<size_t>(equals - line) : 0);

            VyConfigurationValue* value = m_pool->produce();
            *value = VyConfigurationValue{};
            value->name = internString(name.c_str());
            size_t length = std::strlen(text);
            if (length < static_cast<size_t>(VyConfigurationValue::INLINE_CAPACITY))
                std::memcpy(value->inlineText, text, length + 1);
            else
                value->longText = getStringTable()->storeString(text);
            // The numeric forms come from the inline text: a long text has both forms 0.
            value->floatValue = textToFloat(value->inlineText);
            value->intValue = textToInt(value->inlineText);
            m_values.append(value);
        }
    }
    m_loaded = true;
}

void VyConfiguration::unload() {
    KSysLockAutoRelease guard(&configurationLock);
    m_loaded = false;
    m_values.removeAll();
    m_pool.reset();
}

VyConfigurationValue* VyConfiguration::findValue(const char* key) const {
    if (!key)
        return nullptr;
    EInternedString interned = findInternedString(key);
    if (!interned)
        return nullptr;
    return m_values.find(interned);
}

const char* VyConfiguration::getText(const char* key, const char* defaultText) const {
    VyConfigurationValue* value = findValue(key);
    return value ? value->getText() : defaultText;
}

VyConfigurationValue* VyConfiguration::addValue(const char* valueName) {
    KSysLockAutoRelease guard(&configurationLock);
    if (!m_pool)
        m_pool = std::make_unique<EProducer<VyConfigurationValue>>();
    VyConfigurationValue* value = m_pool->produce();
    *value = VyConfigurationValue{};
    value->name = valueName ? internString(valueName) : nullptr;
    m_values.append(value);
    return value;
}

bool VyConfiguration::save() {
    KSysLockAutoRelease guard(&configurationLock);
    if (!path)
        return false;
    // A path the data layer cannot hold whole is refused: cut, it would name another file,
    // which the write would replace (and the read side would never find this one).
    const std::string whole = makeDataPathString(path);
    if (whole.size() >= MAX_PATH) {
        logMessage("Game: cannot save configuration '%s', path too long, ERROR", whole.c_str());
        return false;
    }
    const char* target = whole.c_str();

    std::string text;
    for (VyConfigurationValue* value : m_values) {
        if (value->name && value->name[0]) {
            text += value->name;
            text += '=';
        }
        text += value->getText();
        text += '\n';
    }

    // Written beside the target and renamed over it, so a failed write never leaves a cut
    // or empty configuration behind.
    bool ok = writeFileSafely(target, text.data(), text.size());
    if (!ok)
        logMessage("Game: cannot save configuration '%s', ERROR", target);
    return ok;
}
