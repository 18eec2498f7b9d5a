#include "platform/engine/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace gh {

// ---- CloneMap ---------------------------------------------------------------------------------

void CloneMap::add(const SceneObject* from, const std::shared_ptr<SceneObject>& to) {
    objects_[from] = to;
}
void CloneMap::add(const Component* from, const std::shared_ptr<Component>& to) {
    components_[from] = to;
}

// ---- Component --------------------------------------------------------------------------------

Component::~Component() = default;

SceneObject& Component::object() const {
    if (!life_->owner) throw std::logic_error(type_name() + " is on no object");
    return *life_->owner;
}
Engine& Component::engine() const {
    return object().engine();
}
Scene& Component::scene() const {
    SceneObject& o = object();
    if (o.scene_) return *o.scene_;
    if (!o.home_) throw std::logic_error(type_name() + " is on an object of no scene");
    return *o.home_;
}

std::string type_name_of(const std::type_info& t) {
    const char* raw = t.name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> pretty(
        abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && pretty ? pretty.get() : raw;
    if (name.rfind("gh::", 0) == 0) name.erase(0, 4);
    return name;
}

std::string Component::type_name() const {
    return type_name_of(typeid(*this));
}

bool Component::active_and_enabled() const {
    return enabled_ && !life_->destroyed && life_->owner && life_->owner->active_in_hierarchy();
}

void Component::set_enabled(bool on) {
    if (on == enabled_) return;
    const bool was = active_and_enabled();
    enabled_ = on;
    SceneObject* o = life_->owner;
    if (on && o && o->scene_ && life_->listed_in == o->scene_) o->scene_->list_start(*this);
    if (!o || !o->scene_ || !o->scene_->running_ || !life_->awoken) return;
    if (!was && active_and_enabled()) {
        life_->enabled_called = true;
        call_hook("on_enable", [this] { on_enable(); });
    } else if (was && !active_and_enabled() && life_->enabled_called) {
        life_->enabled_called = false;
        call_hook("on_disable", [this] { on_disable(); });
    }
}

void Component::fail(const char* hook, std::exception_ptr e) {
    std::string what = "an unknown exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        what = printable(x.what());  // it may quote what a file held
    } catch (...) {
    }
    Life& l = *life_;
    SceneObject* o = l.owner;
    std::string line = type_name() + " on '" + (o ? o->path() : std::string("(no object)")) +
                       "' threw in " + hook + ": " + what;
    if (l.failing) {
        line += " (while already failing)";
    } else {
        line += "; the component is disabled";
    }
    if (o && o->home_) {
        o->engine().log().write(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (l.failing) return;
    // A broken component does nothing more: disabled, its sequences and calls ended.
    l.failing = true;
    stop_all_sequences();
    cancel_invoke();
    enabled_ = false;
    if (l.enabled_called) {
        l.enabled_called = false;
        call_hook("on_disable", [this] { on_disable(); });
    }
    l.failing = false;
}

bool Component::resume(Seq::Handle h) {
    Life& l = *life_;
    ++l.resuming;
    h.resume();
    --l.resuming;
    if (auto e = std::exchange(h.promise().error, nullptr)) {
        fail("a sequence", e);
        return false;
    }
    return true;
}

void Component::start_sequence(Seq seq) {
    Life& l = *life_;
    if (seq.done() || l.destroyed || !l.owner || !l.owner->scene_) return;
    if (!l.owner->active_in_hierarchy()) {
        engine().log().write(type_name() + " on '" + l.owner->path() +
                             "': a sequence cannot start while the object is hidden");
        return;
    }
    seq.handle().promise().engine = &engine();
    // A started sequence runs at once, up to its first wait. One that stopped this component's
    // sequences on the way (itself among them), hid its object or destroyed its component does
    // not go on.
    const unsigned stops = l.stops;
    resume(seq.handle());
    const bool goes_on = !seq.done() && l.stops == stops && !l.destroyed && l.owner &&
                         l.owner->active_in_hierarchy();
    if (goes_on) {
        l.sequences.push_back(std::move(seq));
        if (l.listed_in && l.listed_in == l.owner->scene_) l.listed_in->list_timed(*this);
    }
    if (l.resuming == 0) l.stopped.clear();
}

bool Component::start_sequence(std::string_view name) {
    auto it = named_sequences_.find(name);
    if (it == named_sequences_.end()) return false;
    start_sequence(it->second(*this));
    return true;
}

void Component::stop_all_sequences() {
    Life& l = *life_;
    ++l.stops;
    // A sequence may end its own component's sequences; its frame must outlive that call.
    if (l.resuming > 0) {
        for (auto& q : l.sequences)
            l.stopped.push_back(std::move(q));
    }
    l.sequences.clear();
}
size_t Component::running_sequences() const {
    return life_->sequences.size();
}

void Component::invoke_repeating(std::function<void()> fn, double first, double period,
                                 std::string name) {
    Life& l = *life_;
    if (!l.owner || !l.owner->scene_ || l.destroyed) return;
    Repeating r;
    r.fn = std::move(fn);
    r.name = std::move(name);
    r.next = engine().time().time + first;
    r.period = period;
    l.repeating.push_back(std::move(r));
    if (l.listed_in && l.listed_in == l.owner->scene_) l.listed_in->list_timed(*this);
}

bool Component::invoke_repeating(std::string_view name, double first, double period) {
    auto it = named_calls_.find(name);
    if (it == named_calls_.end()) return false;
    auto call = it->second;
    invoke_repeating([this, call] { call(*this); }, first, period, std::string(name));
    return true;
}

void Component::cancel_invoke(std::string_view name) {
    for (auto& r : life_->repeating)
        if (name.empty() || r.name == name) r.cancelled = true;
}

bool Component::is_invoking(std::string_view name) const {
    return std::any_of(life_->repeating.begin(), life_->repeating.end(), [&](const Repeating& r) {
        return !r.cancelled && (name.empty() || r.name == name);
    });
}

void Component::run_due(double now, long frame) {
    constexpr double kEps = 1e-9;
    Life& l = *life_;
    // Only the sequences present at the start of the pass are looked at (those started during it
    // have already run). While the pass runs no frame is freed: whatever a sequence or an until()
    // check stops waits in `stopped` until the pass is over.
    std::vector<Seq::Handle> present;
    present.reserve(l.sequences.size());
    for (auto& q : l.sequences)
        present.push_back(q.handle());
    const unsigned stops = l.stops;
    ++l.resuming;
    for (Seq::Handle h : present) {
        if (l.destroyed || l.stops != stops || !l.owner || !l.owner->active_in_hierarchy()) break;
        if (!h || h.done()) continue;
        const Resume& r = h.promise().resume;
        bool due = false;
        switch (r.kind) {
            case Resume::Kind::Now:
                due = true;
                break;
            case Resume::Kind::Time:
                due = frame > r.frame && now + kEps >= r.at;
                break;
            case Resume::Kind::Frame:
                due = frame > r.frame;
                break;
            case Resume::Kind::Until:
                if (frame > r.frame && r.until)
                    call_hook("an until() check", [&] { due = r.until(); });
                break;
        }
        if (!due || l.stops != stops) continue;
        // The condition has done its work: let go of what it holds before the sequence goes on.
        h.promise().resume.until = nullptr;
        resume(h);
    }
    --l.resuming;
    std::erase_if(l.sequences, [](const Seq& q) { return q.done(); });
    if (l.resuming == 0) l.stopped.clear();

    const size_t m = l.repeating.size();
    for (size_t i = 0; i < m && i < l.repeating.size() && !l.destroyed; ++i) {
        // Copy what we need: the call may add more repeating calls and move the vector.
        if (l.repeating[i].cancelled || now + kEps < l.repeating[i].next) continue;
        auto fn = l.repeating[i].fn;
        if (l.repeating[i].period > 0) {
            l.repeating[i].next += l.repeating[i].period;
            // A long frame does not make a repeating call fire in a burst.
            if (l.repeating[i].next + kEps < now) l.repeating[i].next = now + l.repeating[i].period;
        } else {
            l.repeating[i].cancelled = true;
        }
        call_hook("a repeating call", fn);
    }
    std::erase_if(l.repeating, [](const Repeating& r) { return r.cancelled; });
}

// ---- SceneObject ------------------------------------------------------------------------------

unsigned long long next_placement() {
    static std::atomic<unsigned long long> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void SceneObject::placed_last() {
    placed_ = next_placement();
}

bool walks_before(const Component& a, const Component& b) {
    const SceneObject* x = a.owner();
    const SceneObject* y = b.owner();
    if (x == y) return a.life_->placed < b.life_->placed;
    auto depth = [](const SceneObject* o) {
        size_t d = 0;
        for (; o->parent(); o = o->parent())
            ++d;
        return d;
    };
    size_t dx = depth(x), dy = depth(y);
    // Up to the same depth: an ancestor's components come before everything under it.
    while (dx > dy) {
        if (x->parent() == y) return false;
        x = x->parent(), --dx;
    }
    while (dy > dx) {
        if (y->parent() == x) return true;
        y = y->parent(), --dy;
    }
    // Then up to the children of their nearest common ancestor (or to the roots).
    while (x->parent() != y->parent())
        x = x->parent(), y = y->parent();
    return x->placed_ < y->placed_;
}

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() {
    // Whatever outlives this object (a component or child held elsewhere) no longer points at it.
    for (auto& c : components_)
        if (c->life_->owner == this) c->life_->owner = nullptr;
    for (auto& ch : children_)
        if (ch->parent_ == this) ch->parent_ = nullptr;
}

Engine& SceneObject::engine() const {
    Scene* s = scene_ ? scene_ : home_;
    if (!s) throw std::logic_error("'" + name_ + "' belongs to no scene");
    return s->engine();
}

bool SceneObject::active_in_hierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void SceneObject::set_active(bool on) {
    if (on == active_) return;
    const bool was = active_in_hierarchy();
    const bool live = scene_ && scene_->running_;
    if (!on) {
        if (was && live) {
            // Hiding ends the sequences of the hidden components.
            std::vector<Component*> comps = get_in_children<Component>();
            active_ = false;
            for (auto* c : comps) {
                c->stop_all_sequences();
                if (c->life_->enabled_called) {
                    c->life_->enabled_called = false;
                    c->call_hook("on_disable", [c] { c->on_disable(); });
                }
            }
        }
        active_ = false;
        return;
    }
    active_ = true;
    if (!was && live && active_in_hierarchy()) {
        scene_->wake_tree(*this);
    } else if (!was && scene_) {
        scene_->list_start_tree(*this);
    }
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
    if (parent == parent_) return;
    for (const SceneObject* p = parent; p; p = p->parent_)
        if (p == this) {
            // A cycle would leave the tree with no root and every walk of it endless.
            const std::string line =
                "'" + path() + "' cannot go under " +
                (p == parent ? "itself" : "its own descendant '" + parent->path() + "'");
            if (scene_ || home_) {
                engine().log().write(line);
            } else {
                std::fprintf(stderr, "%s\n", line.c_str());
            }
            return;
        }
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossy_scale();
    Scene* const was_in = scene_;
    const bool was_shown = active_in_hierarchy();
    std::shared_ptr<SceneObject> self;
    if (scene_) {
        self = scene_->take(*this);
    } else if (parent_) {
        auto& v = parent_->children_;
        auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == this; });
        self = *it;
        v.erase(it);
        parent_ = nullptr;
    } else {
        // A template's root goes under `parent`: it is no longer a template of its own.
        self = shared_from_this();
        if (home_) std::erase(home_->templates_, self);
    }
    Scene* now_in = nullptr;
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(self);
        placed_last();
        now_in = parent->scene_;
        if (parent->home_) set_home(parent->home_);
    } else {
        parent_ = nullptr;
        now_in = scene_;
        if (scene_) {
            scene_->attach_root(self);
        } else if (home_) {
            home_->templates_.push_back(self);  // out of a template: a template of its own
        }
    }
    if (now_in != was_in) {
        // Into a template, out of one or to another scene: the tree leaves the passes and
        // systems of the scene it was in and joins those of the one it is in now.
        if (was_in) was_in->unlist_tree(*this);
        set_scene(now_in);
        if (now_in)
            for (auto* c : get_in_children<Component>())
                now_in->enlist(c->shared_from_this());
    }
    if (keep_world) {
        set_position(wp);
        set_rotation(wr);
        const Vec3 ps = parent ? parent->lossy_scale() : Vec3(1);
        set_local_scale(ws / glm::max(glm::abs(ps), Vec3(1e-12f)) * glm::sign(ps));
    }
    touch();
    if (!scene_) return;
    if (!scene_->running_) {
        scene_->list_start_tree(*this);
    } else if (active_in_hierarchy()) {
        // Under a shown parent now: what never woke wakes, what was disabled is enabled again.
        scene_->wake_tree(*this);
    } else if (was_shown && was_in == scene_) {
        // Under a hidden parent now: as if hidden.
        for (auto* c : get_in_children<Component>()) {
            c->stop_all_sequences();
            if (c->life_->enabled_called) {
                c->life_->enabled_called = false;
                c->call_hook("on_disable", [c] { c->on_disable(); });
            }
        }
    }
}

