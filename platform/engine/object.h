#pragma once
// Scene objects and components: the object model the game is written against. Objects form
// trees with a transform; components carry the behaviour and get their hooks from the engine.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/sequence.h"

namespace gh {

class Engine;
class Scene;
class SceneObject;
class Component;

// Maps originals to copies during instantiate, so references inside a copied tree point into
// the copy (as a template's own rigid body reference must).
class CloneMap {
  public:
    void add(const SceneObject* from, const std::shared_ptr<SceneObject>& to);
    void add(const Component* from, const std::shared_ptr<Component>& to);
    // A reference into the copied tree becomes a reference into the copy; others stay as they are.
    template <class T>
    void fix(Ref<T>& r) const {
        if (auto p = r.lock()) {
            if constexpr (std::is_base_of_v<SceneObject, T>) {
                auto it = objects_.find(p.get());
                if (it != objects_.end()) r = Ref<T>(std::static_pointer_cast<T>(it->second));
            } else {
                auto it = components_.find(p.get());
                if (it != components_.end()) r = Ref<T>(std::dynamic_pointer_cast<T>(it->second));
            }
        }
    }

  private:
    std::map<const SceneObject*, std::shared_ptr<SceneObject>> objects_;
    std::map<const Component*, std::shared_ptr<Component>> components_;
};

// A class's name as written in the code, for log lines.
std::string type_name_of(const std::type_info& t);

// What a contact hook is told about the other side.
struct Contact {
    SceneObject* other = nullptr;         // the other object, valid during the call
    Component* other_collider = nullptr;  // the other object's collider component
    Vec3 point{0};                        // a world contact point (collisions only)
    Vec3 normal{0};
};

// A member that a copy does not take: the copy starts from `T{}`. Components keep what only the
// live original is doing (its owner, running sequences, a playing voice, a pressed state) in one,
// so their copy constructors can stay defaulted and still copy every field value and nothing else.
template <class T>
class Fresh {
  public:
    Fresh() = default;
    explicit Fresh(T v) : value_(std::move(v)) {}
    Fresh(const Fresh&) {}
    Fresh& operator=(const Fresh&) { return *this; }
    Fresh& operator=(T v) {
        value_ = std::move(v);
        return *this;
    }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }
    operator T&() { return value_; }
    operator const T&() const { return value_; }

  private:
    T value_{};
};

// The contact hooks, one bit each.
enum class ContactHook : unsigned char {
    TriggerEnter = 1,
    TriggerStay = 2,
    TriggerExit = 4,
    CollisionEnter = 8,
    CollisionStay = 16,
    CollisionExit = 32,
};

class Component : public std::enable_shared_from_this<Component> {
  public:
    Component() = default;
    // A copy takes the field values, the enabled flag and the sequences and calls registered by
    // name; its life (owner, running sequences and repeating calls, started...) begins anew.
    Component(const Component&) = default;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    SceneObject& object() const;
    // The object this component is on; nullptr once it has left it (or the object is gone).
    SceneObject* owner() const { return life_->owner; }
    Engine& engine() const;
    // The scene of its object; for a template's components, the scene that keeps the template.
    Scene& scene() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool active_and_enabled() const;
    bool destroyed() const { return life_->destroyed; }
    bool started() const { return life_->started; }

    // Lifecycle hooks, called by the engine in the frame order of Engine::frame().
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void start() {}
    // The empty defaults note that this component has no such hook, so the pass stops visiting
    // it; an override never calls them.
    virtual void update() { life_->no_update = true; }
    virtual void fixed_update() { life_->no_fixed_update = true; }
    virtual void late_update() { life_->no_late_update = true; }
    virtual void on_trigger_enter(const Contact&) { lacks(ContactHook::TriggerEnter); }
    virtual void on_trigger_stay(const Contact&) { lacks(ContactHook::TriggerStay); }
    virtual void on_trigger_exit(const Contact&) { lacks(ContactHook::TriggerExit); }
    virtual void on_collision_enter(const Contact&) { lacks(ContactHook::CollisionEnter); }
    virtual void on_collision_stay(const Contact&) { lacks(ContactHook::CollisionStay); }
    virtual void on_collision_exit(const Contact&) { lacks(ContactHook::CollisionExit); }
    // True once the empty default of this contact hook has run: the physics tells it no more.
    bool lacks_contact_hook(ContactHook h) const {
        return (life_->no_contact & static_cast<unsigned char>(h)) != 0;
    }
    virtual void on_pointer_down() {}
    virtual void on_pointer_drag() {}
    virtual void on_pointer_up() {}
    virtual void on_application_pause(bool) {}
    virtual void on_destroy() {}

