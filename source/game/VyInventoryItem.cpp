/*
 * Turns an item's stored count into a whole number, and gives zero when it holds none.
 */
#include "source/game/VyInventoryItem.h"

#include "source/core/VyTextNumbers.h"

int VyInventoryItem::getCount() const {
    return count.type == vtNumber ? roundToInt(count.payload.number) : 0;
}
