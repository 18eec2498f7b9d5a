/*
 * Carries a slice from request to finished pieces. A request that passes its checks becomes a
 * plane in the mesh's own space and a numbered ticket on the worker queue; the late pass then
 * matches finished tickets to their objects, gives one side to the object and the other to a copy,
 * and tells the game. An object's pending ticket links the two halves: it is set on submission,
 * refuses further requests, and is cleared as the result lands. The late pass also thins out
 * surplus pieces, before it applies new cuts. The synchronous path skips queue and tickets but
 * shares the step that divides the object.
 */
#include "platform/slicer/slicing.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/mesh_cut.h"

namespace gh {

// ---- Knife ------------------------------------------------------------------------------------

void Knife::begin_new_slice() {
    slice_id_ = engine().random().range(INT32_MIN, INT32_MAX);
}

void Knife::start() {
    // Until the first draw the id is 0, which request_slice does not take as a stroke: it limits
    // such requests by min_delay instead.
    invoke_repeating([this] { begin_new_slice(); }, 1.0, 1.0, "BeginNewSlice");
}

// ---- Sliceable --------------------------------------------------------------------------------

bool Sliceable::request_slice(const CutPlane& world_plane, int32_t slice_id,
                              std::function<void(bool)> callback) {
    // The checks come before anything is recorded, so a refused request does not use up its stroke
    // id or restart the delay.
    if (pending_ != 0 || destroyed() || !owner()) return false;
    const double now = engine().time().time;
    if (slice_id != 0 && slice_id == last_id_) return false;
    // With min_delay 0.1 and the last request accepted at 2.0 s, id 0 is refused at 2.05 s and
    // accepted at 2.2 s. A request with a non-zero id restarts this delay too.
    if (slice_id == 0 && now < last_time_ + min_delay) return false;
    auto* r = object().get<MeshRenderer>();
    if (!r || !r->mesh || glm::dot(world_plane.normal, world_plane.normal) <= 0) return false;
    if (min_extent > 0) {
        const Bounds b = bounds(*r->mesh);
        // Measured along the object's own axes. The scale is made positive because a mirrored
        // object has a negative one: a 2 x 1 x 1 mesh scaled by (0.5, -3, 1) gives 1, 3 and 1, so
        // 3 is compared.
        const Vec3 extent = (b.max - b.min) * glm::abs(object().lossy_scale());
        if (std::max({extent.x, extent.y, extent.z}) < min_extent) return false;
    }
    // Recorded before the outcome is known: a stroke that turns out to miss is spent on this
    // object as well.
    last_id_ = slice_id;
    last_time_ = now;
    callback_ = std::move(callback);
    on_slice_begin();
    // The plane is fixed in mesh space now, so the object may move or turn before the cut lands.
    // prepare_slice may still change it, hence the submission comes last.
    CutPlane local = world_to_local(world_plane, object().world_matrix());
    prepare_slice(local);
    pending_ = scene().system<SliceSystem>().submit(*this, local);
    return true;
}

// ---- SliceSystem ------------------------------------------------------------------------------

SliceSystem::SliceSystem(Scene& scene) : scene_(scene) {
    const SlicerSettings* s = scene.engine().service<SlicerSettings>();
    lockstep_ = s && s->lockstep;
    queue_ = std::make_unique<CutQueue>(s ? s->workers : 0);
}

SliceSystem::~SliceSystem() = default;

// Needs a MeshRenderer with a mesh, which request_slice has checked.
uint64_t SliceSystem::submit(Sliceable& s, const CutPlane& local_plane) {
    const long frame = scene_.engine().time().frame;
    // True at the first submission of a new frame. If tickets 1 and 2 came in frame 7, ticket 3 in
    // frame 8 sets last_before_frame_ to 2, and late() in frame 8 stops at 2.
    if (frame != submitted_frame_) {
        last_before_frame_ = next_ticket_ - 1;
        submitted_frame_ = frame;
    }
    const uint64_t ticket = next_ticket_++;
    auto* r = s.object().get<MeshRenderer>();
    // The object's collider points are its mesh parts' when a cut gave them (or when they were
    // made from the parts): the job builds the pieces' points from them.
    std::vector<std::vector<Vec3>> parent;
    if (auto* mc = s.object().get<MeshCollider>()) parent = mc->parts();
    queue_->submit(ticket, r->mesh, local_plane, s.cut_color, s.max_hull_points, std::move(parent));
    waiting_[ticket] = Ref<Sliceable>(std::static_pointer_cast<Sliceable>(s.shared_from_this()));
    return ticket;
}

void SliceSystem::set_piece_limit(SceneObject* root, size_t max, const Vec3& keep_lo,
                                  const Vec3& keep_hi) {
    limit_root_ = root ? root->ref() : Ref<SceneObject>();
    limit_ = max;
    // Sorted per axis, so the two corners may be given in either order.
    keep_lo_ = glm::min(keep_lo, keep_hi);
    keep_hi_ = glm::max(keep_lo, keep_hi);
}

// Age (children keep the order they came in, and a cut's copy comes last) and size count
// alike: each piece ranks by the sum of its places in both orders, lowest retired first, the
// smaller of two that rank alike.
void SliceSystem::retire_pieces() {
    SceneObject* root = limit_root_.get();
    if (!root || limit_ == 0) return;
    std::vector<SceneObject*> live;
    for (auto& c : root->children())
        if (!c->destroyed()) live.push_back(c.get());
    // Pieces inside the keep box count towards the limit, although they are not candidates below.
    if (live.size() <= limit_) return;
    struct Candidate {
        SceneObject* o;
        size_t age;
        float size;
        size_t rank = 0;
    };
    std::vector<Candidate> out;
    for (size_t i = 0; i < live.size(); ++i) {
        const Vec3 p = live[i]->position();
        if (glm::all(glm::greaterThanEqual(p, keep_lo_)) &&
            glm::all(glm::lessThanEqual(p, keep_hi_)))
            continue;
        const auto* rb = live[i]->get<RigidBody>();
        // Size is the body's mass; a piece without a RigidBody counts as 0 and so ranks among the
        // smallest.
        out.push_back({live[i], i, rb ? rb->mass() : 0.0f});
    }
    std::vector<size_t> by_size(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        by_size[i] = i;
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](size_t a, size_t b) { return out[a].size < out[b].size; });
    for (size_t k = 0; k < by_size.size(); ++k)
        out[by_size[k]].rank = k;
    // Masses 5, 1 and 2 in age order have size places 2, 0 and 1; adding ages 0, 1 and 2 gives 2,
    // 1 and 3, so the second goes first, then the first.
    for (size_t i = 0; i < out.size(); ++i)
        out[i].rank += i;  // `out` is in age order
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.size < b.size;
    });
    const size_t excess = live.size() - limit_;
    Engine& e = scene_.engine();
    for (size_t i = 0; i < out.size() && i < excess; ++i) {
        e.destroy(*out[i].o);
        ++retired_;
    }
}

