// An object that keeps its state under a node of its own in an XML save (a task, a script
// variable; scenes and elements when their state travels): the archive writes the node with the
// object's name and makes it current, then the object writes its state under it, or reads it
// back from the node the caller made current. The archive knows nothing else of the object.
#pragma once

#include "source/core/base/EInternedString.h"

class VySaveArchive;

class VyArchivedObject {
public:
    // The "name" attribute of the object's node.
    virtual EInternedString archivedName() const = 0;
    // Writes the object's state under the archive's current node, or reads it from there.
    // False when the state read is damaged.
    virtual bool serializeXml(VySaveArchive* archive) = 0;

protected:
    // Never deleted through this interface.
    ~VyArchivedObject() = default;
};
