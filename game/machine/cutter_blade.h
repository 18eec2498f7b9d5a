#pragma once
// The machine's blades and the objects' side of cutting.
#include "game/dragging/dragging_object.h"
#include "platform/engine/engine.h"
#include "platform/slicer/slicing.h"

// On each object: asks for a cut whenever the object touches a knife; the first touch starts
// the crush check.
class Machine;
class Sounds;
class Vibration;

class KnifeContact : public gh::Behaviour<KnifeContact> {
  public:
    gh::Ref<gh::Sliceable> sliceable;
    bool cutting = false;
    double first_cut_time = -1;  // game time of the object's first knife contact; pieces keep it

    void start() override;
    void on_trigger_enter(const gh::Contact& c) override;
    void on_collision_enter(const gh::Contact& c) override;
    gh::Seq slice_after_frame(gh::Ref<gh::Knife> knife);
    void remap(const gh::CloneMap& m) override { m.fix(sliceable); }

  private:
    gh::Ref<Machine> machine_;
    gh::Ref<Sounds> sound_;
    gh::Ref<Vibration> vibration_;
};

// The slicer's sliceable with the game's hook: a finished cut dusts the object.
class ObjectSliceable : public gh::Behaviour<ObjectSliceable, gh::Sliceable> {
  public:
  protected:
    void on_slice_begin() override {}
    void prepare_slice(gh::CutPlane&) override {}
    void on_slice_finished(const gh::SliceResult& result) override;
};

// A trigger blade: renews its knife's stroke every physics step.
class CutterBlade : public gh::Behaviour<CutterBlade>, public TriggerBlade {
  public:
    gh::Ref<gh::Knife> blade_knife;
    int32_t slice_id = 0;
    bool wait_for_cut = true;
    float explosion_force = 0.01f;
    float explosion_radius = 1.0f;

    void awake() override;
    void start() override;
    void fixed_update() override;
    void cut();
    void push_pieces();
    void check_pieces();
    gh::Seq swing();
    void remap(const gh::CloneMap& m) override { m.fix(blade_knife); }
};

// A solid blade: cuts what it collides with, throttled by the slicer's minimum delay.
// Marks the knife that spans the gap between the rollers at its narrowest. It cuts only what
// has touched no knife yet: a thin object falling edge-on between the rings of blades would
// otherwise drop through whole and its crush would never count.
class GapKnife : public gh::Behaviour<GapKnife> {};

class ColliderBlade : public gh::Behaviour<ColliderBlade> {
  public:
    gh::Ref<gh::Knife> blade_knife;
    int32_t slice_id = 0;

    ColliderBlade();
    ColliderBlade(const ColliderBlade&) = default;
    void awake() override;
    void start() override;
    void cut();
    void on_collision_enter(const gh::Contact& c) override;
    void on_collision_stay(const gh::Contact& c) override;
    void BladeCutter(const gh::Contact& c);
    void remap(const gh::CloneMap& m) override { m.fix(blade_knife); }
};

// Fracture settings of a blade; its handlers do nothing.
class BladeCutObject : public gh::Behaviour<BladeCutObject> {
  public:
    float InfluenceRadius = 1.0f;
    float Force = 1.0f;
    bool CheckStructureIntegrity = false;
    bool MoveManually = false;
    gh::Vec3 PosStart{0}, PosEnd{0};
    float MoveDuration = 2.0f;
};
