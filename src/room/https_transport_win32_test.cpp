/*
 * Runs PostRoomRequest over real sockets against two local servers whose ports come from
 * environment variables. One server produces awkward responses for the URL, header, status and
 * size rules; the other answers the room protocol for a full exchange and for a RoomSession.
 * Failures are told apart by exception text, so the tests compare against the constants of
 * room_transport.h.
 */
#include "room/https_transport_win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "room/room_session.h"
#include "room/room_transport.h"
#include "room/room_wire.h"

namespace tovra {
namespace {

// The ports of the servers that run_win32_tests.sh starts beside us.
std::wstring Base(const char* variable) {
  // The failure recorded below is not fatal and the caller carries on, so a well-formed URL must
  // still be returned. Port 1 serves as a target where no server is expected.
  const char* port = std::getenv(variable);
  if (port == nullptr) {
    ADD_FAILURE() << variable << " is not set; run through tests/room/run_win32_tests.sh";
    return L"http://127.0.0.1:1";
  }
  return L"http://127.0.0.1:" + std::wstring(port, port + std::strlen(port));
}

std::wstring Bad(const wchar_t* path) {
  return Base("TOVRA_BAD_PORT") + path;
}

// Turns the outcome into a string so that success and failure can be compared alike. "(no error)"
// stands for a normal return, and exceptions of other types pass through to the test framework.
std::string ErrorOf(const std::wstring& url, const std::vector<uint8_t>& body = {'x'}) {
  try {
    PostRoomRequest(url, body);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PostRoomRequest, UrlRules) {
  // Cutting off the scheme and host leaves the colon and port, which can then be put behind other
  // host names.
  const std::wstring port = Base("TOVRA_BAD_PORT").substr(std::wstring(L"http://127.0.0.1").size());
  struct Case {
    std::wstring url;
    const char* message;
  };
  // The host check is literal: upper-case LOCALHOST and another loopback address are refused,
  // while lower-case localhost succeeds at the end of this test. The refusals happen before
  // connecting, so the private network address needs no server.
  const Case cases[] = {
      {L"not a url", kUrlInvalid},
      {L"http://LOCALHOST" + port + L"/echo", kHttpsRequired},
      {L"http://192.168.1.20:8730/api", kHttpsRequired},
      {L"http://127.0.0.2" + port + L"/echo", kHttpsRequired},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.url), c.message) << std::string(c.url.begin(), c.url.end());
  }
  EXPECT_EQ(ErrorOf(L"http://localhost" + port + L"/empty"), "(no error)");
}

TEST(PostRoomRequest, SendsPostWithOurHeadersToThePathOnly) {
  const std::vector<uint8_t> body = {'T', 'V', 'W', '1', 0, 1, 2};
  const std::vector<uint8_t> answer = PostRoomRequest(Bad(L"/echo?token=secret#frag"), body);
  const std::string report(answer.begin(), answer.end());
  EXPECT_NE(report.find("method=POST\n"), std::string::npos) << report;
  // The newline in the search text makes the match exact. A query or fragment that was sent along
  // would stand before it and fail the test.
  EXPECT_NE(report.find("path=/echo\n"), std::string::npos) << report;
  EXPECT_NE(report.find("user-agent=TOVRA/0.4.1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("content-type=application/octet-stream\n"), std::string::npos) << report;
  // The body is reported in hex: T, V, W, 1 are 54 56 57 31, followed by 00 01 02. The zero byte
  // shows that the body isn't cut off as a C string would be.
  EXPECT_NE(report.find("body=54565731000102"), std::string::npos) << report;
}

TEST(PostRoomRequest, StatusAndBodyRules) {
  struct Case {
    const wchar_t* path;
    const char* message;  // nullptr: succeeds
    size_t size;
  };
  // Only 200 counts as success, so 204 fails as well, and redirects fail because they aren't
  // followed. The two sizes sit on the limit and one byte over it. A drop surfaces while waiting
  // for the response; a stall surfaces later, while reading a body whose status was already
  // accepted.
  const Case cases[] = {
      {L"/s204", kServerUnavailable, 0}, {L"/s301", kServerUnavailable, 0},  {L"/s302", kServerUnavailable, 0},
      {L"/s500", kServerUnavailable, 0}, {L"/size/524288", nullptr, 524288}, {L"/size/524289", kResponseTooLarge, 0},
      {L"/empty", nullptr, 0},           {L"/slow", nullptr, 1024},          {L"/drop", kConnectionLost, 0},
      {L"/stall", kReadFailed, 0},
  };
  for (const Case& c : cases) {
    const std::wstring url = Bad(c.path);
    const std::string label(url.begin(), url.end());
    try {
      const std::vector<uint8_t> body = PostRoomRequest(url, {'x'});
      EXPECT_EQ(c.message, nullptr) << label << " succeeded";
      EXPECT_EQ(body.size(), c.size) << label;
    } catch (const std::runtime_error& e) {
      // The replacement text covers a case that should have succeeded but threw, and gives a
      // readable mismatch.
      EXPECT_STREQ(e.what(), c.message ? c.message : "(success expected)") << label;
    }
  }
}

// Both cases fail while sending or receiving, not in WinHttpConnect, which is why neither reports
// kConnectFailed. The second speaks TLS to a port that answers plain HTTP.
TEST(PostRoomRequest, UnreachableOrNotTlsIsAConnectionFailure) {
  EXPECT_EQ(ErrorOf(L"http://127.0.0.1:1/api"), kConnectionLost);
  const std::wstring port = Base("TOVRA_BAD_PORT").substr(std::wstring(L"http://127.0.0.1").size());
  EXPECT_EQ(ErrorOf(L"https://127.0.0.1" + port + L"/echo"), kConnectionLost);
}

RoomResponse Exchange(const std::vector<uint8_t>& body) {
  return DecodeResponse(PostRoomRequest(Base("TOVRA_ROOM_PORT") + L"/api", body));
}

// Plays two clients against one room: the first creates it, the second joins, the first sends a
// hint, and the second picks it up and leaves. Each step uses the code, token or revision from an
// earlier response, so the order can't be changed.
TEST(PostRoomRequest, RoundTripAgainstTovraRoom) {
  MemberState a;
  a.playerName = "甲";
  // 8192 bytes is a full 64 x 64 candidate at two bytes per pixel. It must come back unchanged
  // through the joiner's response.
  a.candidates.push_back({2, std::vector<uint8_t>(8192, 0x5A)});
  const RoomResponse created = Exchange(EncodeRequest(RoomCommand::kCreate, "", "", 0, a, {}));
  ASSERT_EQ(created.status, 0u) << created.message;
  ASSERT_EQ(created.roomCode.size(), 8u);

  MemberState b;
  b.playerName = "乙";
  const RoomResponse joined = Exchange(EncodeRequest(RoomCommand::kJoin, created.roomCode, "", 0, b, {}));
  ASSERT_EQ(joined.status, 0u) << joined.message;
  ASSERT_EQ(joined.members.size(), 2u);
  EXPECT_EQ(joined.members[0].state.candidates.at(0).pixels, a.candidates[0].pixels);

  // The creator sends this with its own token, but the action names the joiner as its target.
  const RoomResponse hinted =
      Exchange(EncodeRequest(RoomCommand::kSync, created.roomCode, created.memberToken, created.revision, std::nullopt,
                             RoomAction{1, 2, 2, joined.selfMemberId, 0x1234}));
  ASSERT_EQ(hinted.status, 0u) << hinted.message;
  // The joiner passes the revision from its join, which predates the hint. The server therefore
  // has news for it and must include the member list.
  const RoomResponse synced = Exchange(
      EncodeRequest(RoomCommand::kSync, joined.roomCode, joined.memberToken, joined.revision, std::nullopt, {}));
  ASSERT_EQ(synced.status, 0u) << synced.message;
  ASSERT_TRUE(synced.hasMembers);
  EXPECT_EQ(synced.members.at(1).hintSlot, 2);
  EXPECT_NE(synced.members.at(1).hintId, 0u);
  EXPECT_EQ(synced.members.at(1).hintFingerprint, 0x1234u);

  const RoomResponse left = Exchange(
      EncodeRequest(RoomCommand::kLeave, joined.roomCode, joined.memberToken, synced.revision, std::nullopt, {}));
  EXPECT_EQ(left.status, 0u);
  EXPECT_TRUE(left.roomCode.empty());
  // The first member is still in the room, but the joiner's token must no longer work after
  // leaving.
  const RoomResponse stale = Exchange(
      EncodeRequest(RoomCommand::kSync, joined.roomCode, joined.memberToken, synced.revision, std::nullopt, {}));
  EXPECT_NE(stale.status, 0u);
  // The client drops its room on either word; the server says the same for a
  // missing room and a bad token.
  EXPECT_TRUE(stale.message.find("过期") != std::string::npos || stale.message.find("不存在") != std::string::npos)
      << stale.message;
}

// The real worker on the real transport: connected within a few exchanges.
TEST(PostRoomRequest, RoomSessionConnectsThroughWinHttp) {
  RoomSession session(PostRoomRequest, nullptr, Base("TOVRA_ROOM_PORT") + L"/api");
  session.Connect(true, L"");
  RoomSnapshot snap;
  // Polls for at most 200 * 25 ms, or 5 seconds plus call time. Both conditions are awaited
  // because a snapshot could be connected before it lists members.
  for (int i = 0; i < 200 && !(snap.connected && !snap.members.empty()); ++i) {
    session.TakeSnapshot(snap);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(snap.connected) << snap.statusText;
  EXPECT_EQ(snap.statusText, kConnectedStatus);
  EXPECT_EQ(snap.roomCode.size(), 8u);
  session.Stop();
}

}  // namespace
}  // namespace tovra
