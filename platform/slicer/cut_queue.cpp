/*
 * Cuts meshes on worker threads and hands the results back by ticket. submit notes the ticket in
 * running_ and queues the job; a worker takes it, calls run_cut_job and moves the result to done_,
 * where poll or take_in_order collects it. Waiting jobs and finished results have a mutex each,
 * and no thread holds both at once.
 */
#include "platform/slicer/cut_queue.h"

#include <cmath>

#include "platform/slicer/hull_points.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace gh {

namespace {

// Collider points of one side. A part that came through whole keeps its parent's points; a split
// part takes the parent's points on its side of the plane and the cap's outline, which together
// span it (the parent's hull cut by the plane), without a pass over the part's vertices. Without
// the parent's points they are found from the part itself.
std::vector<std::vector<glm::vec3>> side_hulls(const Mesh& side,
                                               const std::vector<uint32_t>& source,
                                               const std::vector<std::vector<glm::vec3>>& caps,
                                               const std::vector<std::vector<glm::vec3>>& parent,
                                               const CutPlane& plane, float sign,
                                               size_t max_points) {
    std::vector<std::vector<glm::vec3>> out;
    out.reserve(side.parts.size());
    std::vector<glm::vec3> cloud;
    for (size_t k = 0; k < side.parts.size(); ++k) {
        const std::vector<glm::vec3>* from =
            k < source.size() && source[k] < parent.size() && !parent[source[k]].empty()
                ? &parent[source[k]]
                : nullptr;
        if (!from) {
            out.push_back(hull_points(side.parts[k], max_points));
            continue;
        }
        if (k >= caps.size() || caps[k].empty()) {
            out.push_back(from->size() <= max_points ? *from : hull_points(*from, max_points));
            continue;
        }
        cloud.clear();
        // The sign makes this side's distances positive: a point at -2 is kept for the back, where
        // sign is -1. Points on the plane itself are dropped, as the cap's outline stands for
        // them.
        for (const glm::vec3& p : *from)
            if (sign * plane.signed_distance(p) > 0.0f) cloud.push_back(p);
        cloud.insert(cloud.end(), caps[k].begin(), caps[k].end());
        out.push_back(hull_points(cloud, max_points));
    }
    return out;
}

}  // namespace

CutJobResult run_cut_job(uint64_t ticket, const Mesh& mesh, const CutPlane& plane,
                         const glm::vec4& cap_color, size_t max_hull_points,
                         const std::vector<std::vector<glm::vec3>>& parent_hulls) {
    CutJobResult r;
    r.ticket = ticket;
    const auto start = std::chrono::steady_clock::now();
    try {
        SideVolumes volumes;
        r.result = max_hull_points > 0 ? cut_mesh(mesh, plane, cap_color, volumes)
                                       : cut_mesh(mesh, plane, cap_color);
        if (max_hull_points > 0) {
            // The parent's points are of no use unless they are the mesh's, part for part.
            static const std::vector<std::vector<glm::vec3>> kNone;
            // With the empty list no source index is in range, so side_hulls falls back to each
            // part's own vertices.
            const auto& parent = parent_hulls.size() == mesh.parts.size() ? parent_hulls : kNone;
            const CutPlane unit = normalized(plane);
            r.front_hulls = side_hulls(r.result.front, r.result.front_source, r.result.front_cap,
                                       parent, unit, 1.0f, max_hull_points);
            r.back_hulls = side_hulls(r.result.back, r.result.back_source, r.result.back_cap,
                                      parent, unit, -1.0f, max_hull_points);
            r.front_volume = volumes.front;
            r.back_volume = volumes.back;
        }
    } catch (const std::exception&) {
        // Out of memory mid-cut: report the ticket as not cut rather than lose it.
        r.result = CutResult{};
        // The failure may come after one side's points were filled in. The volumes are set last,
        // past the calls that can throw, so they are still zero here.
        r.front_hulls.clear();
        r.back_hulls.clear();
    }
    r.worker_time = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
    return r;
}

