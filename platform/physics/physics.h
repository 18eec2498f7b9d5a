#pragma once
// Rigid body physics on Bullet, behind the collider and rigid body components the game uses.
//
// Units: one world unit is one metre, seconds, kilograms; gravity is (0, -9.81, 0). The game's
// objects are 0.3-1 m across and slicer pieces a few centimetres, so shapes use small collision
// margins instead of Bullet's 4 cm: 4 mm, at most a tenth of a hull's thinnest extent, always
// kept inside the shape (a hull is shrunk by its margin first), so shapes keep their size.
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/scene.h"

namespace gh {

class PhysicsWorld;
class RigidBody;

// Where a collider or a body sits in a world; a copy starts outside every world.
struct WorldSlot {
    PhysicsWorld* world = nullptr;
    int id = -1;
};

enum class ForceMode {
    Force,           // newtons, spread over the next fixed step
    Acceleration,    // like Force, ignoring mass
    Impulse,         // newton-seconds, at once
    VelocityChange,  // like Impulse, ignoring mass
};

// Base of the collider components. A collider belongs to the nearest enabled RigidBody on its
// object or an ancestor; without one it is static (code may still move it: it follows its
// object every fixed step). Shapes follow the object's world (lossy) scale. On a template, or
// anything under one, colliders and bodies are only their settings: they join no world and
// forces do nothing, until a copy is made.
class Collider : public Component {
  public:
    Collider() = default;
    Collider(const Collider&) = default;
    ~Collider() override;

    bool is_trigger() const { return trigger_; }
    void set_trigger(bool on);
    // The body this collider moves with, or null when static (as of the last physics step).
    RigidBody* attached_rigidbody() const;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

  protected:
    void shape_changed();  // subclasses call this when their geometry changes

  private:
    friend class PhysicsWorld;
    Fresh<WorldSlot> slot_;
    bool trigger_ = false;
};

class BoxCollider : public Behaviour<BoxCollider, Collider> {
  public:
    const Vec3& center() const { return center_; }
    const Vec3& size() const { return size_; }
    void set_center(const Vec3& c);
    void set_size(const Vec3& s);

  private:
    Vec3 center_{0};
    Vec3 size_{1};
};

// Convex parts, each a cloud of hull points in the object's local space (the hull of the
// points is used; interior points are harmless). Several parts make one compound shape.
class MeshCollider : public Behaviour<MeshCollider, Collider> {
  public:
    using Parts = std::vector<std::vector<Vec3>>;
    const Parts& parts() const { return parts_; }
    void set_parts(Parts parts);

  private:
    Parts parts_;
};

class RigidBody : public Behaviour<RigidBody> {
  public:
    RigidBody() = default;
    RigidBody(const RigidBody&) = default;  // settings and velocities; pending forces stay behind
    ~RigidBody() override;

    float mass() const { return mass_; }
    void set_mass(float kg);
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool on);
    // A kinematic body follows its object (moved by code) and pushes dynamic bodies away.
    // Switching either way clears the velocities, as a transform-driven body has none.
    bool is_kinematic() const { return kinematic_; }
    void set_kinematic(bool on);
    // Each step drag takes about drag*dt of the velocity away (exp(-drag) is left after 1 s).
    float drag() const { return drag_; }
    void set_drag(float d);
    float angular_drag() const { return angular_drag_; }
    void set_angular_drag(float d);

    Vec3 velocity() const;
    void set_velocity(const Vec3& v);
    Vec3 angular_velocity() const;  // radians per second, world axes
    void set_angular_velocity(const Vec3& w);
    void add_force(const Vec3& f, ForceMode mode = ForceMode::Force);
    void add_torque(const Vec3& t, ForceMode mode = ForceMode::Force);

    bool is_sleeping() const;
    void wake_up();
    // The world centre of mass (the bounds centre of the body's colliders).
    Vec3 world_center_of_mass() const;

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

  private:
    friend class PhysicsWorld;
    Fresh<WorldSlot> slot_;
    float mass_ = 1;
    bool use_gravity_ = true;
    bool kinematic_ = false;
    float drag_ = 0;
    float angular_drag_ = 0.05f;
    // Kept until the body joins the world, and mirrored from it after each step and each push,
    // so a copy starts with the velocities the original has.
    Vec3 velocity_{0}, angular_velocity_{0};
    struct Pending {
        Vec3 force{0}, torque{0};
    };
    Fresh<Pending> pending_;  // forces for the next step, held while out of the world
};

struct RayHit {
    Collider* collider = nullptr;
    SceneObject* object = nullptr;  // the collider's object
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
};

// The scene's physics: made by scene.system<PhysicsWorld>() (colliders and bodies make it on
// their own). Contacts are reported after each step to every component of both colliders'
// objects, and of their bodies' objects when a collider sits on a child. A pair reports only
// when one side has a RigidBody; a trigger on either side makes it a trigger pair; trigger
// against trigger reports nothing. A collider that leaves the world (disabled, hidden,
// destroyed) ends its pairs quietly, without an exit.
class PhysicsWorld : public SceneSystem {
  public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    Scene& scene() const { return scene_; }
    Vec3 gravity() const;
    void set_gravity(const Vec3& g);

    std::optional<RayHit> raycast(const Vec3& origin, const Vec3& direction,
                                  float max_distance = std::numeric_limits<float>::infinity(),
                                  bool hit_triggers = false);

    // Bring every pending add, removal and shape change into Bullet now (the step does it too).
    void sync();
    size_t body_count() const;      // rigid bodies in the world
    size_t collider_count() const;  // colliders in the world
    size_t steps() const { return steps_; }
    // Manifolds looked at while waking held bodies and what rests on them, all told: a count
    // that shows the wake walk's cost.
    size_t wake_visits() const;

    // Dynamic bodies whose centre of mass is below this height have left play: they fall on
    // under gravity, still meet static solids and triggers (the walls and the bin that takes
    // them) but pass through every other body, so a stream of pieces on its way out costs next
    // to nothing. A body moved back above it by code, or by a new height, collides again with
    // everything. Off (-infinity) by default.
    void set_fall_through_below(float y);
    float fall_through_below() const;
    size_t falling_count() const;  // bodies below the height now

    void fixed_step(double dt) override;
    void object_removed(SceneObject& o) override;
    void component_removed(Component& c) override;

    struct Impl;

  private:
    friend class Collider;
    friend class RigidBody;
    void add(Collider& c);
    void remove(Collider& c);
    void changed(Collider& c);
    void add(RigidBody& b);
    void remove(RigidBody& b);
    void props_changed(RigidBody& b);

    Scene& scene_;
    std::unique_ptr<Impl> impl_;
    size_t steps_ = 0;
};

}  // namespace gh
