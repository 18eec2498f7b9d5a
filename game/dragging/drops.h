#pragma once
// Where a dragged object reports: the machine takes the dropped object, the upgrade panel hears
// that a slot was freed. Objects can be dragged only while a scene has one of these.
#include <functional>
#include <vector>

#include "platform/engine/engine.h"

class Drops : public gh::Behaviour<Drops> {
  public:
    gh::Ref<gh::SceneObject> crush_coin_label;  // the crush's coin label, hidden as one drops
    gh::Ref<gh::SceneObject> dust;              // copied where a piece breaks off
    gh::Ref<gh::SceneObject> hopper_light;      // shown while letting go would drop the object
    std::vector<std::function<void(gh::SceneObject&)>> on_dropped;
    std::vector<std::function<void(gh::SceneObject&)>> on_piece_broke_off;  // the object cut
    std::vector<std::function<void()>> on_slot_freed;
    std::vector<std::function<void()>> on_returned;  // a let-go object starts back to its slot
};
