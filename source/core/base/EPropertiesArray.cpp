#include "source/core/base/EPropertiesArray.h"

EPropertiesArray::~EPropertiesArray() {
    m_entries.removeAll();
}

ENamedValue* EPropertiesArray::findOrAdd(EInternedString name, bool add) {
    if (ENamedValue* found = m_entries.find(name))
        return found;
    if (!add)
        return nullptr;
    return this->add(name);
}

ENamedValue* EPropertiesArray::add(EInternedString name) {
    // Values are cleared when their run or block is made and never reused.
    ENamedValue* value = nullptr;
    if (m_firstRunUsed < FIRST_RUN_VALUES) {
        if (!m_firstRun)
            m_firstRun = std::make_unique<ENamedValue[]>(FIRST_RUN_VALUES);
        value = &m_firstRun[m_firstRunUsed++];
    } else {
        value = m_pool.produce();
    }
    value->name = name;
    return m_entries.append(value);
}
