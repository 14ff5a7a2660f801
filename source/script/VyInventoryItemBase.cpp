/*
 * Gives C++ callers the script-held count as an int.
 */
#include "source/script/VyInventoryItemBase.h"

#include "source/core/base/VyTextNumbers.h"

int VyInventoryItemBase::getCount() const {
    return count.type == vtNumber ? roundToInt(count.payload.number) : 0;
}
