#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

double FrameStats::percentile(double p) const {
    if (times_.empty()) return 0;
    std::vector<double> sorted = times_;
    std::sort(sorted.begin(), sorted.end());
    const double rank = std::ceil(std::clamp(p, 0.0, 100.0) / 100.0 * double(sorted.size()));
    const size_t i = rank < 1 ? 0 : size_t(rank) - 1;
    return sorted[std::min(i, sorted.size() - 1)];
}

std::string FrameStats::summary() const {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "frame time p50 %.2f ms, p95 %.2f ms, p99 %.2f ms over %zu frames",
                  percentile(50) * 1e3, percentile(95) * 1e3, percentile(99) * 1e3, count());
    return buf;
}

double FrameStats::recent_fps() const {
    double sum = 0;
    size_t n = 0;
    for (auto it = times_.rbegin(); it != times_.rend() && sum < 0.5; ++it, ++n)
        sum += *it;
    return sum > 0 ? double(n) / sum : 0;
}