void SliceSystem::late() {
    // Runs before the early return, so the limit holds without cuts on their way. Pieces made
    // further down are first counted in the next pass.
    retire_pieces();
    if (waiting_.empty() && held_.empty()) return;
    // Only what was asked for in an earlier frame is applied: a cut never lands in the frame
    // that requested it.
    const long frame = scene_.engine().time().frame;
    // Read once before applying: a cut requested from a callback below gets a higher ticket and
    // waits.
    const uint64_t up_to = frame != submitted_frame_ ? next_ticket_ - 1 : last_before_frame_;
    if (lockstep_) {
        for (auto& r : queue_->take_in_order(up_to))
            apply(r);
        return;
    }
    std::vector<CutJobResult> ready;
    for (auto& r : held_)
        ready.push_back(std::move(r));
    // Emptied here because the loop below refills it with results that are still too new.
    held_.clear();
    for (auto& r : queue_->poll())
        ready.push_back(std::move(r));
    for (auto& r : ready) {
        if (r.ticket <= up_to)
            apply(r);
        else
            held_.push_back(std::move(r));  // finished within its own frame: wait for the next
    }
}

void SliceSystem::apply(CutJobResult& r) {
    const auto t0 = std::chrono::steady_clock::now();
    worker_seconds_ += std::chrono::duration<double>(r.worker_time).count();
    auto it = waiting_.find(r.ticket);
    if (it == waiting_.end()) return;
    // Copied out and erased before the hooks run: they may submit again, and an insertion into
    // waiting_ can invalidate `it`.
    Ref<Sliceable> ref = it->second;
    waiting_.erase(it);
    Sliceable* s = ref.get();
    // For an object that has gone the result is dropped, with neither on_slice_finished nor the
    // callback.
    if (!s || s->destroyed() || !s->owner() || s->object().destroyed()) return;
    // Cleared before the hooks, so they may request the next cut of this object.
    s->pending_ = 0;
    SliceResult result;
    if (r.result.cut) {
        result.cut = true;
        // Everything heavy came from the worker: only moves happen here.
        Side keep{std::make_shared<const Mesh>(std::move(r.result.front)), std::move(r.front_hulls),
                  r.front_volume};
        Side other{std::make_shared<const Mesh>(std::move(r.result.back)), std::move(r.back_hulls),
                   r.back_volume};
        result.other = apply_cut(s->object(), std::move(keep), std::move(other));
        ++applied_;
    }
    // Taken before the hooks, so the game's own work in them is not counted.
    apply_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Moved out and emptied first: a new request made in on_slice_finished stores its own callback
    // there, which must not be overwritten.
    std::function<void(bool)> cb = std::move(*s->callback_);
    *s->callback_ = nullptr;
    s->on_slice_finished(result);
    if (cb) cb(result.cut);
}

