#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <functional>
#include <string>

namespace tovra::server {

// What the process signals mean to tovra-room: SIGINT and SIGTERM stop it
// (the drain), SIGHUP loads the certificate again. `reload` returns empty on
// success, else why the old certificate stays; none without a certificate.
class ServerSignals {
 public:
  ServerSignals(boost::asio::io_context& ioc, std::function<void()> stop, std::function<std::string()> reload)
      : signals_(ioc), stop_(std::move(stop)), reload_(std::move(reload)) {}
  // Starts listening; call before the io_context runs.
  void Watch();
  void Cancel();

 private:
  void Wait();

  boost::asio::signal_set signals_;
  std::function<void()> stop_;
  std::function<std::string()> reload_;
};

}  // namespace tovra::server
