/*
 * Drives the cut queue from the test thread and compares what comes back with cuts made directly.
 * Jobs go in under tickets with a shared mesh, a plane and sometimes a cap on collider points, and
 * results leave through poll, which does not wait, or take_in_order, which waits and sorts by
 * ticket. Planes are derived from ticket numbers, so the expected result can be recomputed at any
 * time. Where a test needs a job stuck at a known point, a gate hooked into the workers holds it
 * until the test opens the gate.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/primitives.h"
#include "platform/slicer/cut_queue.h"
#include "platform/slicer/hull_points.h"
#include "tests/slicer/shapes.h"

namespace gh {
namespace {

using test::kCap;

// Holds chosen tickets on the worker until opened; no sleeps, no timing.
class Gate {
  public:
    explicit Gate(std::set<uint64_t> held = {}) : held_(std::move(held)) {}

    // The returned hook captures this, so the gate must outlive the queue that calls it. Tests
    // declare the gate before the queue, and reverse destruction order then ends the queue first.
    CutQueue::JobHook hook() {
        return [this](uint64_t ticket) {
            std::unique_lock lock(m_);
            // Counted before the held check, so tickets that pass straight through count as
            // arrivals too.
            ++arrived_;
            arrived_cv_.notify_all();
            if (!held_.empty() && !held_.count(ticket)) return;
            // Waiting releases m_, which lets other workers go through the hook and lets open()
            // take the lock.
            open_cv_.wait(lock, [&] { return open_; });
        };
    }
    // There is no way to close the gate again: once open_ is set, tickets that arrive later pass
    // without waiting.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        open_cv_.notify_all();
    }
    void wait_arrived(int n) {
        std::unique_lock lock(m_);
        // The predicate looks at a running count, so an arrival that happened before this call is
        // not missed.
        arrived_cv_.wait(lock, [&] { return arrived_ >= n; });
    }

  private:
    std::set<uint64_t> held_;  // empty: hold every ticket
    std::mutex m_;
    std::condition_variable open_cv_, arrived_cv_;
    bool open_ = false;
    int arrived_ = 0;
};

// The unit sphere sits at the origin and the box spans x from 1.6 to 2.4, so one plane can split
// either part and leave the other whole. Jobs share the one const mesh, which also makes its use
// count meaningful in the shutdown test.
std::shared_ptr<const Mesh> sphere_mesh() {
    auto m = std::make_shared<Mesh>();
    m->parts.push_back(make_sphere(1.0f, 12, 24, glm::mat4(1.0f), {1, 1, 1, 1}));
    m->parts.push_back(
        make_box(glm::vec3(0.4f), glm::translate(glm::mat4(1.0f), {2, 0, 0}), {1, 0.5f, 0.5f, 1}));
    return m;
}

CutPlane plane_for(uint64_t ticket) {
    std::mt19937 rng(uint32_t(ticket) + 1);
    const glm::vec3 n = test::random_unit(rng);
    return plane_from_point_normal(test::random_unit(rng) * 0.5f, n);
}

TEST(CutQueue, EveryTicketComesBackWithTheSameCut) {
    CutQueue queue(3);
    const auto mesh = sphere_mesh();
    std::vector<uint64_t> tickets(40);
    for (size_t i = 0; i < tickets.size(); ++i)
        tickets[i] = 100 + i;
    // Submission order is scrambled so that sorted results can't come from plain first-in,
    // first-out handling.
    std::shuffle(tickets.begin(), tickets.end(), std::mt19937(5));
    for (uint64_t t : tickets)
        queue.submit(t, mesh, plane_for(t), kCap);

    // The limit lies above the highest ticket, 139, so the call has to wait for all 40 jobs.
    const std::vector<CutJobResult> got = queue.take_in_order(1000);
    ASSERT_EQ(got.size(), tickets.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ticket, 100 + i);
        const CutResult direct = cut_mesh(*mesh, plane_for(got[i].ticket), kCap);
        // Volumes are compared exactly, without a tolerance, because the direct cut runs on the
        // same mesh, plane and cap colour.
        EXPECT_EQ(got[i].result.cut, direct.cut);
        EXPECT_EQ(triangle_count(got[i].result.front), triangle_count(direct.front));
        EXPECT_EQ(signed_volume(got[i].result.back), signed_volume(direct.back));
        EXPECT_GT(got[i].worker_time.count(), 0);
    }
    // Results that have been taken no longer count as outstanding, and poll must not hand them out
    // a second time.
    EXPECT_EQ(queue.outstanding(), 0u);
    EXPECT_TRUE(queue.poll().empty());
}

TEST(CutQueue, CollidersComeWithTheResultWhenAsked) {
    struct Case {
        uint64_t ticket;
        CutPlane plane;
        size_t max_hull_points;
    };
    const Case cases[] = {
        {1, plane_for(1), 16},
        {2, plane_for(2), 0},  // not asked: none computed
        {3, plane_for(3), 6},
        {4, {{0.0f, 0.0f, 0.0f}, 0.0f}, 16},   // cuts nothing: the whole mesh's colliders
        {5, {{1.0f, 0.0f, 0.0f}, 2.0f}, 16},   // splits the box part only
        {6, {{0.0f, 1.0f, 0.0f}, -5.0f}, 16},  // everything in front
    };
    CutQueue queue(2);
    const auto mesh = sphere_mesh();
    for (const Case& c : cases)
        queue.submit(c.ticket, mesh, c.plane, kCap, c.max_hull_points);
    // Tickets run from 1 to 6 in table order, so result i belongs to cases[i].
    const std::vector<CutJobResult> got = queue.take_in_order(100);
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("ticket " + std::to_string(c.ticket));
        const CutJobResult& r = got[i];
        ASSERT_EQ(r.ticket, c.ticket);
        if (c.max_hull_points == 0) {
            EXPECT_TRUE(r.front_hulls.empty());
            EXPECT_TRUE(r.back_hulls.empty());
            continue;
        }
        const std::pair<const Mesh*, const std::vector<std::vector<glm::vec3>>*> sides[] = {
            {&r.result.front, &r.front_hulls}, {&r.result.back, &r.back_hulls}};
        for (const auto& [side, hulls] : sides) {
            ASSERT_EQ(hulls->size(), side->parts.size());
            for (size_t p = 0; p < hulls->size(); ++p) {
                // Part order: each list belongs to the part at the same place.
                EXPECT_EQ((*hulls)[p], hull_points(side->parts[p], c.max_hull_points));
                EXPECT_FALSE((*hulls)[p].empty());
                EXPECT_LE((*hulls)[p].size(), c.max_hull_points);
            }
        }
    }
    // Index 4 is ticket 5, the plane x = 2: the box gives one piece to each side and the whole
    // sphere goes to one of them, 3 parts in all.
    EXPECT_EQ(got[4].result.front.parts.size() + got[4].result.back.parts.size(), 3u);
}

// Given the collider points the object already has, a piece's points come from them and the
// cap: a whole part keeps its parent's, a split part's lie on its side, are its own corners and
// span nearly its whole extent. The volumes are the sides'.
TEST(CutQueue, PiecesTakeTheirPointsFromTheParentsAndTheCap) {
    const auto mesh = sphere_mesh();
    constexpr size_t kMax = 16;
    // Computed with the same limit the job gets, so a whole part's points can be compared for
    // equality.
    std::vector<std::vector<glm::vec3>> parent;
    for (const ConvexPart& p : mesh->parts)
        parent.push_back(hull_points(p, kMax));
    for (uint64_t t = 1; t <= 12; ++t) {
        SCOPED_TRACE("ticket " + std::to_string(t));
        const CutPlane plane = plane_for(t);
        // Runs the job directly on this thread, with no queue involved.
        const CutJobResult r = run_cut_job(t, *mesh, plane, kCap, kMax, parent);
        EXPECT_NEAR(r.front_volume, std::abs(signed_volume(r.result.front)),
                    1e-4 * (1 + r.front_volume));
        EXPECT_NEAR(r.back_volume, std::abs(signed_volume(r.result.back)),
                    1e-4 * (1 + r.back_volume));
        const std::tuple<const Mesh*, const std::vector<std::vector<glm::vec3>>*,
                         const std::vector<uint32_t>*, float>
            sides[] = {{&r.result.front, &r.front_hulls, &r.result.front_source, 1.0f},
                       {&r.result.back, &r.back_hulls, &r.result.back_source, -1.0f}};
        // The sign turns distances round for the back side, so one check that a point is not
        // behind the plane serves both sides.
        for (const auto& [side, hulls, source, sign] : sides) {
            ASSERT_EQ(hulls->size(), side->parts.size());
            for (size_t k = 0; k < side->parts.size(); ++k) {
                const ConvexPart& part = side->parts[k];
                const std::vector<glm::vec3>& pts = (*hulls)[k];
                // The source index is used below on both mesh->parts and parent, so it has to be
                // in range first.
                ASSERT_LT((*source)[k], parent.size());
                EXPECT_LE(pts.size(), kMax);
                // A vertex count equal to the source part's is taken to mean that the plane did
                // not split it.
                if (part.vertices.size() == mesh->parts[(*source)[k]].vertices.size()) {
                    EXPECT_EQ(pts, parent[(*source)[k]]) << "a whole part keeps its points";
                    continue;
                }
                Bounds all, got;
                for (const MeshVertex& v : part.vertices)
                    all.add(v.position);
                for (const glm::vec3& p : pts) {
                    got.add(p);
                    EXPECT_GE(sign * plane.signed_distance(p), -1e-4f);
                    EXPECT_TRUE(std::any_of(part.vertices.begin(), part.vertices.end(),
                                            [&](const MeshVertex& v) { return v.position == p; }));
                }
                // The chosen points are corners of the part, so their box lies within the part's
                // box and the loss on each axis is not negative. The worst axis may lose up to 15%
                // of the part's diagonal.
                const glm::vec3 lost = all.size() - got.size();
                EXPECT_LT(std::max({lost.x, lost.y, lost.z}), 0.15f * glm::length(all.size()));
            }
        }
    }
}

TEST(CutQueue, PollHandsOutEverythingEventually) {
    CutQueue queue(2);
    const auto mesh = sphere_mesh();
    for (uint64_t t = 1; t <= 20; ++t)
        queue.submit(t, mesh, plane_for(t), kCap);
    // A multiset keeps repeats, so a ticket handed out twice shows up as a count of 2.
    std::multiset<uint64_t> seen;
    // A safety net against a hang, not a speed check.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.size() < 20 && std::chrono::steady_clock::now() < give_up) {
        for (const CutJobResult& r : queue.poll())
            seen.insert(r.ticket);
        std::this_thread::yield();
    }
    ASSERT_EQ(seen.size(), 20u);
    for (uint64_t t = 1; t <= 20; ++t)
        EXPECT_EQ(seen.count(t), 1u);
}

TEST(CutQueue, PollNeverWaitsForWork) {
    // With one worker and every ticket held, no job can finish, so an empty poll is the only right
    // answer however the threads are scheduled.
    Gate gate;
    CutQueue queue(1, gate.hook());
    const auto mesh = sphere_mesh();
    for (uint64_t t = 1; t <= 3; ++t)
        queue.submit(t, mesh, plane_for(t), kCap);
    gate.wait_arrived(1);  // the worker is inside a job and cannot finish it
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(queue.poll().empty());
    // The job in progress counts as outstanding along with the two still queued.
    EXPECT_EQ(queue.outstanding(), 3u);
    // Must come before take_in_order, which would otherwise wait for a worker that is stuck in the
    // gate.
    gate.open();
    EXPECT_EQ(queue.take_in_order(3).size(), 3u);
}

TEST(CutQueue, LockstepWaitsForHeldTicketsAndKeepsLaterOnes) {
    // Only ticket 2 is held, which leaves the other two workers free to finish tickets on either
    // side of it.
    Gate gate({2});
    CutQueue queue(3, gate.hook());
    const auto mesh = sphere_mesh();
    for (uint64_t t : {5, 2, 7, 1, 3, 6, 4})
        queue.submit(t, mesh, plane_for(t), kCap);

    // Taken on another thread because the call blocks until ticket 2 is let go, and this thread
    // has to open the gate.
    auto first = std::async(std::launch::async, [&] { return queue.take_in_order(4); });
    gate.wait_arrived(1);
    // Ticket 2 cannot finish while held, so lockstep cannot have returned.
    EXPECT_NE(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    gate.open();
    const std::vector<CutJobResult> a = first.get();
    ASSERT_EQ(a.size(), 4u);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].ticket, i + 1);

    // Tickets 5 to 7 may have finished before the first call returned; they must be kept for this
    // one.
    const std::vector<CutJobResult> b = queue.take_in_order(100);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].ticket, 5u);
    EXPECT_EQ(b[1].ticket, 6u);
    EXPECT_EQ(b[2].ticket, 7u);
}

// A ticket is a sort key and need not be unique: three jobs under 9 and one under 8 come back as
// 8, 9, 9, 9.
TEST(CutQueue, DuplicateTicketsAllReturn) {
    CutQueue queue(2);
    const auto mesh = sphere_mesh();
    for (int i = 0; i < 3; ++i)
        queue.submit(9, mesh, plane_for(9), kCap);
    queue.submit(8, mesh, plane_for(8), kCap);
    const auto got = queue.take_in_order(9);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].ticket, 8u);
    EXPECT_EQ(got[3].ticket, 9u);
}

TEST(CutQueue, ShutdownWithPendingJobsReleasesMeshes) {
    const auto mesh = sphere_mesh();
    {
        Gate gate;
        CutQueue queue(1, gate.hook());
        for (uint64_t t = 1; t <= 50; ++t)
            queue.submit(t, mesh, plane_for(t), kCap);
        gate.wait_arrived(1);
        // The worker is held in its first job, so the 49 jobs behind it still keep the mesh alive.
        EXPECT_GT(mesh.use_count(), 40);
        // Lets the held worker leave its job before the queue is destroyed at the end of the
        // scope.
        gate.open();
        // Destroyed here with most jobs still queued.
    }
    // Only the test's own pointer is left, so neither dropped jobs nor results nobody collected
    // still hold the mesh.
    EXPECT_EQ(mesh.use_count(), 1);
}

TEST(CutQueue, ArgumentsAndWorkerCount) {
    CutQueue one(1);
    EXPECT_EQ(one.worker_count(), 1u);
    // Zero and an absurdly large count both fall back to the default.
    EXPECT_EQ(CutQueue(0).worker_count(), CutQueue::default_worker_count());
    EXPECT_EQ(CutQueue(100000).worker_count(), CutQueue::default_worker_count());
    EXPECT_GE(CutQueue::default_worker_count(), 1u);
    EXPECT_THROW(one.submit(1, nullptr, plane_for(1), kCap), std::invalid_argument);
    // The rejected submit must leave no trace, or a later take_in_order would wait for a job that
    // does not exist.
    EXPECT_EQ(one.outstanding(), 0u);
    EXPECT_TRUE(one.take_in_order(100).empty());  // nothing submitted: returns at once
}

}  // namespace
}  // namespace gh
