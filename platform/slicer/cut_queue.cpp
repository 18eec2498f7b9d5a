#include "platform/slicer/cut_queue.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace gh {

unsigned CutQueue::default_worker_count() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 1 ? hw - 1 : 1;
}

CutQueue::CutQueue(unsigned workers, JobHook hook) : hook_(std::move(hook)) {
    const unsigned most = default_worker_count();
    const unsigned count = workers == 0 ? most : std::clamp(workers, 1u, most);
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this](std::stop_token stop) { work(stop); });
}

CutQueue::~CutQueue() {
    {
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
                      const glm::vec4& cap_color) {
    if (!mesh) throw std::invalid_argument("CutQueue::submit: null mesh");
    {
        // Counted as running before a worker can see it, so take_in_order waits for it.
        std::lock_guard lock(done_mutex_);
        running_.insert(ticket);
    }
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back({ticket, std::move(mesh), plane, cap_color});
    }
    jobs_cv_.notify_one();
}

std::vector<CutJobResult> CutQueue::poll() {
    std::vector<CutJobResult> out;
    std::unique_lock lock(done_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return out;
    out.swap(done_);
    return out;
}

std::vector<CutJobResult> CutQueue::take_in_order(uint64_t up_to_ticket) {
    std::unique_lock lock(done_mutex_);
    done_cv_.wait(lock, [&] { return running_.empty() || *running_.begin() > up_to_ticket; });
    std::vector<CutJobResult> out;
    std::vector<CutJobResult> later;
    for (CutJobResult& r : done_)
        (r.ticket <= up_to_ticket ? out : later).push_back(std::move(r));
    done_.swap(later);
    lock.unlock();
    std::stable_sort(out.begin(), out.end(), [](const CutJobResult& a, const CutJobResult& b) {
        return a.ticket < b.ticket;
    });
    return out;
}

size_t CutQueue::outstanding() const {
    std::lock_guard lock(done_mutex_);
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
        if (hook_) hook_(job.ticket);

        CutJobResult r;
        r.ticket = job.ticket;
        const auto start = std::chrono::steady_clock::now();
        try {
            r.result = cut_mesh(*job.mesh, job.plane, job.cap_color);
        } catch (const std::exception&) {
            // Out of memory mid-cut: report the ticket as not cut rather than lose it.
            r.result = CutResult{};
        }
        r.worker_time = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - start);
        job.mesh.reset();

        {
            std::lock_guard lock(done_mutex_);
            done_.push_back(std::move(r));
            running_.erase(running_.find(job.ticket));
        }
        done_cv_.notify_all();
    }
}

}  // namespace gh
