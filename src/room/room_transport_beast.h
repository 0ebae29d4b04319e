#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

struct BeastTransportOptions {
  // Extra PEM file of trusted certificates, beside the system's (test servers).
  std::string caFile;
};

// The native counterpart of the WinHTTP transport, used by tests and tools on
// Linux: same verb, path, headers, user agent, timeouts, no redirects, the
// same body cap and the same failure texts.
std::vector<uint8_t> PostRoomRequestBeast(const std::wstring& serverUrl, const std::vector<uint8_t>& body,
                                          const BeastTransportOptions& options = {});

}  // namespace tovra
