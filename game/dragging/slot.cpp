/*
 * Empties a slot, clearing reference and number together because DragHint tests both.
 */
#include "game/dragging/slot.h"

void Slot::clear() {
    if (held) engine().destroy(*held);
    held.reset();
    object_number = 0;
}
