#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovra {

// The parts of a room server URL that a transport needs. The query and the
// fragment are dropped: only the path is ever posted to.
struct RoomUrl {
  bool secure = false;
  std::wstring host;
  uint16_t port = 0;
  std::wstring path;
};

// Splits an absolute http or https URL; none when it is not one.
std::optional<RoomUrl> SplitRoomUrl(const std::wstring& url);

}  // namespace tovra
