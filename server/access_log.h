#pragma once

#include <boost/asio/io_context.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tovra::server {

// The request log on stderr. Lines are gathered and written together once the
// handlers that are ready now have run: one write(2) per batch instead of one
// per request, and a line still appears as soon as the server is not busy.
class AccessLog : public std::enable_shared_from_this<AccessLog> {
 public:
  explicit AccessLog(boost::asio::io_context& ioc) : ioc_(ioc) {}
  ~AccessLog() { Flush(); }
  void Write(std::string_view line);
  void Flush();

 private:
  boost::asio::io_context& ioc_;
  std::mutex mutex_;
  std::string lines_;
  // The batch being written, kept with its room for the next but one: a
  // fresh string per batch cost an allocation per line on a quiet server.
  std::mutex writing_;
  std::string written_;
};

}  // namespace tovra::server
