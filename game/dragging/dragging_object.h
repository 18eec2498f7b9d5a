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
// held, falls into the machine when released over the drop zone, else slides back.
class DraggingObject : public gh::Behaviour<DraggingObject> {
  public:
    // How far along the pointer's ray a held object may go, in metres: a ray that meets its
    // level near the horizon leaves it within sight.
    static constexpr float kMostDragReach = 15.0f;
    // A dropped body that stays this still (m/s) this long (s) above the rollers' level
    // (at most kLedgeDepth m below the drop zone) and away from the middle of the mouth (beyond
    // kRollerReach m) gets a push of kLedgePush m/s towards it.
    static constexpr float kStillSpeed = 0.1f;
    static constexpr float kStillTime = 0.25f;
    static constexpr float kLedgeDepth = 0.6f;
    static constexpr float kRollerReach = 0.3f;
    static constexpr float kLedgePush = 0.8f;
    float still_for = 0;
    // Let go away from the machine, it slides back to its slot over this many seconds.
    static constexpr float kReturnTime = 0.18f;
    bool returning = false;
    gh::Ref<gh::RigidBody> rb;
    bool released = false;
    bool can_drop = false;
    bool hit_bottom = false;
    int32_t material_number = 0;
    bool dropped = false;
    int32_t item_index = 0;
    gh::Vec2 grab_offset{0};  // from the pointer to the object's picture, as pressed
    float grab_height = 0;    // the world height it is carried at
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
    void fixed_update() override;
    void on_trigger_stay(const gh::Contact& c) override;
    void on_trigger_exit(const gh::Contact& c) override;
    void on_trigger_enter(const gh::Contact& c) override;
    void on_collision_enter(const gh::Contact& c) override;

    // Whether letting go now would drop the object into the machine.
    bool release_would_drop();
    void set_item_type();
    void drop();
    void piece_broke_off();
    gh::Seq pieces_pass_through_soon();
    gh::Seq go_home();
    void destroy_soon();

    void remap(const gh::CloneMap& m) override;

  private:
    // The drop zone the object is in, or the pointer's ray passes through (with `place`, the
    // object is then moved under the pointer, inside the zone); null when neither.
    gh::SceneObject* hopper_under(bool place);
    gh::SceneObject* any_hopper();
    // The hopper lights while a release would drop.
    void show_hopper_light();
    // Moves the object across the zone until all of it is inside, clear of its sides.
    void fit_inside(const gh::SceneObject& zone);
    Drops* drops();
    gh::Ref<Drops> drops_;
    gh::Ref<gh::SceneObject> hopper_;  // the drop zone it fell into
};
