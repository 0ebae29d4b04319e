/*
 * Checks the room messages from both ends: encoder output is compared with byte offsets and read
 * back, and damaged bodies must fail with one exact text. Most bad responses are built field by
 * field with the Put writers, which lets a count or length disagree with the data behind it; bad
 * requests start from EncodeRequest and have single bytes patched or added. The offsets are sums
 * of field widths, so a change of layout has to be followed in the helpers and in those sums.
 */
#include "room/room_wire.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovra {
namespace {

// Stepping by 7, which is odd, gives 256 different values before the pattern repeats, and each
// seed shifts it, so a swapped or displaced block shows up in a comparison.
std::vector<uint8_t> Pixels(uint8_t seed, size_t n = kCandidateBytes) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

// Fills the strings and the candidate list to their limits and mixes in negative numbers. The seed
// changes userId and the pixels, so that two members of one response never compare equal.
MemberState FullState(uint8_t seed) {
  MemberState s;
  s.userId = 0x0102030405060708ull + seed;
  s.heroId = 77;
  s.fingerprint = 0xA1A2A3A4A5A6A7A8ull;
  s.slot = 3;
  s.team = 0;
  s.color = -1;
  s.focusSlot = -2;
  s.sessionKey = std::string(kStateStringLimit, 'k');
  s.userIdList = std::string(kStateStringLimit, '9');
  s.playerName = std::string(kStateStringLimit, 'n');
  s.flags = 7;
  for (uint32_t i = 0; i < kMaxCandidates; ++i) s.candidates.push_back({i, Pixels(static_cast<uint8_t>(seed + i))});
  return s;
}

// The seed also marks the member itself: seed 2 gives an id of 64 times 'c' and hintId 902.
RoomMember FullMember(uint8_t seed) {
  RoomMember m;
  m.memberId = std::string(kMemberIdLimit, static_cast<char>('a' + seed));
  m.pairedWith = std::string(kMemberIdLimit, 'p');
  m.hintFrom = std::string(kMemberIdLimit, 'h');
  m.state = FullState(seed);
  m.pairState = PairState::kPaired;
  m.hintSlot = -3;
  m.active = true;
  m.hintId = 900 + seed;
  m.hintFingerprint = 0xFEEDull;
  return m;
}

// Status stays 0 here, which matters: with any other status the reader stops after the message and
// the members would be lost in a round trip.
RoomResponse FullResponse() {
  RoomResponse r;
  r.message = std::string(kMessageLimit, 'm');
  r.roomCode = std::string(kRoomCodeLimit, 'C');
  r.memberToken = std::string(kMemberTokenLimit, 't');
  r.selfMemberId = std::string(kMemberIdLimit, 'a');
  r.revision = 42;
  r.hasMembers = true;
  for (uint8_t i = 0; i < kMaxMembers; ++i) r.members.push_back(FullMember(i));
  return r;
}

// Returns the error text, or a marker that matches no expected text, so a body that is wrongly
// accepted fails the comparison. Only runtime_error is caught; another exception type fails the
// test by itself.
std::string DecodeError(const std::vector<uint8_t>& body) {
  try {
    DecodeResponse(body);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(decoded)";
}

// Only the top byte needs the cast, since a value of 0x80 or more shifted by 24 does not fit a
// signed int. There is no bounds check, so callers assert the size first.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The fixed head of a success response up to and including hasMembers.
std::vector<uint8_t> SuccessHead(uint32_t hasMembers, std::string_view roomCode = "ABCDEFGH") {
  // Magic and status make up the first 8 bytes; several tests cut the head there and write their
  // own message field behind it.
  std::vector<uint8_t> b;
  PutBytes(b, "TVW1", 4);
  PutU32(b, 0);
  PutString(b, "ok");
  PutString(b, roomCode);
  PutString(b, "token");
  PutString(b, "m1");
  PutU64(b, 5);
  PutU32(b, hasMembers);
  return b;
}

// A member whose state has `count` candidates, each with `slot` and a block of
// `blockSize` bytes; everything else is small and valid.
std::vector<uint8_t> MemberBytes(uint32_t count, uint32_t slot = 0, size_t blockSize = kCandidateBytes) {
  std::vector<uint8_t> b;
  PutString(b, "m1");
  MemberState s;
  AppendMemberState(b, s);
  // The default state has no candidates, so the count is its last field and cutting 4 bytes leaves
  // the rest intact.
  b.resize(b.size() - 4);  // replace candidateCount
  PutU32(b, count);
  // Every candidate gets the same slot, so a count above 1 also produces duplicates.
  for (uint32_t i = 0; i < count; ++i) {
    PutU32(b, slot);
    PutBlock(b, Pixels(1, blockSize));
  }
  // The tail follows the state in wire order: pairedWith, pairState, active as 1, hintSlot as -1,
  // then the other hint fields.
  PutString(b, "");
  PutU32(b, 0);
  PutU32(b, 1);
  PutI32(b, -1);
  PutU64(b, 0);
  PutString(b, "");
  PutU64(b, 0);
  return b;
}

// The declared count and the members really written are separate, so the count can lie: 5 declared
// with 4 written runs out of bytes at the fifth.
std::vector<uint8_t> WithMembers(uint32_t declared, uint32_t actual) {
  std::vector<uint8_t> b = SuccessHead(1);
  PutU32(b, declared);
  for (uint32_t i = 0; i < actual; ++i) {
    const std::vector<uint8_t> m = MemberBytes(0);
    b.insert(b.end(), m.begin(), m.end());
  }
  return b;
}

// Everything around the member is valid, so a failure can only come from the member's own bytes.
std::vector<uint8_t> WithOneMember(const std::vector<uint8_t>& member) {
  std::vector<uint8_t> b = SuccessHead(1);
  PutU32(b, 1);
  b.insert(b.end(), member.begin(), member.end());
  return b;
}

// Status 3 stands for any non-zero status. The trailing bytes go in raw, without a length prefix.
std::vector<uint8_t> Refusal(std::string_view message, std::string_view trailing = "") {
  std::vector<uint8_t> b;
  PutBytes(b, "TVW1", 4);
  PutU32(b, 3);
  PutString(b, message);
  PutBytes(b, trailing.data(), trailing.size());
  return b;
}

TEST(EncodeRequest, SyncWithoutStateOrActionHasTheFixedLayout) {
  const std::string code = "ABCD2345", token = "secret-token";
  const std::vector<uint8_t> b =
      EncodeRequest(RoomCommand::kSync, code, token, 0x1122334455667788ull, std::nullopt, {});
  // With an 8-byte code and a 12-byte token this comes to 76: magic, command, code, token,
  // revision, hasState, then the action's id, kind, empty target, slot and fingerprint. The action
  // is written even when it is empty, while a missing state leaves only its zero flag.
  ASSERT_EQ(b.size(), 4 + 4 + (4 + code.size()) + (4 + token.size()) + 8 + 4 + 8 + 4 + 4 + 4 + 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TVW1");
  EXPECT_EQ(U32At(b, 4), 3u);
  EXPECT_EQ(U32At(b, 8), code.size());
  EXPECT_EQ(U32At(b, 20), token.size());
  size_t at = 24 + token.size();
  EXPECT_EQ(U32At(b, at), 0x55667788u);  // revision, low half first
  EXPECT_EQ(U32At(b, at + 8), 0u);       // hasState
  EXPECT_EQ(U32At(b, at + 24), 0u);      // empty target
  EXPECT_EQ(U32At(b, at + 28), 0xFFFFFFFFu) << "the empty action's slot is -1";
}

TEST(EncodeRequest, CarriesStateAndActionInWireOrder) {
  const MemberState state = FullState(1);
  RoomAction action{9, 2, -3, "m4", 0xABCDull};
  const std::vector<uint8_t> b = EncodeRequest(RoomCommand::kJoin, "X", "", 0, state, action);
  const std::vector<uint8_t> stateBytes = EncodeMemberState(state);
  // Magic, command, "X" with its prefix, the empty token, revision and hasState add up to 29. The
  // flag is therefore at 25 and the state follows it directly.
  const size_t stateAt = 4 + 4 + 5 + 4 + 8 + 4;
  ASSERT_EQ(b.size(), stateAt + stateBytes.size() + 8 + 4 + 6 + 4 + 8);
  EXPECT_EQ(U32At(b, stateAt - 4), 1u);
  EXPECT_TRUE(std::equal(stateBytes.begin(), stateBytes.end(), b.begin() + stateAt));
  const RoomRequest back = DecodeRequest(b.data(), b.size());
  EXPECT_EQ(back.command, 2u);
  EXPECT_EQ(back.state, state);
  EXPECT_EQ(back.action, action);
}

// The struct keeps heroId right after userId, but on the wire slot, team and color come between
// them. The small distinct values make a swapped pair visible.
TEST(EncodeMemberState, WritesTheWireOrderNotTheMemoryOrder) {
  MemberState s;
  s.userId = 1;
  s.slot = -1;
  s.team = 2;
  s.color = 3;
  s.heroId = 4;
  s.sessionKey = "a|b";
  s.flags = 5;
  s.fingerprint = 6;
  s.focusSlot = -4;
  const std::vector<uint8_t> b = EncodeMemberState(s);
  // The sum is 63. "a|b" takes 7 bytes from offset 28 and the two empty strings 4 each, which puts
  // flags at 43.
  ASSERT_EQ(b.size(), 8 + 4 + 4 + 4 + 8 + 7 + 4 + 4 + 4 + 8 + 4 + 4);
  EXPECT_EQ(U32At(b, 0), 1u);
  EXPECT_EQ(U32At(b, 8), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(b, 12), 2u);
  EXPECT_EQ(U32At(b, 16), 3u);
  EXPECT_EQ(U32At(b, 20), 4u);
  EXPECT_EQ(U32At(b, 28), 3u);
  EXPECT_EQ(U32At(b, 43), 5u);  // flags after the three strings
  EXPECT_EQ(U32At(b, 47), 6u);  // fingerprint
  EXPECT_EQ(U32At(b, 55), static_cast<uint32_t>(-4));
  EXPECT_EQ(U32At(b, 59), 0u);  // candidateCount
}

TEST(DecodeResponse, LargestValidResponseRoundTrips) {
  const RoomResponse full = FullResponse();
  const std::vector<uint8_t> b = EncodeResponse(full);
  // The pixels alone are 5 x 8 x 8192 = 327680 bytes, so the strings and fixed fields have ample
  // room below this bound.
  EXPECT_LT(b.size(), 524288u);
  EXPECT_EQ(DecodeResponse(b), full);
}

// The server sends stored states without copying them; the pieces must make
// exactly the bytes of the plain encoding, whichever members come pre-encoded.
TEST(EncodeSplicedResponse, PiecesJoinToThePlainEncoding) {
  const RoomResponse full = FullResponse();
  const std::vector<uint8_t> plain = EncodeResponse(full);
  std::vector<std::vector<uint8_t>> encoded;
  for (const RoomMember& m : full.members) encoded.push_back(EncodeMemberState(m.state));
  // Covers no state, the first, two with gaps around them, and all five. A null entry makes the
  // encoder use the member's own state. The pointers stay valid because encoded is complete before
  // any address is taken.
  for (const std::vector<size_t>& given : std::vector<std::vector<size_t>>{{}, {0}, {1, 3}, {0, 1, 2, 3, 4}}) {
    std::vector<const std::vector<uint8_t>*> states(full.members.size(), nullptr);
    for (size_t i : given) states[i] = &encoded[i];
    const SplicedResponse spliced = EncodeSplicedResponse(full, states);
    EXPECT_EQ(spliced.splices.size(), given.size());
    EXPECT_EQ(spliced.Size(), plain.size());
    EXPECT_EQ(spliced.Join(), plain);
    EXPECT_EQ(EncodeResponse(full, states), plain);
  }
}

TEST(DecodeResponse, RejectsEveryViolationWithItsMessage) {
  std::vector<uint8_t> wrongMagic = SuccessHead(0);
  wrongMagic[3] = '2';
  const std::vector<uint8_t> head = SuccessHead(0);
  const std::vector<uint8_t> eightBytes(head.begin(), head.begin() + 8);
  std::vector<uint8_t> oneExtra = SuccessHead(0);
  oneExtra.push_back(0);
  std::vector<uint8_t> longDeclared = SuccessHead(0);
  longDeclared.resize(8);
  // 100 is well under the message limit, so only the check against the 3 bytes left can reject it.
  PutU32(longDeclared, 100);  // message length past the end
  PutBytes(longDeclared, "abc", 3);
  std::vector<uint8_t> hugeLength = SuccessHead(0);
  hugeLength.resize(8);
  PutU32(hugeLength, 0xFFFFFFFFu);
  const std::vector<uint8_t> lengthCut(head.begin(), head.begin() + 10);
  // Built as a refusal and turned into a success by its status byte. Nothing follows the message,
  // so the length must be rejected before the next field is missed.
  std::vector<uint8_t> message1025 = Refusal(std::string(1025, 'x'));
  message1025[4] = 0;  // a success whose message is one byte too long

  struct Case {
    const char* label;
    std::vector<uint8_t> body;
    const char* message;
  };
  // Neighbouring cases show which check answers first. A body under 8 bytes is a version error,
  // not an incomplete one. Six members are all present, so the count itself is refused. A block of
  // 8191 bytes passes the length limit and fails as a picture, while 8193 already fails the limit.
  const Case cases[] = {
      {"empty body", {}, "服务器响应版本错误"},
      {"7 bytes", std::vector<uint8_t>(head.begin(), head.begin() + 7), "服务器响应版本错误"},
      {"wrong magic", wrongMagic, "服务器响应版本错误"},
      {"8 bytes: message length missing", eightBytes, "服务器响应不完整"},
      {"length prefix cut", lengthCut, "服务器响应不完整"},
      {"declared length beyond the body", longDeclared, "服务器响应超限"},
      {"length 0xFFFFFFFF", hugeLength, "服务器响应超限"},
      {"message of 1025 bytes", message1025, "服务器响应超限"},
      {"roomCode of 17 bytes", SuccessHead(0, std::string(17, 'C')), "服务器响应超限"},
      {"one byte after hasMembers 0", oneExtra, "服务器响应字段错误"},
      {"memberCount 6", WithMembers(6, 6), "房间人数超限"},
      {"memberCount 5 with 4 members", WithMembers(5, 4), "服务器响应不完整"},
      {"candidateCount 9", WithOneMember(MemberBytes(9)), "候选数量超限"},
      {"candidate slot 0xFFFFFFFF", WithOneMember(MemberBytes(1, 0xFFFFFFFFu)), "候选图片格式无效"},
      {"candidate slot 8", WithOneMember(MemberBytes(1, 8)), "候选图片格式无效"},
      {"8191-byte block", WithOneMember(MemberBytes(1, 0, 8191)), "候选图片格式无效"},
      {"8193-byte block", WithOneMember(MemberBytes(1, 0, 8193)), "服务器响应超限"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.body), c.message) << c.label;
}

TEST(DecodeResponse, AcceptsTheLimitsThemselves) {
  const RoomResponse five = DecodeResponse(WithMembers(5, 5));
  EXPECT_EQ(five.members.size(), 5u);
  // All eight candidates carry slot 7: the highest slot is valid and repeats are accepted.
  const RoomResponse eight = DecodeResponse(WithOneMember(MemberBytes(8, 7)));
  ASSERT_EQ(eight.members.size(), 1u);
  EXPECT_EQ(eight.members[0].state.candidates.size(), 8u);
  EXPECT_EQ(eight.members[0].state.candidates[7].slot, 7u);

  std::vector<uint8_t> longest = SuccessHead(0);
  longest.resize(8);
  PutString(longest, std::string(1024, 'm'));
  PutString(longest, "");
  PutString(longest, "");
  PutString(longest, "");
  PutU64(longest, 0);
  PutU32(longest, 0);
  EXPECT_EQ(DecodeResponse(longest).message.size(), 1024u);
}

TEST(DecodeResponse, RefusalIsReadOnlyUpToItsMessage) {
  // The same extra bytes after a success would be an error; after a refusal's message they are
  // ignored.
  const RoomResponse r = DecodeResponse(Refusal("房间不存在", "\x01garbage"));
  EXPECT_EQ(r.status, 3u);
  EXPECT_EQ(r.message, "房间不存在");
  EXPECT_TRUE(r.roomCode.empty());
}

TEST(DecodeResponse, AnyNonZeroFlagIsTrue) {
  std::vector<uint8_t> member = MemberBytes(0);
  // active is the flag after memberId, state, pairedWith and pairState.
  const size_t activeAt = member.size() - (4 + 4 + 8 + 4 + 8);
  // This is the low byte of a little-endian field, so the flag reads as 7, as does hasMembers
  // below.
  member[activeAt] = 7;
  std::vector<uint8_t> b = SuccessHead(7);
  PutU32(b, 1);
  b.insert(b.end(), member.begin(), member.end());
  const RoomResponse r = DecodeResponse(b);
  EXPECT_TRUE(r.hasMembers);
  ASSERT_EQ(r.members.size(), 1u);
  EXPECT_TRUE(r.members[0].active);
}

TEST(DecodeResponse, EveryTruncationFailsCleanly) {
  RoomResponse resp = FullResponse();
  resp.members.resize(2);
  resp.members[1].state.candidates.resize(1);
  const std::vector<uint8_t> full = EncodeResponse(resp);
  // Every cut within 200 bytes of either end is tried, where the short fields lie; the middle is
  // mostly pixels and is sampled every 97 bytes, since each try copies the whole prefix.
  for (size_t n = 0; n < full.size(); n += (n < 200 || full.size() - n < 200) ? 1 : 97) {
    const std::string e = DecodeError(std::vector<uint8_t>(full.begin(), full.begin() + n));
    // A cut inside a string or block reports over limit, because its length then exceeds the bytes
    // left. A count or picture error here would mean that fields were read out of step.
    EXPECT_TRUE(e == "服务器响应版本错误" || e == "服务器响应不完整" || e == "服务器响应超限") << n << ": " << e;
  }
}

std::string RequestError(const std::vector<uint8_t>& b) {
  try {
    DecodeRequest(b.data(), b.size());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(DecodeRequest, ChecksFieldsAgainstTheSameLimits) {
  std::vector<uint8_t> nineCandidates = EncodeRequest(RoomCommand::kSync, "C", "t", 1, MemberState{}, {});
  // The head takes 30 bytes and the empty state 56 before its count, giving 86; the assertion
  // below guards the sum before the byte is patched.
  const size_t countAt = 4 + 4 + 5 + 5 + 8 + 4 + 8 + 4 + 4 + 4 + 8 + 12 + 4 + 8 + 4;
  ASSERT_EQ(U32At(nineCandidates, countAt), 0u);
  // No candidates follow, so the expected text also shows that the count is checked before any
  // candidate is read.
  nineCandidates[countAt] = 9;
  std::vector<uint8_t> badCommand = EncodeRequest(RoomCommand::kSync, "C", "t", 1, std::nullopt, {});
  // Commands end at 4 and action kinds at 3, so 5 here and 4 in badKind are the first values past
  // the range.
  badCommand[4] = 5;
  std::vector<uint8_t> trailing = EncodeRequest(RoomCommand::kSync, "C", "t", 1, std::nullopt, {});
  trailing.push_back(0);
  RoomAction badKind{1, 4, -1, "", 0};

  struct Case {
    const char* label;
    std::vector<uint8_t> body;
    const char* message;
  };
  const Case cases[] = {
      {"garbage", {'G', 'E', 'T', ' ', '/'}, "请求格式错误：版本不符"},
      {"unknown command", badCommand, "请求格式错误：未知命令"},
      {"room code over 16", EncodeRequest(RoomCommand::kJoin, std::string(17, 'A'), "", 0, {}, {}),
       "请求格式错误：字段超长"},
      {"token over 128", EncodeRequest(RoomCommand::kSync, "C", std::string(129, 't'), 0, {}, {}),
       "请求格式错误：字段超长"},
      {"9 candidates", nineCandidates, "请求格式错误：候选数量超限"},
      {"unknown action", EncodeRequest(RoomCommand::kSync, "C", "t", 1, {}, badKind), "请求格式错误：未知操作"},
      {"trailing byte", trailing, "请求格式错误：多余数据"},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestError(c.body), c.message) << c.label;
}

TEST(DecodeRequest, MaxRequestSizeIsTheLargestValidRequest) {
  // Each variable-length field is at its limit, so equal size plus acceptance pins MaxRequestSize
  // from both sides: one byte less would shut out this valid request.
  const std::vector<uint8_t> b = EncodeRequest(RoomCommand::kSync, std::string(16, 'C'), std::string(128, 't'), 1,
                                               FullState(3), RoomAction{1, 2, 0, std::string(64, 'm'), 1});
  EXPECT_EQ(b.size(), MaxRequestSize());
  EXPECT_EQ(RequestError(b), "(decoded)");
}

}  // namespace
}  // namespace tovra