    // Deep copy with every field value (see Behaviour); `remap` then points references that lead
    // into the copied tree at the copy.
    virtual std::shared_ptr<Component> clone() const = 0;
    virtual void remap(const CloneMap&) {}

    // Runs `f` (a hook of this component, named `hook` for the log) under the engine's exception
    // rule: an exception is logged and disables this component. False when it threw. Systems
    // that call hooks themselves (contacts, pointer) go through this too.
    template <class F>
    bool call_hook(const char* hook, F&& f) {
        try {
            f();
            return true;
        } catch (...) {
            fail(hook, std::current_exception());
            return false;
        }
    }
    // An event for this component (a contact, a pointer hook, a click), under the same rule; it
    // is not called at all before start, nor while the component is disabled, hidden or
    // destroyed (one that threw is disabled). False when it was not called or threw.
    template <class F>
    bool call_event(const char* hook, F&& f) {
        if (!life_->started || !active_and_enabled()) return false;
        return call_hook(hook, std::forward<F>(f));
    }
    // The component's class name, for log lines.
    std::string type_name() const;

    // Timed sequences: run at once up to the first wait, resumed by the engine, ended with this
    // component (destroyed, or its object destroyed or hidden). Objects that are hidden run none:
    // a sequence started on one is refused with a log line.
    void start_sequence(Seq seq);
    bool start_sequence(std::string_view name);  // one registered with register_sequence
    void stop_all_sequences();
    size_t running_sequences() const;

    // Repeating calls (first delay, period; period 0 means once), in scaled game time.
    void invoke_repeating(std::function<void()> fn, double first, double period,
                          std::string name = {});
    bool invoke_repeating(std::string_view name, double first, double period);
    void invoke(std::function<void()> fn, double delay) {
        invoke_repeating(std::move(fn), delay, 0);
    }
    void cancel_invoke(std::string_view name = {});  // empty name cancels all
    bool is_invoking(std::string_view name) const;

  protected:
    // Register members the game starts "by their name" (no reflection in C++). Copies keep them.
    template <class T>
    void register_sequence(std::string name, Seq (T::*fn)()) {
        named_sequences_[std::move(name)] = [fn](Component& c) {
            return (static_cast<T&>(c).*fn)();
        };
    }
    template <class T>
    void register_call(std::string name, void (T::*fn)()) {
        named_calls_[std::move(name)] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
    }

  private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;
    friend bool walks_before(const Component& a, const Component& b);
    struct Repeating {
        std::function<void()> fn;
        std::string name;
        double next = 0;
        double period = 0;
        bool cancelled = false;
    };
    // What only the live component has; a copy starts without it.
    struct Life {
        SceneObject* owner = nullptr;
        bool awoken = false;
        bool started = false;
        bool enabled_called = false;  // on_enable ran and on_disable has not yet
        bool destroyed = false;
        bool gone = false;     // on_destroy ran and the scene's systems were told
        bool failing = false;  // an exception is being handled
        std::vector<Seq> sequences;
        std::vector<Seq> stopped;  // ended while a resume of this component may be on the stack
        int resuming = 0;
        unsigned stops = 0;  // counts stop_all_sequences, so a resume can tell it was stopped
        std::vector<Repeating> repeating;
        // The scene whose passes visit this component, and its place in that scene's order.
        Scene* listed_in = nullptr;
        unsigned long order = 0;
        bool timed_listed = false;  // on the scene's list of components with sequences or calls
        bool start_listed = false;  // on the scene's list of components to start
        bool no_update = false;     // the default hook ran: nothing to call there again
        bool no_fixed_update = false;
        bool no_late_update = false;
        unsigned char no_contact = 0;  // ContactHook bits whose default ran
        // When it joined its object: a later one sits after it in the object's list.
        unsigned long long placed = 0;
    };
    void lacks(ContactHook h) { life_->no_contact |= static_cast<unsigned char>(h); }
    void run_due(double now, long frame);
    bool resume(Seq::Handle h);  // false when the sequence threw
    void fail(const char* hook, std::exception_ptr e);

    bool enabled_ = true;
    std::map<std::string, std::function<Seq(Component&)>, std::less<>> named_sequences_;
    std::map<std::string, std::function<void(Component&)>, std::less<>> named_calls_;
    Fresh<Life> life_;
};

// Base of every concrete component: supplies clone() from the copy constructor.
template <class T, class Base = Component>
class Behaviour : public Base {
  public:
    using Base::Base;
    std::shared_ptr<Component> clone() const override {
        return std::make_shared<T>(static_cast<const T&>(*this));
    }
};

