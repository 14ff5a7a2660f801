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
    // Pool values are cleared when their block is made and never reused.
    ENamedValue* value = m_pool.produce();
    value->name = name;
    return m_entries.append(value);
}
