#pragma once
// The slicer's components: knives that name their strokes, and sliceable objects whose meshes
// are cut on worker threads and applied on the main thread in a later frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/slicer/cut_plane.h"
#include "platform/slicer/cut_queue.h"

namespace gh {

// A blade. Its slice id names the current stroke; a new stroke draws a new id, by itself every
// second and whenever a blade asks for one.
class Knife : public Behaviour<Knife> {
  public:
    int32_t slice_id() const { return slice_id_; }
    void begin_new_slice();
    // The blade line in world space: through the knife's centre along its forward axis, which
    // lies in the blade and turns with it, so the point of the line nearest to what it touches
    // is on the blade, next to that object.
    Vec3 blade_origin() const { return object().position(); }
    Vec3 blade_direction() const { return object().forward(); }
    void start() override;

  private:
    int32_t slice_id_ = 0;
};

struct SliceResult {
    bool cut = false;              // false when the plane missed the mesh
    SceneObject* other = nullptr;  // the copy that took the other side, when cut
};

// An object that can be cut. Its mesh is its MeshRenderer's; the pieces get convex colliders.
class Sliceable : public Component {
  public:
    Color cut_color{0.9f, 0.85f, 0.7f, 1};
    double min_delay = 0.1;  // seconds between two accepted requests with slice id 0
    size_t max_hull_points = 32;
    // Pieces whose largest world extent is below this are left whole (0: cut down to slivers).
    float min_extent = 0;

    // Asks for a cut along a world plane. Ignored (false) when the non-zero id equals the last
    // accepted one, when id 0 comes sooner than min_delay after the last accepted request, or
    // while this object's previous cut is still on its way (the next stroke tries again), and
    // for pieces already smaller than min_extent.
    bool request_slice(const CutPlane& world_plane, int32_t slice_id,
                       std::function<void(bool)> callback = {});
    bool cut_pending() const { return pending_ != 0; }
    int32_t last_slice_id() const { return last_id_; }

  protected:
    Sliceable() = default;
    // The three steps a game may specialise, in this order: the background work begins, the
    // data of a cut is prepared, and the cut has been applied (or missed).
    virtual void on_slice_begin() {}
    virtual void prepare_slice(CutPlane& /*local_plane*/) {}
    virtual void on_slice_finished(const SliceResult&) {}

  private:
    friend class SliceSystem;
    // A copy (the other side of a cut among them) keeps the last accepted request, so the same
    // stroke does not cut it again, but has no cut on its way.
    int32_t last_id_ = 0;
    double last_time_ = -1e9;
    Fresh<uint64_t> pending_;
    Fresh<std::function<void(bool)>> callback_;
};

// Cuts an object at once, on the main thread.
class SyncSliceable : public Behaviour<SyncSliceable> {
  public:
    Color cut_color{0.9f, 0.85f, 0.7f, 1};
    size_t max_hull_points = 32;
    SliceResult slice_now(const CutPlane& world_plane);
};

// How the scene hands cuts back: headless runs apply every cut in the frame after its request
// (waiting for it if need be) so a replay is exact; the window applies whatever has finished.
struct SlicerSettings {
    bool lockstep = false;
    unsigned workers = 0;  // 0: one fewer than the cores
};

// Owns the worker queue of a scene and applies finished cuts in the frame's late pass.
class SliceSystem : public SceneSystem {
  public:
    explicit SliceSystem(Scene& scene);
    ~SliceSystem() override;
    int order() const override { return 50; }
    void late() override;

    uint64_t submit(Sliceable& s, const CutPlane& local_plane);
    size_t in_flight() const { return waiting_.size(); }
    size_t cuts_applied() const { return applied_; }
    // Main-thread time spent applying cuts, and worker time spent cutting, in seconds.
    double apply_seconds() const { return apply_seconds_; }
    double worker_seconds() const { return worker_seconds_; }

    // A cap on the pieces under `root`: when cuts leave more than `max` there, the oldest and
    // smallest of those outside `keep` (a world box: what the blades can reach and the player
    // watches) are destroyed until the count is back under the cap. Pieces inside `keep` are
    // never retired, so the count may stay above the cap while they are all there. A null root
    // or a zero cap turns it off.
    void set_piece_limit(SceneObject* root, size_t max, const Vec3& keep_lo, const Vec3& keep_hi);
    size_t pieces_retired() const { return retired_; }

    // One side of a cut, ready to hand to an object: its mesh, collider points and volume.
    struct Side {
        std::shared_ptr<const Mesh> mesh;
        std::vector<std::vector<Vec3>> hulls;
        double volume = 0;
    };
    static Side make_side(Mesh&& mesh, size_t max_hull_points);  // computes what is missing
    // Gives `o` the pieces: the object keeps `keep`, a copy under the same parent takes `other`.
    static SceneObject* apply_cut(SceneObject& o, Side keep, Side other);

  private:
    static void set_side(SceneObject& o, Side&& side);
    void apply(CutJobResult& r);

    Scene& scene_;
    std::unique_ptr<CutQueue> queue_;
    bool lockstep_ = false;
    uint64_t next_ticket_ = 1;
    long submitted_frame_ = 0;
    uint64_t last_before_frame_ = 0;  // highest ticket submitted before this frame began
    std::unordered_map<uint64_t, Ref<Sliceable>> waiting_;
    std::vector<CutJobResult> held_;
    size_t applied_ = 0;
    void retire_pieces();
    Ref<SceneObject> limit_root_;
    size_t limit_ = 0;
    Vec3 keep_lo_{0}, keep_hi_{0};
    size_t retired_ = 0;
    double apply_seconds_ = 0;
    double worker_seconds_ = 0;
};

}  // namespace gh
