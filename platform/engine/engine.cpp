#include "platform/engine/engine.h"

#include <algorithm>
#include <stdexcept>

namespace gh {

Engine::Engine(uint64_t seed) : random_(seed) {}

Engine::~Engine() {
    for (auto& l : async_loads_)
        if (l->building.valid()) l->building.wait();
    scene_.reset();
}

void Engine::register_scene(std::string name, SceneBuilder build) {
    builders_[std::move(name)] = std::move(build);
}

std::unique_ptr<Scene> Engine::build_scene(const std::string& name) {
    auto it = builders_.find(name);
    if (it == builders_.end()) throw std::invalid_argument("no scene named \"" + name + "\"");
    auto s = std::make_unique<Scene>(*this, name);
    it->second(*s);
    return s;
}

void Engine::load_scene(const std::string& name) {
    if (!has_scene(name)) {
        log_.write("Scene \"" + name + "\" couldn't be loaded: it is not registered");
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
        log_.write("Scene \"" + name + "\" couldn't be loaded: it is not registered");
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
}  // namespace

void Engine::keep_across_loads(SceneObject& o) {
    const_cast<SceneObject&>(root_of(o)).kept_ = true;
}

void Engine::switch_scene(std::unique_ptr<Scene> next) {
    std::vector<std::shared_ptr<SceneObject>> kept;
    if (scene_) {
        for (auto& r : std::vector<std::shared_ptr<SceneObject>>(scene_->roots_))
            if (r->kept_ && !r->destroyed_) {
                // Scene systems (physics, UI) are per scene: leave the old ones, join the new.
                for (auto* c : r->get_in_children<Component>())
                    if (c->enabled_called_) {
                        c->enabled_called_ = false;
                        c->on_disable();
                        for (auto* sys : scene_->systems())
                            sys->component_removed(*c);
                    }
                for (auto* sys : scene_->systems())
                    sys->object_removed(*r);
                kept.push_back(scene_->take(*r));
            }
        // The old scene's components go with it; the kept trees are out of it by now.
        for (auto& w : scene_->components_)
            if (auto c = w.lock(); c && !c->destroyed_ && c->owner_ && !root_of(*c->owner_).kept_) {
                if (c->enabled_called_) c->on_disable();
                c->on_destroy();
            }
    }
    doomed_ = {};
    doomed_components_.clear();
    scene_ = std::move(next);
    // What was kept joins the new scene as it is: already awake, sequences still running.
    for (auto& k : kept) {
        k->set_scene(scene_.get());
        for (auto* c : k->get_in_children<Component>())
            scene_->components_.push_back(c->weak_from_this());
        scene_->attach_root(k);
    }
    scene_->running_ = true;
    // Kept trees are already awake: waking only enables them again in the new scene.
    for (auto& r : std::vector<std::shared_ptr<SceneObject>>(scene_->roots_))
        scene_->wake_tree(*r);
}

namespace {
void copy_tree(const SceneObject& from, SceneObject& to, CloneMap& map,
               std::vector<std::pair<const Component*, Component*>>& comps, Scene& scene) {
    to.set_tag(from.tag());
    to.set_local_position(from.local_position());
    to.set_local_rotation(from.local_rotation());
    to.set_local_scale(from.local_scale());
    if (!from.active_self()) to.set_active(false);
    for (auto& c : from.components()) {
        if (c->destroyed()) continue;
        auto copy = c->clone();
        map.add(c.get(), copy);
        comps.emplace_back(c.get(), copy.get());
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

SceneObject& Engine::instantiate(const SceneObject& original, SceneObject* parent) {
    return instantiate(original, original.local_position(), original.local_rotation(), parent);
}

SceneObject& Engine::instantiate(const SceneObject& original, const Vec3& position,
                                 const Quat& rotation, SceneObject* parent) {
    if (!scene_) throw std::logic_error("instantiate with no scene loaded");
    Scene& s = *scene_;
    // Build the copy with the scene's hooks held back, fix the references into the copy, and
    // only then wake the tree.
    const bool running = s.running_;
    s.running_ = false;
    SceneObject& root = s.create(original.name(), parent);
    CloneMap map;
    map.add(&original, root.shared_from_this());
    std::vector<std::pair<const Component*, Component*>> comps;
    copy_tree(original, root, map, comps, s);
    for (auto& [from, to] : comps) {
        (void)from;
        to->remap(map);
    }
    root.set_position(position);
    root.set_rotation(rotation);
    s.running_ = running;
    if (running) s.wake_tree(root);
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
    if (c.destroyed_) return;
    c.destroyed_ = true;
    c.stop_all_sequences();
    doomed_components_.push_back(c.weak_from_this());
}

template <class F>
void Engine::each_component(F&& f) {
    if (!scene_) return;
    Scene* s = scene_.get();
    // Components added during the pass wait for the next one.
    const size_t n = s->components_.size();
    for (size_t i = 0; i < n && s == scene_.get(); ++i) {
        auto c = s->components_[i].lock();
        if (c && c->awoken_ && c->active_and_enabled()) f(*c);
    }
}

// The frame order, once:
//   1. start for components that have not started, so input and contact hooks find their
//      fields set
//   2. input events (UI first, then the pointer router), then the held-pointer drag pass
//   3. zero or more fixed steps, as many as scaled time asks for: fixed_update of every
//      component, then each scene system's fixed_step (physics step and its contact callbacks),
//      then start again for anything those made
//   4. update
//   5. timed sequences and repeating calls that are due
//   6. late work: late_update, then the systems' late pass (the slicer applies cuts here)
//   7. render (the window face draws after frame() returns; headless draws nothing)
//   8. destruction of what was destroyed this frame, then a pending scene switch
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

    for (auto it = async_loads_.begin(); it != async_loads_.end();) {
        auto& op = **it;
        if (!op.building.valid()) {
            it = async_loads_.erase(it);
            continue;
        }
        const bool built =
            op.building.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        op.progress_ = built ? 0.9f : std::min(0.85f, op.progress_ + 0.05f);
        if (built && op.allow_activation) {
            auto next = op.building.get();
            op.progress_ = 1;
            op.done_ = true;
            it = async_loads_.erase(it);
            switch_scene(std::move(next));
            continue;
        }
        ++it;
    }
    if (!pending_load_.empty()) {
        std::string name = std::move(pending_load_);
        pending_load_.clear();
        switch_scene(build_scene(name));
    }
}

void Engine::dispatch_input() {
    input_.begin_frame();
    InputEvent e;
    while (input_.next(e)) {
        if (!scene_) continue;
        for (auto* sys : std::vector<SceneSystem*>(scene_->systems()))
            if (sys->pointer(e)) break;
    }
    if (scene_)
        for (auto* sys : std::vector<SceneSystem*>(scene_->systems()))
            sys->pointer_frame();
}

void Engine::fixed_steps() {
    fixed_accumulator_ += time_.delta;
    int steps = 0;
    constexpr int kMaxSteps = 8;  // a stalled frame does not spiral
    while (fixed_accumulator_ + 1e-9 >= time_.fixed_delta && steps < kMaxSteps) {
        fixed_accumulator_ -= time_.fixed_delta;
        ++steps;
        time_.in_fixed_step = true;
        each_component([](Component& c) { c.fixed_update(); });
        if (scene_)
            for (auto* sys : std::vector<SceneSystem*>(scene_->systems()))
                sys->fixed_step(time_.fixed_delta);
        time_.in_fixed_step = false;
    }
    if (steps == kMaxSteps) fixed_accumulator_ = 0;
}

void Engine::run_starts() {
    each_component([](Component& c) {
        if (!c.started_) {
            c.started_ = true;
            c.start();
        }
    });
}

void Engine::run_updates() {
    each_component([](Component& c) {
        if (c.started_) c.update();
    });
}

void Engine::run_sequences() {
    if (!scene_) return;
    Scene* s = scene_.get();
    const size_t n = s->components_.size();
    for (size_t i = 0; i < n && s == scene_.get(); ++i) {
        auto c = s->components_[i].lock();
        if (c && !c->destroyed_ && (!c->sequences_.empty() || !c->repeating_.empty()))
            c->run_due(time_.time, time_.frame);
    }
}

void Engine::run_late() {
    each_component([](Component& c) {
        if (c.started_) c.late_update();
    });
    if (scene_)
        for (auto* sys : std::vector<SceneSystem*>(scene_->systems()))
            sys->late();
}

void Engine::remove_now(SceneObject& o) {
    Scene* s = scene_.get();
    std::vector<SceneObject*> tree;
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        SceneObject* cur = stack.back();
        stack.pop_back();
        cur->destroyed_ = true;
        tree.push_back(cur);
        for (auto& ch : cur->children_)
            stack.push_back(ch.get());
    }
    for (auto* cur : tree)
        for (auto& c : cur->components_) {
            if (c->enabled_called_) {
                c->enabled_called_ = false;
                c->on_disable();
            }
            c->destroyed_ = true;
            c->stop_all_sequences();
            c->on_destroy();
            if (s)
                for (auto* sys : s->systems())
                    sys->component_removed(*c);
        }
    if (s)
        for (auto* cur : tree)
            for (auto* sys : s->systems())
                sys->object_removed(*cur);
    auto keep = s ? s->take(o) : o.shared_from_this();
    keep.reset();
}

void Engine::flush_destroyed() {
    if (!scene_) return;
    for (auto& w : std::vector<std::weak_ptr<Component>>(std::move(doomed_components_))) {
        auto c = w.lock();
        if (!c || !c->owner_) continue;
        if (c->enabled_called_) {
            c->enabled_called_ = false;
            c->on_disable();
        }
        c->on_destroy();
        for (auto* sys : scene_->systems())
            sys->component_removed(*c);
        auto& v = c->owner_->components_;
        std::erase(v, c);
    }
    doomed_components_.clear();

    // Destruction can schedule more (on_destroy hooks); what is due now goes now.
    while (!doomed_.empty() && doomed_.top().at <= time_.time + 1e-9) {
        auto o = doomed_.top().object.lock();
        doomed_.pop();
        if (o) remove_now(*o);
    }
    auto& comps = scene_->components_;
    std::erase_if(comps, [](const std::weak_ptr<Component>& w) {
        auto c = w.lock();
        return !c || c->destroyed_;
    });
}

void Engine::pause(bool paused) {
    each_component([paused](Component& c) { c.on_application_pause(paused); });
}

}  // namespace gh
