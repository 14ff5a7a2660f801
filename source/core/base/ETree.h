// A tree node: a value (not owned) and its child nodes (owned), walked value first, then the
// children in order.
#pragma once

#include "source/core/base/EArray.h"

template <typename T>
class ETree {
public:
    explicit ETree(T* value = nullptr) : m_value(value) {}
    // Deletes the child nodes (recursively), then frees the child list.
    ~ETree() { m_children.deleteAll(); }
    ETree(const ETree&) = delete;
    ETree& operator=(const ETree&) = delete;

    T* value() const { return m_value; }
    void setValue(T* value) { m_value = value; }
    EArray<ETree<T>*>& children() { return m_children; }
    const EArray<ETree<T>*>& children() const { return m_children; }

    // A new child node holding value, appended to the children.
    ETree<T>* addChild(T* value) { return m_children.append(new ETree<T>(value)); }

    // Calls fn(value) on the value when set, then walks every child subtree in order.
    template <typename Fn>
    void forEach(Fn&& fn) const {
        if (m_value)
            fn(m_value);
        for (const ETree<T>* child : m_children)
            child->forEach(fn);
    }

private:
    T* m_value;
    EArray<ETree<T>*> m_children{10};
};
