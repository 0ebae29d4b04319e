// libFuzzer: the server's request path (decoder and room rules) on arbitrary
// bodies, against a memory store that persists across inputs so that
// sequences of requests reach rooms. Every answer must itself be a readable
// response.
#include "room_async.h"
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "memory_room_store.h"
#include "room/room_wire.h"
#include "room_service.h"
#include "test_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint64_t now = 0;
  static tovra::server::MemoryRoomStore store(tovra::server::RoomLifetimeMs({}), {[] { return now; }, {}});
  static tovra::server::RoomService service(store);
  static boost::asio::io_context ioc;
  now += 500;
  const tovra::server::HandledRequest handled =
      tovra::server::RunHere(ioc, service.HandleBody(std::vector<uint8_t>(data, data + size), "192.0.2.1"));
  if (handled.storeUnavailable) std::abort();  // the memory store never is
  try {
    tovra::DecodeResponse(handled.body.Join());
  } catch (const std::runtime_error&) {
    std::abort();
  }
  if (now % 20000 == 0) store.Expire();
  return 0;
}
