#pragma once
// Frame times of a run, for --stats and the F3 overlay. Held in a fixed amount of memory however
// long the run: a histogram of every frame for the percentiles and the latest frames for the
// frame rate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FrameStats {
  public:
    FrameStats();
    void add(double seconds);
    size_t count() const { return count_; }
    double last() const { return count_ ? recent_[(next_ + kRecent - 1) % kRecent] : 0; }
    // Frames per second over the last half second or so.
    double recent_fps() const;
    // The p-th percentile (0..100) in seconds, nearest rank; 0 with no frames. Within half a
    // percent of the frame time at that rank (exact while frames that close differ by less).
    double percentile(double p) const;
    // "frame time p50 16.7 ms, p95 17.1 ms, p99 18.0 ms over 600 frames", with `what` in place
    // of "time".
    std::string summary(const char* what = "time") const;

  private:
    // Bins half a percent wide from a microsecond to 100 seconds; times outside go to the ends.
    static constexpr double kMin = 1e-6, kStep = 1.005;
    static constexpr size_t kRecent = 1024;  // more than half a second at any real frame rate
    size_t bin_of(double seconds) const;
    struct Bin {
        uint64_t n = 0;
        double largest = 0;  // the largest time in the bin, as it was added
    };
    std::vector<Bin> bins_;
    size_t count_ = 0;
    std::array<double, kRecent> recent_{};
    size_t next_ = 0;
};
