// Setting a script object's members from the engine's code.
#pragma once

#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptRecords.h"
// Sets the object's member of that name (made when missing) to a number.
inline void setMemberNumber(VyScriptObject* object, const char* name, float number) {
    if (EValue* member = object->getMember(internString(name), true))
        member->setNumber(number);
}