SceneObject* SceneObject::find_child(std::string_view name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

SceneObject* SceneObject::find_descendant(std::string_view name) const {
    for (auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (auto* d = c->find_descendant(name)) return d;
    }
    return nullptr;
}

SceneObject* SceneObject::find_path(std::string_view path) const {
    const SceneObject* cur = this;
    while (cur && !path.empty()) {
        const size_t slash = path.find('/');
        cur = cur->find_child(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

std::string SceneObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

Mat4 SceneObject::local_matrix() const {
    Mat4 m = glm::translate(Mat4(1), position_) * glm::mat4_cast(rotation_);
    return glm::scale(m, scale_);
}

Mat4 SceneObject::world_matrix() const {
    return parent_ ? parent_->world_matrix() * local_matrix() : local_matrix();
}

Vec3 SceneObject::position() const {
    return parent_ ? Vec3(parent_->world_matrix() * Vec4(position_, 1)) : position_;
}

Quat SceneObject::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * rotation_) : rotation_;
}

Vec3 SceneObject::lossy_scale() const {
    return parent_ ? parent_->lossy_scale() * scale_ : scale_;
}

void SceneObject::set_position(const Vec3& world) {
    position_ = parent_ ? Vec3(glm::inverse(parent_->world_matrix()) * Vec4(world, 1)) : world;
    touch();
}

void SceneObject::set_rotation(const Quat& world) {
    rotation_ =
        parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : glm::normalize(world);
    touch();
}

void SceneObject::touch() {
    ++version_;
    for (auto& c : children_)
        c->touch();
}

void SceneObject::set_scene(Scene* s) {
    scene_ = s;
    for (auto& c : children_)
        c->set_scene(s);
}

void SceneObject::set_home(Scene* s) {
    home_ = s;
    for (auto& c : children_)
        c->set_home(s);
}

void SceneObject::attach(std::shared_ptr<Component> c) {
    Component& r = *c;
    r.life_->owner = this;
    r.life_->placed = next_placement();
    components_.push_back(c);
    // Templates keep their components inert: they neither wake nor join the frame passes.
    if (!scene_) return;
    scene_->enlist(c);
    if (scene_->running_ && active_in_hierarchy()) {
        r.life_->awoken = true;
        const bool woke = r.call_hook("awake", [&r] { r.awake(); });
        if (woke && r.enabled_ && !r.life_->destroyed && active_in_hierarchy()) {
            r.life_->enabled_called = true;
            r.call_hook("on_enable", [&r] { r.on_enable(); });
        }
        if (r.life_->owner == this && scene_) scene_->list_start(r);
    }
}

}  // namespace gh
