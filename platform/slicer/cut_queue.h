#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "platform/mesh/mesh.h"
#include "platform/slicer/cut_plane.h"
#include "platform/slicer/mesh_cut.h"

namespace gh {

struct CutJobResult {
    uint64_t ticket = 0;
    CutResult result;
    // Collider points (hull_points) of every part of result.front / result.back, in part
    // order; empty unless the job asked for them.
    std::vector<std::vector<glm::vec3>> front_hulls, back_hulls;
    // Volumes of the two sides (with the collider points), so the main thread can share the
    // mass out without another pass over the mesh.
    double front_volume = 0, back_volume = 0;
    std::chrono::nanoseconds worker_time{0};  // the cut and the collider points
};

// One job as a worker runs it: the cut, then, when max_hull_points > 0, the collider points of
// both sides. `parent_hulls`, the collider points of the mesh's parts (one list a part, in part
// order), spare a pass over the pieces' vertices: the pieces' points come from them and the
// caps. Out of memory gives an uncut result for the ticket rather than an exception.
CutJobResult run_cut_job(uint64_t ticket, const Mesh& mesh, const CutPlane& plane,
                         const glm::vec4& cap_color, size_t max_hull_points = 0,
                         const std::vector<std::vector<glm::vec3>>& parent_hulls = {});

// Runs cut_mesh on worker threads. The main thread submits jobs and either polls for whatever
// has finished (windowed play) or takes results in ticket order (lockstep headless runs, so a
// replay applies each cut in the same frame every time).
class CutQueue {
  public:
    // Called on the worker right before a job runs; lets tests hold jobs back.
    using JobHook = std::function<void(uint64_t ticket)>;

    // `workers` == 0 picks hardware_concurrency - 1; any count is clamped to [1, that].
    explicit CutQueue(unsigned workers = 0, JobHook hook = {});
    // Jobs not yet started are dropped; running ones finish before the workers join.
    ~CutQueue();

    CutQueue(const CutQueue&) = delete;
    CutQueue& operator=(const CutQueue&) = delete;

    // Throws std::invalid_argument for a null mesh. Tickets need not be unique or ordered.
    // With max_hull_points > 0 the worker also fills the result's collider points, so the main
    // thread only moves them into place.
    void submit(uint64_t ticket, std::shared_ptr<const Mesh> mesh, const CutPlane& plane,
                const glm::vec4& cap_color, size_t max_hull_points = 0,
                std::vector<std::vector<glm::vec3>> parent_hulls = {});

    // Finished results in completion order. Never waits: if a worker holds the lock right now
    // the results come on the next call.
    std::vector<CutJobResult> poll();

    // Waits until every submitted ticket <= up_to_ticket has finished, then returns those not
    // yet taken, sorted by ticket. Later tickets stay queued.
    std::vector<CutJobResult> take_in_order(uint64_t up_to_ticket);

    // Submitted jobs whose results have not been handed out yet.
    size_t outstanding() const;
    unsigned worker_count() const { return unsigned(workers_.size()); }

    static unsigned default_worker_count();

  private:
    struct Job {
        uint64_t ticket;
        std::shared_ptr<const Mesh> mesh;
        CutPlane plane;
        glm::vec4 cap_color;
        size_t max_hull_points;
        std::vector<std::vector<glm::vec3>> parent_hulls;
    };

    void work(std::stop_token stop);

    JobHook hook_;

    std::mutex jobs_mutex_;
    std::condition_variable_any jobs_cv_;
    std::deque<Job> jobs_;

    mutable std::mutex done_mutex_;
    std::condition_variable done_cv_;
    std::vector<CutJobResult> done_;
    std::multiset<uint64_t> running_;  // submitted, not finished

    std::vector<std::jthread> workers_;  // last: joined before the rest is destroyed
};

}  // namespace gh
