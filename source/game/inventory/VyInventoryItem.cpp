#include "source/game/inventory/VyInventoryItem.h"

#include "source/core/base/VyTextNumbers.h"

int VyInventoryItem::getCount() const {
    return count.type == vtNumber ? roundToInt(count.payload.number) : 0;
}