unsigned CutQueue::default_worker_count() {
    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the test keeps 0 - 1 from
    // wrapping to a huge number. 8 gives 7, while 1 and 0 give 1.
    return hw > 1 ? hw - 1 : 1;
}

CutQueue::CutQueue(unsigned workers, JobHook hook) : hook_(std::move(hook)) {
    const unsigned most = default_worker_count();
    const unsigned count = workers == 0 ? most : std::clamp(workers, 1u, most);
    workers_.reserve(count);
    // Threads start running before the constructor is done; the members they use are declared
    // before workers_, so they already exist.
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
}

CutQueue::~CutQueue() {
    {
        // A worker's wait still returns true after a stop request while jobs remain, so without
        // this clear the whole queue would be run before the joins end.
        std::lock_guard lock(jobs_mutex_);
        jobs_.clear();
    }
    for (std::jthread& w : workers_)
        w.request_stop();
    jobs_cv_.notify_all();
    for (std::jthread& w : workers_)
        w.join();
}

void CutQueue::submit(uint64_t ticket, std::shared_ptr<const Mesh> mesh, const CutPlane& plane,
                      const glm::vec4& cap_color, size_t max_hull_points,
                      std::vector<std::vector<glm::vec3>> parent_hulls) {
    if (!mesh) throw std::invalid_argument("CutQueue::submit: null mesh");
    {
        // Counted as running before a worker can see it, so take_in_order waits for it.
        std::lock_guard lock(done_mutex_);
        running_.insert(ticket);
    }
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(
            {ticket, std::move(mesh), plane, cap_color, max_hull_points, std::move(parent_hulls)});
    }
    jobs_cv_.notify_one();
}

std::vector<CutJobResult> CutQueue::poll() {
    std::vector<CutJobResult> out;
    std::unique_lock lock(done_mutex_, std::try_to_lock);
    // An empty list is therefore no sign that the work is done; outstanding tells that.
    if (!lock.owns_lock()) return out;
    out.swap(done_);
    return out;
}

std::vector<CutJobResult> CutQueue::take_in_order(uint64_t up_to_ticket) {
    std::unique_lock lock(done_mutex_);
    // running_ is sorted, so its first ticket is the lowest. With a limit of 5, {3, 7} waits and
    // {7} goes on.
    done_cv_.wait(lock, [&] { return running_.empty() || *running_.begin() > up_to_ticket; });
    std::vector<CutJobResult> out;
    std::vector<CutJobResult> later;
    for (CutJobResult& r : done_)
        (r.ticket <= up_to_ticket ? out : later).push_back(std::move(r));
    done_.swap(later);
    lock.unlock();
    // Sorted after the unlock, so workers can post meanwhile. The stable sort keeps equal tickets
    // in completion order.
    std::stable_sort(out.begin(), out.end(), [](const CutJobResult& a, const CutJobResult& b) {
        return a.ticket < b.ticket;
    });
    return out;
}

size_t CutQueue::outstanding() const {
    std::lock_guard lock(done_mutex_);
    // A ticket moves from running_ to done_ under this same lock, so no job is counted twice or
    // missed.
    return running_.size() + done_.size();
}

void CutQueue::work(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobs_mutex_);
            if (!jobs_cv_.wait(lock, stop, [&] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called with no lock held, and possibly by several workers at once, which the hook must
        // allow for.
        if (hook_) hook_(job.ticket);

        CutJobResult r = run_cut_job(job.ticket, *job.mesh, job.plane, job.cap_color,
                                     job.max_hull_points, job.parent_hulls);
        // Gives up this worker's share of the mesh before the result can be seen by the thread
        // that collects it.
        job.mesh.reset();

        {
            std::lock_guard lock(done_mutex_);
            done_.push_back(std::move(r));
            // Under the same lock as the push, so a waiter that sees the ticket gone finds its
            // result. Erasing by iterator removes one entry; by value it would remove every equal
            // ticket, and take_in_order could return too early.
            running_.erase(running_.find(job.ticket));
        }
        done_cv_.notify_all();
    }
}

}  // namespace gh