class SceneObject : public std::enable_shared_from_this<SceneObject> {
  public:
    explicit SceneObject(std::string name = "Object");
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t) { tag_ = std::move(t); }
    bool compare_tag(std::string_view t) const { return tag_ == t; }

    // Shown and hidden. Showing runs on_enable of the components that become active.
    bool active_self() const { return active_; }
    bool active_in_hierarchy() const;
    void set_active(bool on);

    // The scene this object is live in; nullptr for a template and everything under it.
    Scene* scene() const { return scene_; }
    // The scene's engine, for templates too (they belong to a scene without being in it).
    Engine& engine() const;
    bool destroyed() const { return destroyed_; }
    Ref<SceneObject> ref() { return Ref<SceneObject>(shared_from_this()); }

    // Hierarchy. set_parent keeps the local values (the world placement changes) unless asked,
    // and refuses (with a log line) to put an object under itself or its own descendant.
    SceneObject* parent() const { return parent_; }
    void set_parent(SceneObject* parent, bool keep_world = false);
    const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
    size_t child_count() const { return children_.size(); }
    SceneObject* child(size_t i) const {
        return i < children_.size() ? children_[i].get() : nullptr;
    }
    SceneObject* find_child(std::string_view name) const;       // direct child
    SceneObject* find_descendant(std::string_view name) const;  // depth first, self excluded
    SceneObject* find_path(std::string_view path) const;        // "A/B/C" below this object
    std::string path() const;                                   // "Root/A/B"

    // Transform.
    const Vec3& local_position() const { return position_; }
    const Quat& local_rotation() const { return rotation_; }
    const Vec3& local_scale() const { return scale_; }
    void set_local_position(const Vec3& p) {
        position_ = p;
        touch();
    }
    void set_local_rotation(const Quat& q) {
        rotation_ = glm::normalize(q);
        touch();
    }
    void set_local_scale(const Vec3& s) {
        scale_ = s;
        touch();
    }
    Vec3 local_euler() const { return euler_from_quat(rotation_); }
    void set_local_euler(const Vec3& deg) { set_local_rotation(quat_from_euler(deg)); }
    Mat4 local_matrix() const;
    Mat4 world_matrix() const;
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossy_scale() const;
    void set_position(const Vec3& world);
    void set_rotation(const Quat& world);
    Vec3 forward() const { return rotation() * axis_forward(); }
    Vec3 up() const { return rotation() * axis_up(); }
    Vec3 right() const { return rotation() * axis_right(); }
    // Bumped on every transform change of this object; physics uses it to see moves by code.
    unsigned long transform_version() const { return version_; }

    // Components.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T& r = *c;
        attach(std::move(c));
        return r;
    }
    template <class T>
    T* get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
        return nullptr;
    }
    template <class T>
    Ref<T> get_ref() const {
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto t = std::dynamic_pointer_cast<T>(c)) return Ref<T>(t);
        return {};
    }
    template <class T>
    std::vector<T*> get_all() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        return out;
    }
    // This object or its nearest ancestor that has a T.
    template <class T>
    T* get_in_parent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (auto* t = o->get<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_in_children() const {  // self and every descendant
        std::vector<T*> out;
        collect<T>(out);
        return out;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    void attach(std::shared_ptr<Component> c);

  private:
    friend class Scene;
    friend class Engine;
    friend class Component;
    friend bool walks_before(const Component& a, const Component& b);
    template <class T>
    void collect(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) out.push_back(t);
        for (auto& ch : children_)
            ch->collect<T>(out);
    }
    void touch();
    // Stamps this object as the newest of its siblings (it has just been put at their end).
    void placed_last();
    void set_scene(Scene* s);
    void set_home(Scene* s);

    std::string name_;
    std::string tag_ = "Untagged";
    bool active_ = true;
    bool destroyed_ = false;
    bool removed_ = false;      // has left the scene for good
    double doomed_at_ = 1e300;  // game time of the earliest destruction asked for
    bool kept_ = false;         // moves on into the next scene when one loads
    Scene* scene_ = nullptr;    // live in; null for templates
    Scene* home_ = nullptr;     // belongs to (templates included): the way to the engine
    SceneObject* parent_ = nullptr;
    std::vector<std::shared_ptr<SceneObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    Vec3 position_{0};
    Quat rotation_{1, 0, 0, 0};
    Vec3 scale_{1};
    unsigned long version_ = 0;
    // When it was put at the end of its siblings (its parent's children or the scene's roots):
    // siblings stand in the order of these, so two objects' places in a walk of the tree can be
    // compared without searching their parents' lists.
    unsigned long long placed_ = 0;
};

// The next of the stamps that order siblings and an object's components; rising, shared by all
// scenes (a tree may move between them) and safe for a scene built in the background.
unsigned long long next_placement();
// True when component `a` comes before `b` in a depth first walk of their tree: an object's
// components in their order, then its children's trees in theirs. Both are on objects of the
// same tree or scene.
bool walks_before(const Component& a, const Component& b);

}  // namespace gh
