#include "platform/engine/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

namespace gh {

Engine::Engine(uint64_t seed) : random_(seed) {}

Engine::~Engine() {
    for (auto& l : async_loads_)
        if (l->building.valid()) l->building.wait();
    // The scene stops every sequence before any component goes.
    scene_.reset();
}

void Engine::register_scene(std::string name, SceneBuilder build) {
    builders_[std::move(name)] = std::move(build);
}

std::unique_ptr<Scene> Engine::build_scene(const std::string& name) {
    auto it = builders_.find(name);
    if (it == builders_.end())
        throw std::invalid_argument("no scene named \"" + printable(name) + "\"");
    auto s = std::make_unique<Scene>(*this, name);
    it->second(*s);
    return s;
}

void Engine::load_scene(const std::string& name) {
    if (!has_scene(name)) {
        log_.write("Scene \"" + printable(name) + "\" couldn't be loaded: it is not registered");
        return;
    }
    if (!scene_) {
        switch_scene(build_scene(name));
        return;
    }
    pending_load_ = name;
}

std::shared_ptr<SceneLoad> Engine::load_scene_async(const std::string& name) {
    auto op = std::make_shared<SceneLoad>();
    op->name = name;
    if (!has_scene(name)) {
        log_.write("Scene \"" + printable(name) + "\" couldn't be loaded: it is not registered");
        op->done_ = true;
        return op;
    }
    // Builders only make objects and components of their own scene, so this is safe off the
    // main thread; nothing of the new scene runs until the switch.
    op->building = std::async(std::launch::async, [this, name] { return build_scene(name); });
    async_loads_.push_back(op);
    return op;
}

namespace {
const SceneObject& root_of(const SceneObject& o) {
    const SceneObject* r = &o;
    while (r->parent())
        r = r->parent();
    return *r;
}

// The objects of a tree, parents before children.
std::vector<std::shared_ptr<SceneObject>> tree_of(SceneObject& o) {
    std::vector<std::shared_ptr<SceneObject>> out{o.shared_from_this()};
    for (size_t i = 0; i < out.size(); ++i)
        for (auto& ch : out[i]->children())
            out.push_back(ch);
    return out;
}
}  // namespace

void Engine::keep_across_loads(SceneObject& o) {
    const_cast<SceneObject&>(root_of(o)).kept_ = true;
}

template <class F>
void Engine::each_system(const char* pass, F&& f) {
    if (!scene_) return;
    // A hook may make a new system: walk a copy.
    for (auto* sys : std::vector<SceneSystem*>(scene_->systems())) {
        try {
            f(*sys);
        } catch (const std::exception& e) {
            log_.write("The scene's " + type_name_of(typeid(*sys)) + " threw in " + pass + ": " +
                       printable(e.what()));
        } catch (...) {
            log_.write("The scene's " + type_name_of(typeid(*sys)) + " threw in " + pass);
        }
    }
}

void Engine::leave(Component& c, Scene* s) {
    auto& l = *c.life_;
    if (l.gone) return;
    l.gone = true;
    if (l.enabled_called) {
        l.enabled_called = false;
        c.call_hook("on_disable", [&c] { c.on_disable(); });
    }
    l.destroyed = true;
    // Sequences go before on_destroy: their frames may refer to what it tears down.
    c.stop_all_sequences();
    c.cancel_invoke();
    c.call_hook("on_destroy", [&c] { c.on_destroy(); });
    if (s) s->untidy_ = true;
    if (s)
        for (auto* sys : std::vector<SceneSystem*>(s->systems()))
            sys->component_removed(c);
}

void Engine::switch_scene(std::unique_ptr<Scene> next) {
    std::vector<std::shared_ptr<SceneObject>> kept;
    if (scene_) {
        Scene& old = *scene_;
        for (auto& r : std::vector<std::shared_ptr<SceneObject>>(old.roots_)) {
            if (!r->kept_ || r->destroyed_) continue;
            // What in a kept tree was destroyed outright goes now, with the old scene.
            for (auto& o : tree_of(*r))
                if (o->destroyed_ && !o->removed_) remove_now(*o);
            // Scene systems (physics, UI) are per scene: leave the old ones, join the new.
            for (auto& o : tree_of(*r)) {
                o->doomed_at_ = 1e300;  // its pending destructions go with the old scene
                for (auto& c : std::vector<std::shared_ptr<Component>>(o->components_)) {
                    if (c->life_->enabled_called) {
                        c->life_->enabled_called = false;
                        c->call_hook("on_disable", [&c] { c->on_disable(); });
                    }
                    for (auto* sys : std::vector<SceneSystem*>(old.systems()))
                        sys->component_removed(*c);
                }
            }
            // Those hooks may destroy what was to be kept: that goes now, with the old scene,
            // and a destroyed root is not kept at all.
            if (r->destroyed_) {
                remove_now(*r);
                continue;
            }
            for (auto& o : tree_of(*r))
                if (o->destroyed_ && !o->removed_) remove_now(*o);
            for (auto* sys : std::vector<SceneSystem*>(old.systems()))
                sys->object_removed(*r);
            kept.push_back(old.take(*r));
        }
        // The old scene's components go with it; the kept trees are out of it by now. Their
        // hooks may make or destroy more, so walk until none is left; stop every sequence first,
        // so no frame outlives the members it refers to.
        auto unkept = [&] {
            std::vector<std::shared_ptr<Component>> out;
            for (auto& w : old.components_)
                if (auto c = w.lock();
                    c && !c->life_->gone && c->life_->owner && !root_of(*c->life_->owner).kept_)
                    out.push_back(std::move(c));
            return out;
        };
        for (auto comps = unkept(); !comps.empty(); comps = unkept()) {
            for (auto& c : comps)
                c->stop_all_sequences();
            for (auto& c : comps)
                leave(*c, &old);
        }
    }
    doomed_ = {};
    doomed_components_.clear();
    // What was kept joins the new scene as it is: already awake, sequences still running. It
    // belongs to the new scene before the old one goes, which ends only what is its own.
    for (auto& k : kept) {
        k->set_scene(next.get());
        k->set_home(next.get());
        for (auto* c : k->get_in_children<Component>())
            next->enlist(c->shared_from_this());
        next->attach_root(k);
    }
    scene_ = std::move(next);
    scene_->running_ = true;
    // Kept trees are already awake: waking only enables them again in the new scene.
    for (auto& r : std::vector<std::shared_ptr<SceneObject>>(scene_->roots_))
        scene_->wake_tree(*r);
}

namespace {
void copy_tree(const SceneObject& from, SceneObject& to, CloneMap& map,
               std::vector<Component*>& comps, Scene& scene) {
    to.set_tag(from.tag());
    to.set_local_position(from.local_position());
    to.set_local_rotation(from.local_rotation());
    to.set_local_scale(from.local_scale());
    if (!from.active_self()) to.set_active(false);
    for (auto& c : from.components()) {
        if (c->destroyed()) continue;
        auto copy = c->clone();
        map.add(c.get(), copy);
        comps.push_back(copy.get());
        to.attach(copy);
    }
    for (auto& ch : from.children()) {
        if (ch->destroyed()) continue;
        SceneObject& child = scene.create(ch->name(), &to);
        map.add(ch.get(), child.shared_from_this());
        copy_tree(*ch, child, map, comps, scene);
    }
}
}  // namespace

SceneObject& Engine::copy_of(const SceneObject& original, SceneObject* parent) {
    if (!scene_) throw std::logic_error("instantiate with no scene loaded");
    Scene& s = *scene_;
    // Build the copy with the scene's hooks held back and away from `parent` (which may be inside
    // the original), fix the references into the copy, and only then put it in place.
    struct HoldHooks {
        Scene& s;
        bool was;
        ~HoldHooks() { s.running_ = was; }
    } hold{s, s.running_};
    s.running_ = false;
    SceneObject& root = s.create(original.name());
    try {
        CloneMap map;
        map.add(&original, root.shared_from_this());
        std::vector<Component*> comps;
        copy_tree(original, root, map, comps, s);
        for (auto* c : comps)
            c->remap(map);
        if (parent) root.set_parent(parent);
    } catch (...) {
        // Nothing of the copy has woken yet: it just goes.
        for (auto& o : tree_of(root))
            o->removed_ = true;
        s.take(root);
        s.untidy_ = true;
        throw;
    }
    return root;
}

SceneObject& Engine::instantiate(const SceneObject& original, SceneObject* parent) {
    SceneObject& root = copy_of(original, parent);
    if (scene_->running_ && root.scene()) scene_->wake_tree(root);
    return root;
}

SceneObject& Engine::instantiate(const SceneObject& original, const Vec3& position,
                                 const Quat& rotation, SceneObject* parent) {
    SceneObject& root = copy_of(original, parent);
    root.set_position(position);
    root.set_rotation(rotation);
    if (scene_->running_ && root.scene()) scene_->wake_tree(root);
    return root;
}

void Engine::destroy(SceneObject& o, double delay) {
    if (o.destroyed_) return;
    const double at = time_.time + std::max(0.0, delay);
    if (delay <= 0) {
        std::vector<SceneObject*> stack{&o};
        while (!stack.empty()) {
            SceneObject* cur = stack.back();
            stack.pop_back();
            cur->destroyed_ = true;
            for (auto& ch : cur->children_)
                stack.push_back(ch.get());
        }
    } else if (at >= o.doomed_at_) {
        return;  // an earlier destruction is already due first
    }
    o.doomed_at_ = at;
    doomed_.push({o.weak_from_this(), at});
}

void Engine::destroy(Component& c) {
    if (c.life_->destroyed) return;
    c.life_->destroyed = true;
    c.stop_all_sequences();
    doomed_components_.push_back(c.weak_from_this());
}

template <class F>
void Engine::each_component(const char* hook, F&& f) {
    if (!scene_) return;
    Scene* s = scene_.get();
    // Components added during the pass wait for the next one; the list is read by index, as
    // hooks may add to it.
    const size_t n = s->components_.size();
    for (size_t i = 0; i < n && s == scene_.get(); ++i) {
        auto c = s->components_[i].lock();
        if (c && c->life_->awoken && c->active_and_enabled()) c->call_hook(hook, [&] { f(*c); });
    }
}

template <class Due, class F>
void Engine::each_listed(Scene::Listed Scene::*list, const char* hook, Due due, F&& f) {
    if (!scene_) return;
    Scene* s = scene_.get();
    // Components listed during the walk wait for the next one; the list is read by index, as
    // hooks may add to it, and only tidied once no walk is under way.
    const size_t n = (s->*list).size();
    bool stale = false;
    ++s->walking_;
    for (size_t i = 0; i < n && s == scene_.get(); ++i) {
        auto c = s->listed((s->*list)[i]);
        if (!c || !due(*c)) {
            stale = true;
            continue;
        }
        if (c->life_->awoken && c->active_and_enabled()) c->call_hook(hook, [&] { f(*c); });
        if (!due(*c)) stale = true;
    }
    if (s != scene_.get()) return;
    if (--s->walking_ == 0 && stale)
        std::erase_if(s->*list, [&](const Scene::Ordered& t) {
            auto c = s->listed(t);
            return !c || !due(*c);
        });
}

// The frame order, once:
//   1. start for components that have not started, so input and contact hooks find their
//      fields set
//   2. input events (UI first, then the pointer router), then the held-pointer drag pass
//   3. zero or more fixed steps, as many as scaled time asks for, each beginning with start for
//      anything new: then fixed_update of every component, start for what those made (and for
//      what those starts made), then each scene system's fixed_step (physics step and its
//      contact callbacks)
//   4. start for anything the fixed steps made, then update
//   5. timed sequences and repeating calls that are due
//   6. late work: late_update, then the systems' late pass (the slicer applies cuts here)
//   7. render (the window face draws after frame() returns; headless draws nothing)
//   8. destruction of what was destroyed this frame, then a pending scene switch
// No hook of a component runs before its start. Events (contacts, pointer hooks, clicks) go only
// to components that have started and are enabled and shown (Component::call_event). Sequences of a
// hidden object do not run (hiding ends them); repeating calls keep their time.
//
// Exceptions: game code has no error path of its own, so a hook that throws must not take the
// game down. An exception from a hook, a sequence, an until() check or a repeating call is caught
// at the component (Component::call_hook): a log line names the component, its object and the
// hook, and that component is disabled with its sequences and calls ended. The pass, the frame
// and the game go on. One that escapes a scene system's pass is logged with the system and the
// pass goes on to the next system. Nothing here ends the program.
void Engine::frame(double real_dt) {
    ++time_.frame;
    time_.unscaled_delta = real_dt;
    time_.unscaled_time += real_dt;
    time_.delta = real_dt * time_.scale;
    time_.time += time_.delta;

    run_starts();
    dispatch_input();
    fixed_steps();
    run_starts();
    run_updates();
    run_sequences();
    run_late();
    flush_destroyed();
    poll_loads();
    if (!pending_load_.empty()) {
        std::string name = std::move(pending_load_);
        pending_load_.clear();
        // A builder that throws leaves the game in the scene it is in, as a background load does.
        std::unique_ptr<Scene> next;
        try {
            next = build_scene(name);
        } catch (const std::exception& e) {
            log_.write("Scene \"" + printable(name) +
                       "\" couldn't be loaded: " + printable(e.what()));
        } catch (...) {
            log_.write("Scene \"" + printable(name) + "\" couldn't be loaded");
        }
        if (next) switch_scene(std::move(next));
    }
}

void Engine::poll_loads() {
    // A hook run by a switch may start another background load: walk a copy, one switch a frame.
    bool switched = false;
    for (auto& op : std::vector<std::shared_ptr<SceneLoad>>(async_loads_)) {
        auto drop = [&] { std::erase(async_loads_, op); };
        if (!op->building.valid()) {
            drop();
            continue;
        }
        const bool built =
            op->building.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        op->progress_ = built ? 0.9f : std::min(0.85f, op->progress_ + 0.05f);
        if (built && op->allow_activation && !switched) {
            drop();
            std::unique_ptr<Scene> next;
            try {
                next = op->building.get();
            } catch (const std::exception& e) {
                log_.write("Scene \"" + printable(op->name) +
                           "\" couldn't be loaded: " + printable(e.what()));
            }
            op->progress_ = 1;
            op->done_ = true;
            if (next) {
                switched = true;
                switch_scene(std::move(next));
            }
        }
    }
}

void Engine::dispatch_input() {
    input_.begin_frame();
    InputEvent e;
    while (input_.next(e)) {
        if (!scene_) continue;
        bool taken = false;
        each_system("a pointer event", [&](SceneSystem& sys) {
            if (!taken) taken = sys.pointer(e);
        });
    }
    each_system("the drag pass", [](SceneSystem& sys) { sys.pointer_frame(); });
}

void Engine::fixed_steps() {
    fixed_accumulator_ += time_.delta;
    int steps = 0;
    // A long frame runs at most two frames' worth of steps and drops the rest: catching up
    // would make the next frame as long again. The simulation then falls behind the game's
    // clock, which timers and payouts follow, so they keep their rates.
    const int max_steps = std::max(2, int(std::ceil(2 * time_.scale - 1e-9)));
    while (fixed_accumulator_ + 1e-9 >= time_.fixed_delta && steps < max_steps) {
        fixed_accumulator_ -= time_.fixed_delta;
        ++steps;
        // What input or the last step made starts before it can be touched by this one; what
        // those starts make starts too, before the step's first contact.
        run_all_starts();
        time_.in_fixed_step = true;
        each_listed(
            &Scene::to_fixed_update_, "fixed_update",
            [](Component& c) { return !c.life_->destroyed && !c.life_->no_fixed_update; },
            [](Component& c) {
                if (c.life_->started) c.fixed_update();
            });
        run_all_starts();  // and what fixed_update made starts before its first contact
        const double dt = time_.fixed_delta;
        each_system("the fixed step", [dt](SceneSystem& sys) { sys.fixed_step(dt); });
        time_.in_fixed_step = false;
    }
    if (fixed_accumulator_ + 1e-9 >= time_.fixed_delta) fixed_accumulator_ = 0;
}

template <class Due, class F>
void Engine::each_ordered(std::vector<Scene::Ordered> Scene::*list, bool Component::Life::*listed,
                          Due due, F&& f) {
    if (!scene_) return;
    Scene* s = scene_.get();
    // Those in the scene when the pass begins, in the scene's order. A hook may list another
    // component anywhere: the walk goes on from the order it has reached, not from an index.
    const unsigned long end = s->next_order_;
    bool stale = false;
    ++s->walking_;
    size_t i = 0;
    for (unsigned long last = 0; s == scene_.get(); ++i) {
        auto& v = s->*list;
        if (i > 0 && (i > v.size() || v[i - 1].order != last))
            i = size_t(std::upper_bound(
                           v.begin(), v.end(), last,
                           [](unsigned long o, const Scene::Ordered& t) { return o < t.order; }) -
                       v.begin());
        if (i >= v.size() || v[i].order >= end) break;
        last = v[i].order;
        auto c = s->listed(v[i]);
        if (!c || !due(*c)) {
            stale = true;
            continue;
        }
        f(*c);
        if (!due(*c)) stale = true;
    }
    if (s != scene_.get()) return;
    if (--s->walking_ == 0 && stale)
        std::erase_if(s->*list, [&](const Scene::Ordered& t) {
            auto c = s->listed(t);
            if (c && due(*c)) return false;
            if (c) (*c->life_).*listed = false;  // only its current listing says it is listed
            return true;
        });
}

void Engine::run_starts() {
    // Only what could start now is listed: whatever makes a component ready (waking, showing,
    // enabling, moving under a shown parent) lists it again.
    each_ordered(
        &Scene::to_start_, &Component::Life::start_listed,
        [](Component& c) { return !c.life_->started && c.life_->awoken && c.active_and_enabled(); },
        [](Component& c) {
            c.call_hook("start", [&c] {
                c.life_->started = true;
                c.start();
            });
        });
}

void Engine::run_all_starts() {
    // A start that makes a component each time would never let this end: after many rounds the
    // rest start in the next pass.
    for (int round = 0; round < 1000 && scene_; ++round) {
        const unsigned long made = scene_->next_order_;
        run_starts();
        if (!scene_ || scene_->next_order_ == made) break;
    }
}

void Engine::run_updates() {
    each_listed(
        &Scene::to_update_, "update",
        [](Component& c) { return !c.life_->destroyed && !c.life_->no_update; },
        [](Component& c) {
            if (c.life_->started) c.update();
        });
}

void Engine::run_sequences() {
    each_ordered(
        &Scene::timed_, &Component::Life::timed_listed,
        [](Component& c) {
            return !c.life_->destroyed &&
                   (!c.life_->sequences.empty() || !c.life_->repeating.empty());
        },
        [this](Component& c) { c.run_due(time_.time, time_.frame); });
}

void Engine::run_late() {
    each_listed(
        &Scene::to_late_update_, "late_update",
        [](Component& c) { return !c.life_->destroyed && !c.life_->no_late_update; },
        [](Component& c) {
            if (c.life_->started) c.late_update();
        });
    each_system("the late pass", [](SceneSystem& sys) { sys.late(); });
}

void Engine::remove_now(SceneObject& o) {
    auto keep = o.shared_from_this();
    Scene* s = scene_.get();
    // Hooks may add components or children to the dying tree: walk it again until every
    // component in it has gone.
    std::vector<std::shared_ptr<SceneObject>> tree;
    for (bool more = true; more;) {
        more = false;
        tree = tree_of(o);
        for (auto& cur : tree)
            cur->destroyed_ = true;
        for (auto& cur : tree)
            for (auto& c : std::vector<std::shared_ptr<Component>>(cur->components_))
                if (!c->life_->gone) {
                    more = true;
                    leave(*c, s);
                }
    }
    for (auto& cur : tree) {
        if (s)
            for (auto* sys : std::vector<SceneSystem*>(s->systems()))
                sys->object_removed(*cur);
        cur->removed_ = true;
    }
    if (s) s->take(o);
}

void Engine::remove_component(Component& c) {
    SceneObject* o = c.life_->owner;
    if (!o || c.life_->gone) return;
    auto keep = c.shared_from_this();
    leave(c, scene_.get());
    std::erase(o->components_, keep);
    c.life_->owner = nullptr;  // it has left its object
}

void Engine::flush_destroyed() {
    if (!scene_) return;
    // Destruction hooks may destroy more: what is due now all goes now, whatever destroyed it.
    // A hook that destroys something new each time it runs would never let this end, so after
    // many rounds the rest waits for the next frame.
    for (int round = 0; round < 10000; ++round) {
        if (!doomed_components_.empty()) {
            auto batch = std::move(doomed_components_);
            doomed_components_.clear();
            for (auto& w : batch)
                if (auto c = w.lock()) remove_component(*c);
            continue;
        }
        if (!doomed_.empty() && doomed_.top().at <= time_.time + 1e-9) {
            auto o = doomed_.top().object.lock();
            doomed_.pop();
            if (o && !o->removed_) remove_now(*o);
            continue;
        }
        break;
    }
    if (!scene_->untidy_) return;
    scene_->untidy_ = false;
    std::erase_if(scene_->components_, [](const std::weak_ptr<Component>& w) {
        auto c = w.lock();
        return !c || c->life_->gone;
    });
}

void Engine::pause(bool paused) {
    each_component("on_application_pause",
                   [paused](Component& c) { c.on_application_pause(paused); });
}

}  // namespace gh
