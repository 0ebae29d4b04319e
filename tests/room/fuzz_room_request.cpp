// libFuzzer: the server's request path (decoder and room logic) on arbitrary
// bodies, against a store that persists across inputs so that sequences of
// requests reach rooms. Every answer must itself be a readable response.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "room/room_wire.h"
#include "room_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovra::server::RoomStore store;
  static uint64_t now = 0;
  now += 500;
  const tovra::server::HandledRequest handled = store.HandleBody(data, size, now);
  try {
    tovra::DecodeResponse(handled.body);
  } catch (const std::runtime_error&) {
    std::abort();
  }
  if (now % 20000 == 0) store.Sweep(now);
  return 0;
}
