/*
 * Hands out value records from one run of fixed size first, then from pool blocks, and lists each
 * in m_entries. Neither the run nor a block is ever resized, so a record keeps its address as the
 * table grows.
 */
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

void EPropertiesArray::reserve(int count) {
    // The run's pointer marks it as made: after one add() the run of 8 exists, and a later
    // reserve(100) changes nothing.
    if (count <= 0 || m_firstRun || m_pool)
        return;
    m_firstRun = std::make_unique<ENamedValue[]>(static_cast<size_t>(count));
    m_firstRunSize = count;
    if (m_entries.isEmpty())
        m_entries.reserve(count);
}

ENamedValue* EPropertiesArray::add(EInternedString name) {
    // Values are cleared when their run or block is made and never reused.
    ENamedValue* value = nullptr;
    if (!m_firstRun) {
        m_firstRun = std::make_unique<ENamedValue[]>(FIRST_RUN_VALUES);
        m_firstRunSize = FIRST_RUN_VALUES;
    }
    if (m_firstRunUsed < m_firstRunSize) {
        value = &m_firstRun[m_firstRunUsed++];
    } else {
        if (!m_pool)
            m_pool = std::make_unique<EProducer<ENamedValue>>();
        value = m_pool->produce();
    }
    value->name = name;
    return m_entries.append(value);
}