SliceSystem::Side SliceSystem::make_side(Mesh&& mesh, size_t max_hull_points) {
    Side side;
    for (const auto& p : mesh.parts)
        side.hulls.push_back(hull_points(p, max_hull_points));
    // The sign depends on the triangles' winding; the mass split needs the size alone.
    side.volume = std::abs(signed_volume(mesh));
    side.mesh = std::make_shared<const Mesh>(std::move(mesh));
    return side;
}

void SliceSystem::set_side(SceneObject& o, Side&& side) {
    if (auto* mc = o.get<MeshCollider>()) mc->set_parts(std::move(side.hulls));
    if (auto* r = o.get<MeshRenderer>()) r->mesh = std::move(side.mesh);
}

SceneObject* SliceSystem::apply_cut(SceneObject& o, Side keep, Side other) {
    const double total = keep.volume + other.volume;
    // Volumes 3 and 1 give a share of 0.75, so a mass of 8 becomes 6 and 2. Without volume the
    // halves are equal.
    const float share_keep = total > 0 ? float(keep.volume / total) : 0.5f;
    set_side(o, std::move(keep));
    Engine& e = o.engine();
    // Both meshes are in the same local space, so the same pose and parent make the cut faces
    // meet.
    SceneObject& copy = e.instantiate(o, o.position(), o.rotation(), o.parent());
    set_side(copy, std::move(other));
    // The pieces share the mass by volume and fly on as the whole did.
    if (auto* rb = o.get<RigidBody>()) {
        auto* crb = copy.get<RigidBody>();
        // Read before set_mass changes it, since both shares are taken from the whole. The floor
        // of 1e-4 keeps a tiny piece's mass above zero, so a later cut still divides it.
        const float mass = rb->mass();
        if (mass > 0) {
            rb->set_mass(std::max(mass * share_keep, 1e-4f));
            if (crb) crb->set_mass(std::max(mass * (1 - share_keep), 1e-4f));
        }
        if (crb) {
            crb->set_velocity(rb->velocity());
            crb->set_angular_velocity(rb->angular_velocity());
        }
    }
    return &copy;
}

// ---- SyncSliceable ----------------------------------------------------------------------------

SliceResult SyncSliceable::slice_now(const CutPlane& world_plane) {
    SliceResult out;
    auto* r = object().get<MeshRenderer>();
    if (!r || !r->mesh) return out;
    const CutPlane local = world_to_local(world_plane, object().world_matrix());
    CutResult c = cut_mesh(*r->mesh, local, cut_color);
    if (!c.cut) return out;
    out.cut = true;
    // The order in which the two arguments are built does not matter: each moves from a different
    // mesh.
    out.other = SliceSystem::apply_cut(object(),
                                       SliceSystem::make_side(std::move(c.front), max_hull_points),
                                       SliceSystem::make_side(std::move(c.back), max_hull_points));
    return out;
}

}  // namespace gh
