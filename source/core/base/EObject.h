// Root class of the base library's objects that are deleted through a base pointer.
#pragma once

class EObject {
public:
    virtual ~EObject() = default;
};
