// Fills a running tovra-room with rooms for the Sync benchmark and writes the
// steady-state Sync bodies (unchanged state, current revision) as a Lua table.
//   room_bench_setup PORT ROOMS OUT.lua
// Prints key=value lines: members, stored_state_bytes, sync_response_bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "room/room_transport_beast.h"
#include "room/room_wire.h"

namespace {

using namespace tovra;

// Builds one member's state with eight full candidates. Pixels and fingerprint are drawn from the
// caller's generator, so the order of calls decides them. The member number runs from 0 to 4
// within a room, giving slots 1 to 5, and user ids repeat from room to room.
MemberState BenchState(std::mt19937& rng, int member) {
  MemberState s;
  s.userId = 100000 + static_cast<uint64_t>(member);
  s.slot = member % 5 + 1;
  s.team = 0;
  s.color = member % 12;
  s.sessionKey = "G20260101-120000|20260101120000";
  s.userIdList = "100001,100002,100003,100004,100005,";
  s.playerName = "玩家" + std::to_string(member);
  s.flags = 7;
  s.fingerprint = rng();
  s.focusSlot = -1;
  for (uint32_t slot = 0; slot < 8; ++slot) {
    CandidateImage c{slot, std::vector<uint8_t>(kCandidateBytes)};
    for (uint8_t& b : c.pixels) b = static_cast<uint8_t>(rng());
    s.candidates.push_back(std::move(c));
  }
  return s;
}

}  // namespace

// Works in two passes: first every room gets its creator and four joiners, then each member's Sync
// body is built, tried once and written out. Returns 2 for a wrong argument count and 1 when an
// exchange or a check throws.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: room_bench_setup PORT ROOMS OUT.lua\n");
    return 2;
  }
  const std::string port = argv[1];
  const int rooms = std::atoi(argv[2]);
  const std::wstring url = L"http://127.0.0.1:" + std::wstring(port.begin(), port.end()) + L"/api";
  // The fixed seed gives the same member states on every run with the same room count.
  std::mt19937 rng(42);
  struct Member {
    std::string code, token;
  };
  std::vector<Member> members;
  size_t storedState = 0;
  try {
    for (int r = 0; r < rooms; ++r) {
      // Empty for the creator; each answer then supplies the code that the next member joins with.
      std::string code;
      for (int m = 0; m < 5; ++m) {
        const MemberState state = BenchState(rng, m);
        storedState += EncodeMemberState(state).size();
        const RoomCommand command = m == 0 ? RoomCommand::kCreate : RoomCommand::kJoin;
        const RoomResponse resp =
            DecodeResponse(PostRoomRequestBeast(url, EncodeRequest(command, code, "", 0, state, {})));
        // A refusal ends the run before the output file is opened, so an earlier table stays as it
        // was.
        if (resp.status != 0) throw std::runtime_error(resp.message);
        code = resp.roomCode;
        members.push_back({resp.roomCode, resp.memberToken});
      }
    }
    // The last join moved every room's revision; fetch the current one.
    std::ofstream out(argv[3], std::ios::binary);
    // The output is a Lua chunk that returns an array of strings; Lua accepts the comma left after
    // the last entry.
    out << "return {\n";
    size_t responseSize = 0;
    for (const Member& m : members) {
      const RoomResponse first =
          DecodeResponse(PostRoomRequestBeast(url, EncodeRequest(RoomCommand::kSync, m.code, m.token, 0, {}, {})));
      // No state and no action go in, only the revision just learned, so the same bytes can be
      // sent again and again while the room stays unchanged.
      const std::vector<uint8_t> body = EncodeRequest(RoomCommand::kSync, m.code, m.token, first.revision, {}, {});
      const std::vector<uint8_t> steady = PostRoomRequestBeast(url, body);
      // A member list in the answer means the revision no longer matched, and the body would not
      // measure the quiet case.
      if (DecodeResponse(steady).hasMembers) throw std::runtime_error("revision not steady");
      responseSize = steady.size();
      out << "\"";
      static const char kHex[] = "0123456789abcdef";
      // Each byte becomes two digits, high half first, so 0xA7 is written as a7. Raw bytes could
      // hold quotes or line ends that break the Lua string; whoever loads the table must turn the
      // hex back into bytes.
      for (uint8_t b : body) out << kHex[b >> 4] << kHex[b & 15];
      out << "\",\n";
    }
    out << "}\n";
    // The state bytes are the encoded sizes summed over all members, while the response size is
    // that of the last member's steady answer alone.
    std::printf("members=%zu\nstored_state_bytes=%zu\nsync_response_bytes=%zu\n", members.size(), storedState,
                responseSize);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "room_bench_setup: %s\n", e.what());
    return 1;
  }
  return 0;
}
