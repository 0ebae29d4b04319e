// The room rules' own cost per request on the memory store, without HTTP but
// with the coroutine machinery every request goes through:
// a quiet Sync (the steady answer) and a Sync that gets the whole member
// list of a full room with eight candidates each.
#include <benchmark/benchmark.h>

#include "room_async.h"
#include <random>

#include "memory_room_store.h"
#include "room/room_wire.h"
#include "room_service.h"
#include "test_io.h"

namespace {

using namespace tovra;
using namespace tovra::server;

// The member's number is the seed, so the pixels are the same on every run but differ between
// members. Each byte is the low eight bits of one draw.
MemberState FullState(uint32_t seed) {
  std::mt19937 rng(seed);
  MemberState s;
  s.userId = seed;
  s.playerName = "玩家";
  for (uint32_t slot = 0; slot < 8; ++slot) {
    CandidateImage c{slot, std::vector<uint8_t>(kCandidateBytes)};
    for (uint8_t& b : c.pixels) b = static_cast<uint8_t>(rng());
    s.candidates.push_back(std::move(c));
  }
  return s;
}

// Members are built in declaration order and service's constructor takes store, so store must stay
// declared above service. The constructor creates the room as member 1 and joins members 2 to 5,
// so a benchmark starts with five members.
struct FullRoom {
  FullRoom() : store(RoomLifetimeMs({})), service(store, Unlimited()) {
    RoomRequest create;
    create.command = 1;
    create.hasState = true;
    create.state = FullState(1);
    first = RunHere(ioc, service.Handle(create));
    for (uint32_t i = 2; i <= 5; ++i) {
      RoomRequest join = create;
      join.command = 2;
      join.roomCode = first.roomCode;
      join.state = FullState(i);
      RunHere(ioc, service.Handle(join));
    }
    sync.command = 3;
    sync.roomCode = first.roomCode;
    sync.memberToken = first.memberToken;
    // Revision 0 makes this the request for the whole list; BM_FullListSync sends it unchanged in
    // each iteration.
    body = EncodeRequest(RoomCommand::kSync, first.roomCode, first.memberToken, 0, std::nullopt, {});
    // Read after the last join, so the revision covers all five members and BM_QuietSync can send
    // it back as already known.
    sync.revision = RunHere(ioc, service.Handle(sync)).revision;
  }
  static ServiceSettings Unlimited() {
    ServiceSettings s;
    s.createsPerMinute = 0;
    return s;
  }
  boost::asio::io_context ioc;
  MemoryRoomStore store;
  RoomService service;
  RoomResponse first;
  RoomRequest sync;
  std::vector<uint8_t> body;
};

void BM_QuietSync(benchmark::State& state) {
  FullRoom room;
  // Encoded before the loop, because only the loop is timed.
  const std::vector<uint8_t> body = EncodeRequest(RoomCommand::kSync, room.first.roomCode, room.first.memberToken,
                                                  room.sync.revision, std::nullopt, {});
  for (auto _ : state) {
    HandledRequest h = RunHere(room.ioc, room.service.HandleBody(body));
    benchmark::DoNotOptimize(h.body.bytes.data());
  }
}
BENCHMARK(BM_QuietSync);

void BM_FullListSync(benchmark::State& state) {
  FullRoom room;
  size_t bytes = 0;
  for (auto _ : state) {
    HandledRequest h = RunHere(room.ioc, room.service.HandleBody(room.body));
    bytes = h.body.Size();
    benchmark::DoNotOptimize(h.body.bytes.data());
  }
  // Takes the last answer's size for every iteration, which relies on the same request to an
  // unchanged room giving equally long answers.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FullListSync);

}  // namespace

BENCHMARK_MAIN();
