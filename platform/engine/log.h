#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// The log: plain lines, kept in memory (tests and dumps read them) and echoed to stderr if asked.
class Log {
  public:
    void write(std::string_view line);
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view line) const;
    size_t count(std::string_view line) const;
    void set_echo(bool echo) { echo_ = echo; }

  private:
    std::vector<std::string> lines_;
    bool echo_ = false;
};

}  // namespace gh
