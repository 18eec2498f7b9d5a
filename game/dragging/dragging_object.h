#pragma once
#include "game/dragging/object_type.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

class Slot;
class Drops;

// A blade that objects pass through as a trigger; the machine's trigger blades carry this mark.
// An object that touches one makes its box collider solid.
class TriggerBlade {
  public:
    virtual ~TriggerBlade() = default;
};

// Every object that can be fed to the machine: rests on its slot, follows the pointer while
// held, falls into the machine when released over the drop zone, else jumps back.
class DraggingObject : public gh::Behaviour<DraggingObject> {
  public:
    gh::Ref<gh::RigidBody> rb;
    bool released = false;
    bool can_drop = false;
    bool hit_bottom = false;
    int32_t material_number = 0;
    bool dropped = false;
    int32_t item_index = 0;
    float factor = 0.1f;
    gh::Vec3 start_position{0};
    gh::Vec3 down_point{0};
    float depth = 0;
    gh::Vec3 pointer_world{0};
    float held_scale = 0;
    gh::Ref<Slot> slot;  // the slot it rests on
    gh::Vec3 rest_position{0};
    gh::Vec3 rest_scale{1};
    ObjectType material = ObjectType::Stone;

    DraggingObject();
    DraggingObject(const DraggingObject&);

    void start() override;
    void on_pointer_down() override;
    void on_pointer_drag() override;
    void on_pointer_up() override;
    void on_trigger_stay(const gh::Contact& c) override;
    void on_trigger_exit(const gh::Contact& c) override;
    void on_trigger_enter(const gh::Contact& c) override;
    void on_collision_enter(const gh::Contact& c) override;

    void set_item_type();
    void drop();
    void piece_broke_off();
    gh::Seq pieces_pass_through_soon();
    void destroy_soon();

    void remap(const gh::CloneMap& m) override;

  private:
    // Over the drop zone at release: the object inside it, or the pointer's ray through it
    // (then the object is moved under the pointer, inside the zone).
    bool over_hopper();
    Drops* drops();
    gh::Ref<Drops> drops_;
};
