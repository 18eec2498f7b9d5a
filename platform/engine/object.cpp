#include "platform/engine/object.h"

#include <algorithm>
#include <cassert>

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

Engine& Component::engine() const {
    return owner_->engine();
}
Scene& Component::scene() const {
    return *owner_->scene();
}

bool Component::active_and_enabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->active_in_hierarchy();
}

void Component::set_enabled(bool on) {
    if (on == enabled_) return;
    const bool was = active_and_enabled();
    enabled_ = on;
    if (!owner_ || !owner_->scene_ || !owner_->scene_->running_ || !awoken_) return;
    if (!was && active_and_enabled()) {
        enabled_called_ = true;
        on_enable();
    } else if (was && !active_and_enabled() && enabled_called_) {
        enabled_called_ = false;
        on_disable();
    }
}

void Component::start_sequence(Seq seq) {
    if (seq.done() || destroyed_ || !owner_ || !owner_->scene_) return;
    seq.handle().promise().engine = &engine();
    // A started sequence runs at once, up to its first wait.
    ++resuming_;
    seq.handle().resume();
    --resuming_;
    if (!seq.done()) sequences_.push_back(std::move(seq));
    if (resuming_ == 0) stopped_.clear();
}

bool Component::start_sequence(std::string_view name) {
    auto it = named_sequences_.find(name);
    if (it == named_sequences_.end()) return false;
    start_sequence(it->second(*this));
    return true;
}

void Component::stop_all_sequences() {
    // A sequence may end its own component's sequences; its frame must outlive that call.
    if (resuming_ > 0) {
        for (auto& q : sequences_)
            stopped_.push_back(std::move(q));
    }
    sequences_.clear();
}
size_t Component::running_sequences() const {
    return sequences_.size();
}

void Component::invoke_repeating(std::function<void()> fn, double first, double period,
                                 std::string name) {
    if (!owner_ || !owner_->scene_) return;
    Repeating r;
    r.fn = std::move(fn);
    r.name = std::move(name);
    r.next = engine().time().time + first;
    r.period = period;
    repeating_.push_back(std::move(r));
}

bool Component::invoke_repeating(std::string_view name, double first, double period) {
    auto it = named_calls_.find(name);
    if (it == named_calls_.end()) return false;
    auto call = it->second;
    invoke_repeating([this, call] { call(*this); }, first, period, std::string(name));
    return true;
}

void Component::cancel_invoke(std::string_view name) {
    for (auto& r : repeating_)
        if (name.empty() || r.name == name) r.cancelled = true;
}

bool Component::is_invoking(std::string_view name) const {
    return std::any_of(repeating_.begin(), repeating_.end(), [&](const Repeating& r) {
        return !r.cancelled && (name.empty() || r.name == name);
    });
}

void Component::run_due(double now, long frame) {
    constexpr double kEps = 1e-9;
    // Sequences started during this pass have already run; only those present at its start are
    // looked at.
    const size_t n = sequences_.size();
    for (size_t i = 0; i < n && i < sequences_.size() && !destroyed_; ++i) {
        Seq& s = sequences_[i];
        if (s.done()) continue;
        const Resume& r = s.handle().promise().resume;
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
                due = frame > r.frame && r.until && r.until();
                break;
        }
        if (!due) continue;
        ++resuming_;
        s.handle().resume();
        --resuming_;
    }
    std::erase_if(sequences_, [](const Seq& q) { return q.done(); });
    if (resuming_ == 0) stopped_.clear();

    const size_t m = repeating_.size();
    for (size_t i = 0; i < m && i < repeating_.size() && !destroyed_; ++i) {
        // Copy what we need: the call may add more repeating calls and move the vector.
        if (repeating_[i].cancelled || now + kEps < repeating_[i].next) continue;
        auto fn = repeating_[i].fn;
        if (repeating_[i].period > 0) {
            repeating_[i].next += repeating_[i].period;
            // A long frame does not make a repeating call fire in a burst.
            if (repeating_[i].next + kEps < now) repeating_[i].next = now + repeating_[i].period;
        } else {
            repeating_[i].cancelled = true;
        }
        fn();
    }
    std::erase_if(repeating_, [](const Repeating& r) { return r.cancelled; });
}

// ---- SceneObject ------------------------------------------------------------------------------

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

Engine& SceneObject::engine() const {
    assert(scene_);
    return scene_->engine();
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
                if (c->enabled_called_) {
                    c->enabled_called_ = false;
                    c->on_disable();
                }
            }
        }
        active_ = false;
        return;
    }
    active_ = true;
    if (!was && live && active_in_hierarchy()) scene_->wake_tree(*this);
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
    if (parent == parent_ || parent == this) return;
    const Vec3 wp = position();
    const Quat wr = rotation();
    const Vec3 ws = lossy_scale();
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
        self = shared_from_this();
    }
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(self);
        if (parent->scene_ != scene_) set_scene(parent->scene_);
    } else {
        parent_ = nullptr;
        if (scene_) scene_->attach_root(self);
    }
    if (keep_world) {
        set_position(wp);
        set_rotation(wr);
        const Vec3 ps = parent ? parent->lossy_scale() : Vec3(1);
        set_local_scale(ws / glm::max(glm::abs(ps), Vec3(1e-12f)) * glm::sign(ps));
    }
    touch();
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

void SceneObject::attach(std::shared_ptr<Component> c) {
    c->owner_ = this;
    components_.push_back(c);
    if (scene_) {
        scene_->components_.push_back(c);
        if (scene_->running_ && active_in_hierarchy()) {
            c->awoken_ = true;
            c->awake();
            if (c->enabled_ && !c->destroyed_ && active_in_hierarchy()) {
                c->enabled_called_ = true;
                c->on_enable();
            }
        }
    }
}

}  // namespace gh
