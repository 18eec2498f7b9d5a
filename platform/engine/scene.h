#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/input.h"
#include "platform/engine/object.h"

namespace gh {

class Engine;
class Scene;

// A per-scene service with hooks into the frame (physics, pointer routing, the slicer's apply
// step). Made on first use by Scene::system<T>(); lives and dies with its scene.
class SceneSystem {
  public:
    virtual ~SceneSystem() = default;
    // Lower runs first; pointer events go to systems in this order until one takes them.
    virtual int order() const { return 0; }
    virtual void fixed_step(double /*dt*/) {}  // after the fixed updates of one fixed step
    virtual bool pointer(const InputEvent&) { return false; }
    virtual void pointer_frame() {}               // after the events of a frame (drag hooks)
    virtual void late() {}                        // the frame's late work
    virtual void object_removed(SceneObject&) {}  // just before an object leaves the scene
    virtual void component_removed(Component&) {}
};

class Scene {
  public:
    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return engine_; }

    // A new object at the top level or under `parent`. Its components wake when the scene does
    // (or at once, when the scene is already running).
    SceneObject& create(std::string name, SceneObject* parent = nullptr);
    // A template: an object tree kept by the scene but outside it, for instantiate. Nothing in
    // it wakes, updates or joins a system; objects created under it are part of it.
    SceneObject& create_template(std::string name);
    const std::vector<std::shared_ptr<SceneObject>>& roots() const { return roots_; }

    SceneObject* find(std::string_view name) const;  // depth first over all objects, shown or not
    SceneObject* find_path(std::string_view path) const;  // "Root/Child/..."
    // Every object that a name or a path names, shown or not, depth first: "B" is each object
    // named B, "A/B" each B whose parent is an A, and a leading '/' ties the first name to a
    // top-level object. Scripts and tests use it to insist on exactly one.
    std::vector<SceneObject*> find_all(std::string_view name_or_path) const;
    std::vector<SceneObject*> find_with_tag(std::string_view tag) const;
    // Every T of the scene's objects, shown or not, but none that is destroyed nor any of a
    // template's: in the order of a depth first walk (the roots in turn, an object's components
    // in their order before its children's trees). The first call for a T walks the scene once;
    // from then on the scene keeps the T's as they join it, so a call costs what it finds.
    template <class T>
    std::vector<T*> all() const {
        const std::vector<void*>& found = indexed(typeid(T), &cast_to<T>);
        std::vector<T*> out;
        out.reserve(found.size());
        for (void* p : found)
            out.push_back(static_cast<T*>(p));
        return out;
    }
    // The same answer from a walk of every object, for checking the kept lists against.
    template <class T>
    std::vector<T*> all_by_walk() const {
        std::vector<T*> out;
        for (auto& r : roots_) {
            auto v = r->get_in_children<T>();
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    template <class T>
    T* first() const {
        auto v = all<T>();
        return v.empty() ? nullptr : v.front();
    }

    template <class T>
    T& system() {
        auto it = systems_.find(typeid(T));
        if (it != systems_.end()) return static_cast<T&>(*it->second);
        auto s = std::make_unique<T>(*this);
        T& r = *s;
        add_system(typeid(T), std::move(s));
        return r;
    }
    template <class T>
    T* find_system() const {
        auto it = systems_.find(typeid(T));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    const std::vector<SceneSystem*>& systems() const { return ordered_; }

    bool running() const { return running_; }

  private:
    friend class Engine;
    friend class SceneObject;
    friend class Component;
    void add_system(std::type_index t, std::unique_ptr<SceneSystem> s);
    void wake_tree(SceneObject& o);  // awake, then on_enable where active
    void attach_root(std::shared_ptr<SceneObject> o);
    std::shared_ptr<SceneObject> take(SceneObject& o);  // removes from parent or roots
    // Into the scene's order and onto the pass lists it belongs on.
    void enlist(const std::shared_ptr<Component>& c);
    // Onto the list of components with sequences or repeating calls, in the scene's order.
    void list_timed(Component& c);
    // Onto the list of components to start, when it could start now.
    void list_start(Component& c);
    void list_start_tree(SceneObject& o);
    // Off every list of this scene, out of its systems, its hooks ended (on_disable where it was
    // enabled, its sequences stopped): the tree goes to another scene or into a template.
    void unlist_tree(SceneObject& o);

    // The kept lists of all(): one per type asked for, each entry made when its component joined
    // the scene. An entry counts while that listing is the component's current one and it is
    // neither destroyed nor gone from the scene; the others are dropped when the list is read.
    using Cast = void* (*)(Component*);
    template <class T>
    static void* cast_to(Component* c) {
        return dynamic_cast<T*>(c);
    }
    struct Indexed {
        std::weak_ptr<Component> c;
        Component* raw;
        unsigned long order;
        void* as;  // the component as the list's type
    };
    struct TypeIndex {
        Cast cast;
        std::vector<Indexed> entries;  // in walk order once read
        std::vector<void*> found;
    };
    const std::vector<void*>& indexed(std::type_index t, Cast cast) const;
    void index(const std::shared_ptr<Component>& c);
    bool holds(const Indexed& e) const;
    mutable std::unordered_map<std::type_index, TypeIndex> indexes_;
    // The lists a component of a given class goes on, worked out once per class.
    mutable std::unordered_map<std::type_index, std::vector<TypeIndex*>> indexes_of_;

    Engine& engine_;
    std::string name_;
    std::vector<std::shared_ptr<SceneObject>> roots_;
    std::vector<std::shared_ptr<SceneObject>> templates_;
    std::vector<std::weak_ptr<Component>> components_;  // creation order
    // The frame passes walk only these, each in creation order. A component leaves a list once
    // it can never again be due there (started; a default hook; destroyed; nothing timed left);
    // lists are tidied after a walk, never during one. An entry names the listing it was made
    // for (the component's place in the order): one that moved to another scene, or into a
    // template and back, is listed anew and its old entries count for nothing.
    struct Ordered {
        std::weak_ptr<Component> c;
        unsigned long order;
    };
    using Listed = std::vector<Ordered>;
    Listed to_update_, to_fixed_update_, to_late_update_;
    // By order; a component may join these again later, anywhere.
    std::vector<Ordered> to_start_, timed_;
    // The component of a list entry, when the entry is its current listing in this scene.
    std::shared_ptr<Component> listed(const Ordered& entry) const;
    static void insert_ordered(std::vector<Ordered>& v, Component& c);
    unsigned long next_order_ = 0;
    int walking_ = 0;      // pass walks under way
    bool untidy_ = false;  // components_ holds components that have gone
    std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> systems_;
    std::vector<SceneSystem*> ordered_;
    bool running_ = false;
};

}  // namespace gh
