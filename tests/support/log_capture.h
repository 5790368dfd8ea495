// Collects log lines for the lifetime of the object, so tests can assert on them.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/ustring.h"

namespace velmora::test {

class LogCapture {
 public:
  explicit LogCapture(bool quiet = true) {
    SetLogToStderr(!quiet);
    SetLogSink([this](const std::u16string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() {
    SetLogSink(nullptr);
    SetLogToStderr(true);
  }
  std::vector<std::u16string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // True when some line contains `text`.
  bool Contains(std::u16string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (const auto& l : Lines()) out += Utf16ToUtf8(l) + "\n";
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::u16string> lines_;
};

}  // namespace velmora::test
