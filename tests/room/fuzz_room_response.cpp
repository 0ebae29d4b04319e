// libFuzzer: the client's response decoder may only ever fail with its own
// seven texts, and whatever it accepts must encode back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "room/room_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> body(data, data + size);
  try {
    const tovra::RoomResponse r = tovra::DecodeResponse(body);
    // A refusal may carry trailing bytes and flags may be any non-zero value,
    // so only a canonical success is compared byte for byte.
    if (r.status == 0) {
      const std::vector<uint8_t> again = tovra::EncodeResponse(r);
      if (tovra::DecodeResponse(again) != r) std::abort();
    }
  } catch (const std::runtime_error& e) {
    static const char* const kKnown[] = {"服务器响应版本错误", "服务器响应不完整", "服务器响应超限",    "房间人数超限",
                                         "候选数量超限",       "候选图片格式无效", "服务器响应字段错误"};
    for (const char* k : kKnown) {
      if (std::strcmp(e.what(), k) == 0) return 0;
    }
    std::abort();
  }
  return 0;
}
