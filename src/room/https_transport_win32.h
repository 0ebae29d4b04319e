#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

// One room exchange as a WinHTTP POST: fresh session, connection and request
// handles for every call, all closed before it returns. Throws
// std::runtime_error with one of the transport texts of room_transport.h.
std::vector<uint8_t> PostRoomRequest(const std::wstring& serverUrl, const std::vector<uint8_t>& body);

}  // namespace tovra
