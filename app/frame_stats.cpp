/*
 * Counts frame times in bins that widen in proportion to the time, and keeps the latest times in a
 * ring. add() feeds both; percentile() walks up the bins, while recent_fps() walks back through
 * the ring.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// About 3694 steps of half a percent lead from a microsecond to 100 seconds; the two extra bins
// take what lies below and above.
FrameStats::FrameStats() : bins_(size_t(std::ceil(std::log(1e2 / kMin) / std::log(kStep))) + 2) {}

size_t FrameStats::bin_of(double seconds) const {
    if (!(seconds > kMin)) return 0;  // also nan
    const double b = std::floor(std::log(seconds / kMin) / std::log(kStep)) + 1;
    return std::min(bins_.size() - 1, size_t(std::max(1.0, b)));
}

void FrameStats::add(double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // nan or negative: a clock that went wrong
    Bin& b = bins_[bin_of(seconds)];
    if (b.n == 0 || seconds > b.largest) b.largest = seconds;
    ++b.n;
    ++count_;
    recent_[next_] = seconds;
    next_ = (next_ + 1) % kRecent;
}

double FrameStats::percentile(double p) const {
    if (count_ == 0) return 0;
    // For p95 of 10 frames, ceil(9.5) makes the rank 10, so the bin with the tenth smallest time
    // answers.
    const double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * double(count_));
    const uint64_t want = rank < 1 ? 1 : uint64_t(rank);
    uint64_t seen = 0;
    for (const Bin& b : bins_) {
        seen += b.n;
        if (seen >= want) return b.largest;
    }
    return 0;
}

std::string FrameStats::summary(const char* what) const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "frame %s p50 %.2f ms, p95 %.2f ms, p99 %.2f ms over %zu frames",
                  what, percentile(50) * 1e3, percentile(95) * 1e3, percentile(99) * 1e3, count());
    return buf;
}

double FrameStats::recent_fps() const {
    double sum = 0;
    size_t n = 0;
    const size_t have = std::min(count_, kRecent);
    // Newest first, until half a second is covered: 13 frames of 40 ms sum to 0.52 s and give 25.
    for (; n < have && sum < 0.5; ++n)
        sum += recent_[(next_ + kRecent - 1 - n) % kRecent];
    return sum > 0 ? double(n) / sum : 0;
}
