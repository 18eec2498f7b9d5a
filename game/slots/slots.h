#pragma once
// The slots on the table: placing objects on them, and merging two equal objects into the next
// one of the catalogue. The first object goes on 0.2 s after the first frame.
#include <functional>
#include <vector>

#include "platform/engine/engine.h"

class Slot;

class Slots : public gh::Behaviour<Slots> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    std::vector<ObjRef> slots;      // the table's slots, each with a Slot
    std::vector<ObjRef> catalogue;  // object templates in catalogue order
    std::vector<ObjRef> placeable;  // the templates objects are placed from
    int32_t last_spawn_slot = 0;    // the slot the last new object went on
    int32_t spawn_object = 0;       // the template new objects are placed from
    bool merging = false;           // a merge is under way
    bool row_started = false;       // the start-up object has been placed
    // Told whether a slot is free for one more object, and whether a merge may start now.
    std::vector<std::function<void(bool)>> on_add_allowed;
    std::vector<std::function<void(bool)>> on_merge_allowed;

    Slots();
    Slots(const Slots&);

    // Every template goes in, bought or not, in catalogue order; each learns its own index.
    void refresh_placeable();
    // A new object on the first free slot.
    void add_object();
    // Object `object_index` on slot `slot_index`, when that slot is free.
    void add_object(int slot_index, int object_index);
    void check_object_count();
    void place_first_object_soon();
    gh::Seq first_object();

    void merge_pair();
    void check_merge();
    void allow_merge(bool on);
    gh::Seq merge(ObjRef a, ObjRef b, int target);
    // Empties `slot` and places object `target` on it, with the merge effect.
    void merge_into(Slot& slot, int target);
};
