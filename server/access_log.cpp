#include "access_log.h"

#include <boost/asio/post.hpp>
#include <cstdio>

namespace tovra::server {

namespace {
// A batch is written at once past this size, so a busy server's log never waits long.
constexpr size_t kBatchBytes = 64 * 1024;
}  // namespace

void AccessLog::Write(std::string_view line) {
  bool first = false, full = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first = lines_.empty();
    lines_.append(line);
    full = lines_.size() >= kBatchBytes;
  }
  if (full) return Flush();
  if (first) boost::asio::post(ioc_, [self = shared_from_this()] { self->Flush(); });
}

void AccessLog::Flush() {
  std::lock_guard<std::mutex> writing(writing_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.swap(lines_);
  }
  if (!written_.empty()) std::fwrite(written_.data(), 1, written_.size(), stderr);
  written_.clear();
}

}  // namespace tovra::server
