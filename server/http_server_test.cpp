#include "http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "room/room_transport.h"
#include "room/room_transport_beast.h"
#include "room/room_wire.h"
#include "test_live_server.h"

namespace tovra::server {
namespace {

using namespace live;

TEST(RoomHttpServer, CreateJoinSyncHintLeaveOverHttp) {
  LiveServer s(Quick());
  const RoomResponse a = Post(s, CreateBody());
  ASSERT_EQ(a.status, 0u) << a.message;
  MemberState bState;
  bState.playerName = "队友";
  const RoomResponse b = Post(s, EncodeRequest(RoomCommand::kJoin, a.roomCode, "", 0, bState, {}));
  ASSERT_EQ(b.status, 0u) << b.message;
  ASSERT_EQ(b.members.size(), 2u);

  const RoomResponse hint = Post(s, EncodeRequest(RoomCommand::kSync, a.roomCode, a.memberToken, a.revision,
                                                  std::nullopt, RoomAction{1, 2, 4, b.selfMemberId, 77}));
  ASSERT_EQ(hint.status, 0u) << hint.message;
  const RoomResponse seen =
      Post(s, EncodeRequest(RoomCommand::kSync, b.roomCode, b.memberToken, b.revision, std::nullopt, {}));
  ASSERT_TRUE(seen.hasMembers);
  EXPECT_EQ(seen.members.at(1).hintSlot, 4);
  EXPECT_EQ(seen.members.at(1).hintFingerprint, 77u);
  EXPECT_EQ(seen.members.at(1).state.playerName, "队友");

  const RoomResponse left =
      Post(s, EncodeRequest(RoomCommand::kLeave, b.roomCode, b.memberToken, seen.revision, std::nullopt, {}));
  EXPECT_EQ(left.status, 0u);
  EXPECT_TRUE(left.roomCode.empty());
  EXPECT_EQ(s.Counts().members, 1u);
}

TEST(RoomHttpServer, OnlyPostToApiIsServed) {
  LiveServer s(Quick());
  struct Case {
    std::string request;
    const char* statusLine;
  };
  const Case cases[] = {
      {"GET /api HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 405"},
      {HttpPost("x", "/other"), "HTTP/1.1 404"},
      {HttpPost("x", "/api/extra"), "HTTP/1.1 404"},
      {"BREW /api HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 4"},
  };
  for (const Case& c : cases) {
    RawClient raw(s.Port());
    raw.Send(c.request);
    const std::string answer = raw.ReadAll();
    EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.request << " -> " << answer.substr(0, 40);
  }
  RawClient raw(s.Port());
  raw.Send("GET /api HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(raw.ReadAll().find("Allow: POST"), std::string::npos);
  EXPECT_THROW(PostRoomRequestBeast(s.Url("/nowhere"), CreateBody()), std::runtime_error);
}

std::string CutAfter(const std::vector<uint8_t>& b, size_t n) {
  return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

TEST(RoomHttpServer, SurvivesBadBodiesAndKeepsServing) {
  LiveServer s(Quick());
  const std::vector<uint8_t> create = CreateBody();
  std::vector<uint8_t> hugeLength = create;
  hugeLength[8] = hugeLength[9] = hugeLength[10] = hugeLength[11] = 0xFF;  // roomCode length
  MemberState one;
  one.candidates.push_back({0, std::vector<uint8_t>(8192, 1)});
  std::vector<uint8_t> nineDeclared = EncodeRequest(RoomCommand::kCreate, "", "", 0, one, {});
  nineDeclared[4 + 4 + 4 + 4 + 8 + 4 + 28 + 12 + 4 + 8 + 4] = 9;  // candidateCount

  struct Case {
    const char* label;
    std::string body;
  };
  const Case cases[] = {
      {"garbage", "\x01\x02garbage that is no request at all"},
      {"truncated fields", CutAfter(create, 14)},
      {"length 0xFFFFFFFF", std::string(hugeLength.begin(), hugeLength.end())},
      {"candidateCount 9", std::string(nineDeclared.begin(), nineDeclared.end())},
      {"empty body", ""},
  };
  for (const Case& c : cases) {
    RawClient raw(s.Port());
    raw.Send(HttpPost(c.body));
    const std::string answer = raw.ReadAll();
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << c.label;
    const size_t bodyAt = answer.find("\r\n\r\n") + 4;
    const RoomResponse r = DecodeResponse(std::vector<uint8_t>(answer.begin() + bodyAt, answer.end()));
    EXPECT_NE(r.status, 0u) << c.label;
    EXPECT_FALSE(r.message.empty()) << c.label;
  }
  EXPECT_EQ(Post(s, create).status, 0u);
  EXPECT_EQ(s.Counts().rooms, 1u);
}

TEST(RoomHttpServer, OversizedBodiesGet413) {
  LiveServer s(Quick());
  // Declared up front, and sent chunked without a length.
  RawClient declared(s.Port());
  declared.Send("POST /api HTTP/1.1\r\nHost: x\r\nContent-Length: 4194304\r\n\r\n");
  declared.SendUnread(std::string(65536, 'x'));
  EXPECT_EQ(declared.ReadAll().rfind("HTTP/1.1 413", 0), 0u);

  RawClient chunked(s.Port());
  chunked.Send("POST /api HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  for (int i = 0; i < 80; ++i) chunked.SendUnread("400\r\n" + std::string(1024, 'y') + "\r\n");
  const std::string answer = chunked.ReadAll();
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 30);

  MemberState nine;
  for (uint32_t i = 0; i < 9; ++i) nine.candidates.push_back({i % 8, std::vector<uint8_t>(8192, 1)});
  const std::vector<uint8_t> nineBody = EncodeRequest(RoomCommand::kCreate, "", "", 0, nine, {});
  RawClient nineFull(s.Port());
  nineFull.SendUnread(HttpPost(std::string(nineBody.begin(), nineBody.end())));
  EXPECT_EQ(nineFull.ReadAll().rfind("HTTP/1.1 413", 0), 0u) << "nine full candidates exceed any valid request";
  // The largest valid request still passes.
  MemberState full;
  for (uint32_t i = 0; i < 8; ++i) full.candidates.push_back({i, std::vector<uint8_t>(8192, 3)});
  full.playerName = std::string(512, 'n');
  EXPECT_EQ(Post(s, EncodeRequest(RoomCommand::kCreate, "", "", 0, full, {})).status, 0u);
}

// What the parser does not bound itself: a chunk header or a trailer is held
// until its end arrives, so one that never ends must be cut by the read
// buffer's bound, with an answer, long before a megabyte has been held.
TEST(RoomHttpServer, EndlessChunkHeadersTrailersAndHeadersAreRefused) {
  LiveServer s(Quick());
  const std::string chunkedHead = "POST /api HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string manyFields = "POST /api HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 20000; ++i) manyFields += "X-" + std::to_string(i) + ": a\r\n";
  manyFields += "Content-Length: 0\r\n\r\n";
  struct Case {
    const char* label;
    std::string request;
    const char* statusLine;
  };
  const Case cases[] = {
      {"chunk extension", chunkedHead + "5;" + std::string(1 << 20, 'e'), "HTTP/1.1 400"},
      {"trailer", chunkedHead + "0\r\nX-Trailer: " + std::string(1 << 20, 't'), "HTTP/1.1 400"},
      {"many trailer fields", chunkedHead + "0\r\n" + manyFields.substr(manyFields.find("X-0")), "HTTP/1.1 400"},
      {"20,000 header fields", manyFields, "HTTP/1.1 431"},
  };
  for (const Case& c : cases) {
    RawClient raw(s.Port());
    raw.SendUnread(c.request);
    const std::string answer = raw.ReadAll();
    EXPECT_EQ(answer.rfind(c.statusLine, 0), 0u) << c.label << " -> " << answer.substr(0, 40);
  }
  EXPECT_EQ(Post(s, CreateBody()).status, 0u);
}

TEST(RoomHttpServer, SlowAndVanishingClientsAreCut) {
  LiveServer s(Quick());
  RawClient slow(s.Port());
  slow.Send("POST /api HTTP/1.1\r\nHost: x\r\nContent-Le");  // and then nothing
  RawClient slowBody(s.Port());
  slowBody.Send("POST /api HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nTVW1");
  {
    RawClient gone(s.Port());
    gone.Send("POST /api HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nTVW1");
    gone.Close();
  }
  // The read timeout closes both stalled connections without an answer.
  EXPECT_EQ(slow.ReadAll(), "");
  EXPECT_EQ(slowBody.ReadAll(), "");
  EXPECT_EQ(Post(s, CreateBody()).status, 0u);
}

// Silent connections from a few addresses used to fill the cap and lock
// everyone else out; now the newcomer takes the place of the one that has
// waited longest for a request, first among those that sent nothing.
TEST(RoomHttpServer, AtTheConnectionCapTheLongestWaitingGivesWay) {
  ServerOptions o = Local();
  o.maxConnections = 3;
  o.firstByteTimeout = std::chrono::seconds(30);  // the cap, not the silence, is under test
  LiveServer s(o);
  std::vector<std::unique_ptr<RawClient>> waiting;
  waiting.push_back(std::make_unique<RawClient>(s.Port()));
  waiting.push_back(std::make_unique<RawClient>(s.Port()));
  // This one has sent its first bytes and waits for the rest of its request.
  waiting.push_back(std::make_unique<RawClient>(s.Port()));
  waiting[2]->Send("POST /api HTTP/1.1\r\nHost: x\r\n");
  for (int i = 0; i < 200 && s.Server().OpenConnections() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(s.Server().OpenConnections(), 3u);
  // The newcomer is served at once, and the oldest silent connection gave way
  // (the order among the waiting is the registry's, tested on its own).
  EXPECT_EQ(Post(s, CreateBody()).status, 0u);
  EXPECT_EQ(waiting[0]->ReadAll(), "") << "the oldest silent connection was closed";
  // Full again: the next newcomer takes the other silent one's place.
  waiting.push_back(std::make_unique<RawClient>(s.Port()));
  for (int i = 0; i < 200 && s.Server().OpenConnections() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Post(s, CreateBody()).status, 0u);
  EXPECT_EQ(waiting[1]->ReadAll(), "");
}

TEST(RoomHttpServer, SilentConnectionsAreCutAtTheFirstByteDeadline) {
  ServerOptions o = Local();  // a whole request may take seconds to arrive
  o.firstByteTimeout = std::chrono::milliseconds(200);
  LiveServer s(o);
  RawClient silent(s.Port());
  RawClient slow(s.Port());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<uint8_t> body = CreateBody();
  const std::string request = HttpPost(std::string(body.begin(), body.end()));
  slow.Send(request.substr(0, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  slow.Send(request.substr(10));
  EXPECT_EQ(RoomBody(slow.ReadAll()).status, 0u) << "a request begun in time has the whole read deadline";
  EXPECT_EQ(silent.ReadAll(), "") << "closed without an answer, before the client's 3 s read timeout";
}

TEST(RoomHttpServer, FortyRoomsFilledConcurrently) {
  ServerOptions o = Local();
  o.threads = 2;
  // Forty clients on one address, each opening its next connection before the
  // server has seen the last one close: the per-address cap is not under test.
  o.maxConnectionsPerAddress = 1000;
  ServiceSettings unlimited;  // forty rooms from one address would hit the per-address budget
  unlimited.createsPerMinute = 0;
  LiveServer s(o, {}, unlimited);
  constexpr int kRooms = 40;
  std::vector<std::string> codes(kRooms), errors(kRooms);
  std::vector<std::thread> clients;
  for (int r = 0; r < kRooms; ++r) {
    clients.emplace_back([&, r] {
      try {
        const RoomResponse a = Post(s, CreateBody());
        codes[r] = a.roomCode;
        for (int m = 0; m < 4; ++m) {
          MemberState state;
          state.userId = static_cast<uint64_t>(r * 10 + m);
          const RoomResponse j = Post(s, EncodeRequest(RoomCommand::kJoin, a.roomCode, "", 0, state, {}));
          if (j.status != 0) errors[r] += j.message;
        }
        const RoomResponse sync =
            Post(s, EncodeRequest(RoomCommand::kSync, a.roomCode, a.memberToken, 0, std::nullopt, {}));
        if (sync.members.size() != 5) errors[r] += "members: " + std::to_string(sync.members.size());
      } catch (const std::exception& e) {
        errors[r] = e.what();
      }
    });
  }
  for (std::thread& t : clients) t.join();
  for (int r = 0; r < kRooms; ++r) EXPECT_EQ(errors[r], "") << "room " << r;
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
  EXPECT_EQ(s.Counts().rooms, static_cast<size_t>(kRooms));
  EXPECT_EQ(s.Counts().members, static_cast<size_t>(kRooms * 5));
}

}  // namespace
}  // namespace tovra::server
