// A loaded ".cfg" file: key=value lines in file order, looked up by interned key (the
// first of duplicate keys wins). Lines that are empty or start with ';' are skipped;
// nothing is trimmed; a line without '=' is a value with the empty name. A configuration is
// a file-backed resource: its name and path are the interned file path.
#pragma once

#include <memory>

#include "source/core/base/ENamedArray.h"
#include "source/core/base/EProducer.h"
#include "source/core/services/VyConfigurationValue.h"
#include "source/core/services/VyResource.h"

class VyConfiguration : public VyResource {
public:
    // As a pool makes it: no name until VyResource::init.
    VyConfiguration();
    // filePath: the configuration's data path (relative to the data folder, or absolute),
    // interned as the resource's name and path.
    explicit VyConfiguration(const char* filePath);
    ~VyConfiguration() override;

    // File-backed: reloaded only when the file changed.
    int sourceKind() override { return RESOURCE_SOURCE_FILE; }
    // Reads the file through the resource layer; a missing file leaves the configuration
    // loaded and empty. The manager is not needed.
    void load(VyResourceManager* manager = nullptr) override;
    // Forgets every value and frees the pool.
    void unload() override;
    bool isLoaded() const { return m_loaded; }
    EInternedString getPath() const { return path; }

    // The first value named key (looked up in the string table, never added), or null.
    VyConfigurationValue* findValue(const char* key) const;
    const char* getText(const char* key, const char* defaultText) const;
    // A new empty value named valueName (null: no name) at the end of the list.
    VyConfigurationValue* addValue(const char* valueName);
    // Writes every value as "name=text" (or the text alone for a nameless value) into the
    // loose file under the data folder, through a temporary file renamed over it.
    // False (and a log line) when it cannot be written.
    bool save();

    const ENamedArray<VyConfigurationValue*>& values() const { return m_values; }
    // The growth step of the value list (a table known to be long grows in larger steps).
    void setValueGrowStep(int step) { m_values.setGrowStep(step); }

private:
    ENamedArray<VyConfigurationValue*> m_values{10};
    std::unique_ptr<EProducer<VyConfigurationValue>> m_pool VY_GUARDED_BY(configurationLock);
    bool m_loaded = false;
};
