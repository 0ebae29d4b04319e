#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace tovra::server {

// The server side of TLS from a PEM certificate chain and its key. Throws
// std::runtime_error saying which of them did not load or do not match.
std::shared_ptr<boost::asio::ssl::context> LoadTls(const std::string& certFile, const std::string& keyFile);

}  // namespace tovra::server
