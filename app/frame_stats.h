#pragma once
// Frame times of a run, for --stats and the F3 overlay.
#include <string>
#include <vector>

class FrameStats {
  public:
    void add(double seconds) { times_.push_back(seconds); }
    size_t count() const { return times_.size(); }
    double last() const { return times_.empty() ? 0 : times_.back(); }
    // Frames per second over the last half second or so.
    double recent_fps() const;
    // The p-th percentile (0..100) in seconds, nearest rank; 0 with no frames.
    double percentile(double p) const;
    // "frame time p50 16.7 ms, p95 17.1 ms, p99 18.0 ms over 600 frames"
    std::string summary() const;

  private:
    std::vector<double> times_;
};
