#include "redis_room_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <vector>

#include "redis_pipeline.h"
#include "room/room_wire.h"

namespace tovra::server {
namespace {

// Shared by every script: the given clock, or Redis's own.
constexpr char kClockLua[] =
    "local function clock(arg, scale)\n"
    "  if arg ~= '' then return tonumber(arg) end\n"
    "  local t = redis.call('TIME')\n"
    "  if scale == 1000 then return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) end\n"
    "  return tonumber(t[1]) * 1000000 + tonumber(t[2])\n"
    "end\n"
    // A write that reaches Redis after its deadline (Redis's own clock) does
    // nothing: the instance that sent it has answered 503 by then, or is
    // about to, and its client must find nothing of it when it tries again.
    "local function late(deadline)\n"
    "  return deadline ~= '' and clock('', 1000) > tonumber(deadline)\n"
    "end\n";

// KEYS: room, live rooms. ARGV: now, code, ttl, member id, secret, stamp
// resolution, renewal resolution, and for the quiet question the client's
// revision ('' for none), the active window and the expiry in ms.
// -> {now} (no room), {now, 'quiet', revision, member count, the asking
//    member's stored last-seen time}, or
//    {now, version, record, (member id, last seen)...}
// The asking member, when it holds its secret, is seen now: its stored time
// is written again only once it is a resolution behind, and the room's
// deadline only once it would move by the renewal resolution.
// Quiet means what the rules would find: the revision 'r' is the client's,
// and no member crosses the active window or the expiry (each member's flag
// is its character in 'a', in the order of 'i'). 'w' is the version that
// wrote 'r' and 'a': a room written before they existed, or last committed by
// an instance that does not keep them (a rolling upgrade), is never quiet
// until a commit writes them again.
// Checking every member's time costs most of the script, so a check that
// finds the room quiet leaves 'q', the first moment any member could cross
// (later stamps only move that moment on); until then, with every member
// active and the revision the client's, the room is quiet without reading a
// member's time. Every commit drops 'q'.
// Lua strings are interned, so == on the secret takes the same time whatever its bytes.
constexpr char kLoadLua[] =
    "local now = clock(ARGV[1], 1000)\n"
    "local r = redis.call('HMGET', KEYS[1], 'v', 'd', 'i', 'k:' .. ARGV[4], 'r', 'a', 'q', 't:' .. ARGV[4], 'w')\n"
    "if not r[1] or tonumber(r[2]) < now then return {now} end\n"
    "local stamped = ARGV[4] ~= '' and r[4] and r[4] == ARGV[5]\n"
    "local kept = tonumber(r[8]) or 0\n"
    "if stamped then\n"
    "  local res = tonumber(ARGV[6])\n"
    "  if now - kept >= res then\n"
    "    redis.call('HSET', KEYS[1], 't:' .. ARGV[4], string.format('%.0f', now))\n"
    "    kept = now\n"
    "  end\n"
    "  local d = now + tonumber(ARGV[3])\n"
    "  if d - tonumber(r[2]) >= tonumber(ARGV[7]) then\n"
    "    local ds = string.format('%.0f', d)\n"
    "    redis.call('HSET', KEYS[1], 'd', ds)\n"
    "    redis.call('PEXPIRE', KEYS[1], ARGV[3])\n"
    "    redis.call('ZADD', KEYS[2], ds, ARGV[2])\n"
    "  end\n"
    "end\n"
    "local asked = stamped and (ARGV[8] or '') ~= '' and r[5] and r[6] and r[9] and tonumber(r[9]) == tonumber(r[1]) "
    "and tonumber(r[5]) == tonumber(ARGV[8])\n"
    "if asked and r[7] and now < tonumber(r[7]) and not string.find(r[6], '0', 1, true) then\n"
    "  return {now, 'quiet', tonumber(r[5]), #r[6], kept}\n"
    "end\n"
    "local ids, fields = {}, {}\n"
    "for id in string.gmatch(r[3] or '', '%S+') do ids[#ids + 1] = id; fields[#fields + 1] = 't:' .. id end\n"
    "local seen = #fields > 0 and redis.call('HMGET', KEYS[1], unpack(fields)) or {}\n"
    "if stamped then\n"
    "  for j, id in ipairs(ids) do\n"
    "    if id == ARGV[4] then seen[j] = now end\n"
    "  end\n"
    "end\n"
    "if asked and #r[6] == #ids then\n"
    "  local window, expire, first = tonumber(ARGV[9]), tonumber(ARGV[10]), math.huge\n"
    "  for j = 1, #ids do\n"
    "    local t = tonumber(seen[j])\n"
    "    local silent = t and math.max(0, now - t)\n"
    "    local active = string.byte(r[6], j) == 49\n"
    "    if not t or silent > expire or (silent <= window) ~= active then\n"
    "      first = nil\n"
    "      break\n"
    "    end\n"
    // Others read the asking member's stored time, which may lag its now.
    "    if stamped and ids[j] == ARGV[4] then t = kept end\n"
    "    first = math.min(first, t + (active and window or expire) + 1)\n"
    "  end\n"
    "  if first then\n"
    "    redis.call('HSET', KEYS[1], 'q', string.format('%.0f', first))\n"
    "    return {now, 'quiet', tonumber(r[5]), #ids, kept}\n"
    "  end\n"
    "end\n"
    "local out = {now, tonumber(r[1]), redis.call('HGET', KEYS[1], 'm')}\n"
    "for j, id in ipairs(ids) do\n"
    "  if seen[j] then out[#out + 1] = id; out[#out + 1] = tonumber(seen[j]) end\n"
    "end\n"
    "return out\n";

// KEYS: live rooms, then the rooms. ARGV: now, ttl, renewal resolution, then
// per room its code, the count of its stamps, for each the member id, its
// secret and the time it was seen, then the version a first crossing was
// found at (0 for none) and that crossing.
// The last-seen times that quiet Syncs left for later, many in one call. A
// stamp lands only where its member still holds the secret in a live room,
// and only where it is later than the stored time: stamps from several
// instances may arrive in any order, and the member may have left or the
// room expired meanwhile. A room with a member stamped is renewed as the load
// script renews it. A crossing becomes the room's 'q' only while the room is
// at the version it was found at: every commit drops 'q', and one that came
// between must not find it back. -> the number of stamps written
// Each room costs one read and one write whatever its stamps, since a call
// from Lua costs more than the fields it names. The read goes a few members
// at a time: stamps heard while busy are unchecked claims, and a flood of
// them in one room must not name more fields than Lua can unpack. Only
// members holding their secret are written, and a room holds a handful.
constexpr char kStampLua[] =
    "local now = clock(ARGV[1], 1000)\n"
    "local ttl, res = tonumber(ARGV[2]), tonumber(ARGV[3])\n"
    "local a, written = 4, 0\n"
    "for k = 2, #KEYS do\n"
    "  local code, n = ARGV[a], tonumber(ARGV[a + 1])\n"
    "  a = a + 2\n"
    "  local d, v, held, put, c = nil, nil, false, {}, 0\n"
    "  repeat\n"
    "    local m, fields = math.min(8, n - c), {}\n"
    "    if c == 0 then fields[1] = 'd'; fields[2] = 'v' end\n"
    "    for j = c, c + m - 1 do\n"
    "      fields[#fields + 1] = 'k:' .. ARGV[a + 3 * j]\n"
    "      fields[#fields + 1] = 't:' .. ARGV[a + 3 * j]\n"
    "    end\n"
    "    local s, o = redis.call('HMGET', KEYS[k], unpack(fields)), 0\n"
    "    if c == 0 then\n"
    "      d, v, o = tonumber(s[1]), tonumber(s[2]), 2\n"
    "      if not d or d < now then d = nil; break end\n"
    "    end\n"
    "    for j = 0, m - 1 do\n"
    "      local at, secret, seen = a + 3 * (c + j), s[o + 2 * j + 1], s[o + 2 * j + 2]\n"
    "      if secret and secret == ARGV[at + 1] then\n"
    "        held = true\n"
    "        if (tonumber(seen) or 0) < tonumber(ARGV[at + 2]) then\n"
    "          put[#put + 1] = 't:' .. ARGV[at]\n"
    "          put[#put + 1] = ARGV[at + 2]\n"
    "          written = written + 1\n"
    "        end\n"
    "      end\n"
    "    end\n"
    "    c = c + 8\n"
    "  until c >= n\n"
    "  a = a + 3 * n\n"
    "  local cv = tonumber(ARGV[a])\n"
    "  if d and cv > 0 and v == cv then\n"
    "    put[#put + 1] = 'q'\n"
    "    put[#put + 1] = ARGV[a + 1]\n"
    "  end\n"
    "  a = a + 2\n"
    "  if held and now + ttl - d >= res then\n"
    "    local ds = string.format('%.0f', now + ttl)\n"
    "    put[#put + 1] = 'd'\n"
    "    put[#put + 1] = ds\n"
    "    redis.call('PEXPIRE', KEYS[k], ARGV[2])\n"
    "    redis.call('ZADD', KEYS[1], ds, code)\n"
    "  end\n"
    "  if #put > 0 then redis.call('HSET', KEYS[k], unpack(put)) end\n"
    "end\n"
    "return written\n";

// The member total is the sum of the per-room member counts, kept beside
// them so that a count costs O(1): every change of a room's count adjusts it.
// Until the first count has summed it up (a store written before there was a
// total), there is nothing to adjust.
// prune drops the live-room entries whose deadline has passed (their keys
// expire on their own).
constexpr char kPruneLua[] =
    "local function adjust(total, delta)\n"
    "  if delta ~= 0 and redis.call('EXISTS', total) == 1 then redis.call('INCRBY', total, delta) end\n"
    "end\n"
    "local function prune(rooms, counts, total, now)\n"
    "  local gone = redis.call('ZRANGEBYSCORE', rooms, '-inf', '(' .. now)\n"
    "  for _, c in ipairs(gone) do\n"
    "    adjust(total, -(tonumber(redis.call('HGET', counts, c)) or 0))\n"
    "    redis.call('HDEL', counts, c)\n"
    "  end\n"
    "  redis.call('ZREMRANGEBYSCORE', rooms, '-inf', '(' .. now)\n"
    "end\n";

// KEYS: room, live rooms, member counts, member total. ARGV: code, version, deadline, ttl,
// record ('' deletes), its revision, member count, (id, secret, last seen, '1' active or '0')...,
// nPut, (id, state)..., nDrop, id..., nWant, id..., deadline ('' for none)
// -> nil on a version conflict, else {new version, wanted states...}; an error past the deadline
// Besides the record, each member has its secret (k:) and last-seen time (t:)
// in fields of their own, and 'i' lists the members: the load script stamps
// and reads them without decoding the record; 'r' and 'a' answer the quiet
// question.
constexpr char kCommitLua[] =
    "if late(ARGV[#ARGV]) then return redis.error_reply('LATE write past its deadline') end\n"
    "local v = tonumber(redis.call('HGET', KEYS[1], 'v'))\n"
    "if v ~= tonumber(ARGV[2]) then return false end\n"
    "local before = tonumber(redis.call('HGET', KEYS[3], ARGV[1])) or 0\n"
    "if ARGV[5] == '' then\n"
    "  redis.call('DEL', KEYS[1]); redis.call('ZREM', KEYS[2], ARGV[1]); redis.call('HDEL', KEYS[3], ARGV[1])\n"
    "  adjust(KEYS[4], -before)\n"
    "  return {0}\n"
    "end\n"
    "local d = math.max(tonumber(redis.call('HGET', KEYS[1], 'd')) or 0, tonumber(ARGV[3]))\n"
    "local ds = string.format('%.0f', d)\n"
    "redis.call('HSET', KEYS[1], 'v', v + 1, 'd', ds, 'm', ARGV[5], 'r', ARGV[6], 'w', v + 1)\n"
    "redis.call('HDEL', KEYS[1], 'q')\n"
    "local i = 8\n"
    "local ids, flags = {}, {}\n"
    "for _ = 1, tonumber(ARGV[7]) do\n"
    "  local id = ARGV[i]\n"
    "  ids[#ids + 1] = id\n"
    "  flags[#flags + 1] = ARGV[i + 3]\n"
    "  local t = tonumber(redis.call('HGET', KEYS[1], 't:' .. id)) or 0\n"
    "  if tonumber(ARGV[i + 2]) > t then redis.call('HSET', KEYS[1], 't:' .. id, ARGV[i + 2]) end\n"
    "  redis.call('HSET', KEYS[1], 'k:' .. id, ARGV[i + 1])\n"
    "  i = i + 4\n"
    "end\n"
    "redis.call('HSET', KEYS[1], 'i', table.concat(ids, ' '), 'a', table.concat(flags))\n"
    "local n = tonumber(ARGV[i]); i = i + 1\n"
    "for _ = 1, n do redis.call('HSET', KEYS[1], 's:' .. ARGV[i], ARGV[i + 1]); i = i + 2 end\n"
    "n = tonumber(ARGV[i]); i = i + 1\n"
    "for _ = 1, n do\n"
    "  redis.call('HDEL', KEYS[1], 's:' .. ARGV[i], 't:' .. ARGV[i], 'k:' .. ARGV[i]); i = i + 1\n"
    "end\n"
    "redis.call('PEXPIRE', KEYS[1], ARGV[4])\n"
    "redis.call('ZADD', KEYS[2], ds, ARGV[1])\n"
    "redis.call('HSET', KEYS[3], ARGV[1], ARGV[7])\n"
    "adjust(KEYS[4], tonumber(ARGV[7]) - before)\n"
    "local out = {v + 1}\n"
    "n = tonumber(ARGV[i]); i = i + 1\n"
    "for _ = 1, n do out[#out + 1] = redis.call('HGET', KEYS[1], 's:' .. ARGV[i]) or ''; i = i + 1 end\n"
    "return out\n";

// KEYS: room, live rooms, member counts, member total. ARGV: code, now, deadline, ttl, max rooms, record,
// member id, state, secret, write deadline ('' for none), the record's revision.
// -> 0 inserted, 1 code taken, 2 full; an error past the write deadline
constexpr char kInsertLua[] =
    "if late(ARGV[10]) then return redis.error_reply('LATE write past its deadline') end\n"
    "local d = redis.call('HGET', KEYS[1], 'd')\n"
    "if d and tonumber(d) >= tonumber(ARGV[2]) then return 1 end\n"
    "if redis.call('ZCARD', KEYS[2]) >= tonumber(ARGV[5]) then\n"
    "  prune(KEYS[2], KEYS[3], KEYS[4], ARGV[2])\n"
    "  if redis.call('ZCARD', KEYS[2]) >= tonumber(ARGV[5]) then return 2 end\n"
    "end\n"
    "redis.call('DEL', KEYS[1])\n"
    "redis.call('HSET', KEYS[1], 'v', 1, 'd', ARGV[3], 'm', ARGV[6], 's:' .. ARGV[7], ARGV[8], 'i', ARGV[7],\n"
    "           'k:' .. ARGV[7], ARGV[9], 't:' .. ARGV[7], ARGV[2], 'r', ARGV[11], 'a', '1', 'w', 1)\n"
    "redis.call('PEXPIRE', KEYS[1], ARGV[4])\n"
    "redis.call('ZADD', KEYS[2], ARGV[3], ARGV[1])\n"
    "adjust(KEYS[4], 1 - (tonumber(redis.call('HGET', KEYS[3], ARGV[1])) or 0))\n"
    "redis.call('HSET', KEYS[3], ARGV[1], 1)\n"
    "return 0\n";

// KEYS: hint counter. ARGV: wall micros. -> the new id
constexpr char kHintLua[] =
    "local now = clock(ARGV[1], 1000000)\n"
    "local v = math.max((tonumber(redis.call('GET', KEYS[1])) or 0) + 1, now)\n"
    "redis.call('SET', KEYS[1], string.format('%.0f', v))\n"
    "return v\n";

// KEYS: live rooms, member counts, member total. ARGV: now. -> {rooms, members}
constexpr char kCountsLua[] =
    "local now = clock(ARGV[1], 1000)\n"
    "prune(KEYS[1], KEYS[2], KEYS[3], string.format('%.0f', now))\n"
    "local total = tonumber(redis.call('GET', KEYS[3]))\n"
    "if not total or total < 0 then\n"
    "  total = 0\n"
    "  for _, n in ipairs(redis.call('HVALS', KEYS[2])) do total = total + tonumber(n) end\n"
    "  redis.call('SET', KEYS[3], total)\n"
    "end\n"
    "return {redis.call('ZCARD', KEYS[1]), total}\n";

// KEYS: none. ARGV: now. -> now
constexpr char kNowLua[] = "return clock(ARGV[1], 1000)\n";

// A token bucket, as each instance keeps it for the memory store: 'n' tokens
// at time 't', refilled by one every ARGV[3] ms up to ARGV[2]. The key lives
// until the bucket would be full again, so a flood of addresses costs Redis
// at most a minute of them.
// KEYS: bucket. ARGV: now, capacity, ms per token, '1' to refund. -> 1 taken or given, 0 empty
constexpr char kBudgetLua[] =
    "local now = clock(ARGV[1], 1000)\n"
    "local cap, per = tonumber(ARGV[2]), tonumber(ARGV[3])\n"
    "local b = redis.call('HMGET', KEYS[1], 'n', 't')\n"
    "local n, t = tonumber(b[1]) or cap, tonumber(b[2]) or now\n"
    "if now > t then n = math.min(cap, n + (now - t) / per) end\n"
    "if ARGV[4] == '1' then n = math.min(cap, n + 1)\n"
    "elseif n < 1 then return 0\n"
    "else n = n - 1 end\n"
    "redis.call('HSET', KEYS[1], 'n', string.format('%.6f', n), 't', string.format('%.0f', now))\n"
    "redis.call('PEXPIRE', KEYS[1], math.ceil((cap - n) * per) + 1000)\n"
    "return 1\n";

struct Script {
  std::string source;
  std::string sha;
};

Script MakeScript(const char* body) {
  Script s{std::string(kClockLua) + kPruneLua + body, {}};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(s.source.data(), s.source.size(), md, &len, EVP_sha1(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < len; ++i) {
    s.sha.push_back(kHex[md[i] >> 4]);
    s.sha.push_back(kHex[md[i] & 15]);
  }
  return s;
}

using Reply = RedisReply;

std::string Decimal(uint64_t v) {
  return std::to_string(v);
}

std::string Override(const std::function<uint64_t()>& clock) {
  return clock ? Decimal(clock()) : std::string();
}

std::string_view Bytes(const redisReply* r) {
  return r->type == REDIS_REPLY_STRING ? std::string_view(r->str, r->len) : std::string_view();
}

uint64_t Integer(const redisReply* r) {
  if (r->type != REDIS_REPLY_INTEGER || r->integer < 0) throw StoreUnavailable("redis: unexpected reply");
  return static_cast<uint64_t>(r->integer);
}

// One copy of the bytes: built from the vector's iterators, the string
// converted them one at a time, and with members changing often that was
// the dearest function of the instance's own.
std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The states of `wanted` this instance holds already, and where the others go.
struct Gathered {
  std::vector<EncodedState> states;  // null where one is still to fetch
  std::vector<size_t> missing;       // their places in `wanted`
};

Gathered Gather(StateCache& cache, const std::vector<WantedState>& wanted) {
  Gathered g;
  g.states.reserve(wanted.size());
  for (const WantedState& w : wanted) {
    g.states.push_back(cache.Find(w.memberId, w.digest));
    if (!g.states.back()) g.missing.push_back(g.states.size() - 1);
  }
  return g;
}

// {marker, state...}: the fetched states in the order of `g.missing`; a field
// that is gone reads as the empty state. Each is kept for the next answer.
std::vector<EncodedState> Fill(Gathered& g, const std::vector<WantedState>& wanted, const redisReply* r,
                               StateCache& cache) {
  if (r->elements != g.missing.size() + 1) throw StoreUnavailable("redis: unexpected reply");
  for (size_t k = 0; k < g.missing.size(); ++k) {
    const std::string_view bytes = Bytes(r->element[k + 1]);
    EncodedState& slot = g.states[g.missing[k]];
    if (bytes.empty()) {
      slot = EmptyState();
      continue;
    }
    slot = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    const WantedState& w = wanted[g.missing[k]];
    cache.Put(w.memberId, w.digest, slot);
  }
  return std::move(g.states);
}

// A number the scripts stored, as a plain read returns it; none when absent or not one.
std::optional<uint64_t> StoredNumber(const redisReply* r) {
  if (r->type != REDIS_REPLY_STRING || r->len == 0) return std::nullopt;
  uint64_t v = 0;
  const char* end = r->str + r->len;
  const auto [at, ec] = std::from_chars(r->str, end, v);
  if (ec != std::errc() || at != end) return std::nullopt;
  return v;
}

// Whether a read secret field is the claimed member's secret, in a time
// that does not depend on where they differ.
bool Holds(const redisReply* stored, const RoomStore::Seen& seen) {
  const std::string_view secret = Bytes(stored);
  return stored->type == REDIS_REPLY_STRING && secret.size() == seen.secret.size() &&
         CRYPTO_memcmp(secret.data(), seen.secret.data(), secret.size()) == 0;
}

// Lua wrote the version as a number: its value counts, not its spelling.
bool IsVersion(const redisReply* r, uint64_t version) {
  const std::string v(Bytes(r));
  char* end = nullptr;
  const double stored = std::strtod(v.c_str(), &end);
  return !v.empty() && *end == '\0' && stored == static_cast<double>(version);
}

// A database number as Redis numbers them: one or two digits.
bool ParseDb(std::string_view db, int& out) {
  if (db.empty() || db.size() > 2) return false;
  out = 0;
  for (char c : db) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

}  // namespace

StampBatch::Room& StampBatch::Pending(std::string_view code) {
  if (rooms_.empty()) oldest_ = std::chrono::steady_clock::now();
  auto [room, made] = rooms_.try_emplace(std::string(code));
  if (made) order_.push_back(room->first);
  return room->second;
}

void StampBatch::Add(std::string_view code, std::string_view memberId, std::string_view secret, uint64_t atMs,
                     size_t most) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto room = rooms_.find(std::string(code));
  const bool known = room != rooms_.end() && room->second.members.count(std::string(memberId)) != 0;
  if (!known && pending_ >= most) return;
  Stamp& s = Pending(code).members[std::string(memberId)];
  if (!known) ++pending_;
  s.secret = std::string(secret);
  s.atMs = std::max(s.atMs, atMs);
}

void StampBatch::AddFirstCross(std::string_view code, uint64_t version, uint64_t atMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  Room& r = Pending(code);
  if (version > r.crossVersion || (version == r.crossVersion && atMs > r.crossAtMs)) {
    r.crossVersion = version;
    r.crossAtMs = atMs;
  }
}

std::optional<StampBatch::Taken> StampBatch::TakeIfDue(std::chrono::milliseconds after, size_t most) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rooms_.empty() || most == 0 || (!restDue_ && std::chrono::steady_clock::now() - oldest_ < after)) {
    return std::nullopt;
  }
  Taken t;
  size_t taken = 0;
  // First stamped first, so that no room waits behind those stamped after it.
  while (!order_.empty() && taken < most) {
    const auto room = rooms_.find(order_.front());
    Room& r = room->second;
    // A room with only its crossing costs Redis a read and a write, as a stamp does.
    const size_t size = std::max<size_t>(r.members.size(), 1);
    if (taken > 0 && taken + size > most) break;
    const size_t n = std::min(r.members.size(), most - taken);
    t.codes.push_back(room->first);
    t.args.push_back(room->first);
    t.args.push_back(std::to_string(n));
    auto member = r.members.begin();
    for (size_t i = 0; i < n; ++i) {
      t.args.push_back(member->first);
      t.args.push_back(std::move(member->second.secret));
      t.args.push_back(std::to_string(member->second.atMs));
      member = r.members.erase(member);
    }
    t.args.push_back(std::to_string(r.crossVersion));
    t.args.push_back(std::to_string(r.crossAtMs));
    r.crossVersion = r.crossAtMs = 0;
    taken += std::max<size_t>(n, 1);
    pending_ -= n;
    if (r.members.empty()) {
      rooms_.erase(room);
      order_.pop_front();
    }
  }
  restDue_ = !rooms_.empty();
  return t;
}

std::optional<RedisEndpoint> ParseRedisUrl(std::string_view url) {
  RedisEndpoint e;
  // A Redis on the same machine: the socket saves both sides the TCP stack on every round trip.
  constexpr std::string_view kUnix = "unix://";
  if (url.substr(0, kUnix.size()) == kUnix) {
    url.remove_prefix(kUnix.size());
    const size_t query = url.find('?');
    const std::string_view path = url.substr(0, query);
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return std::nullopt;
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    if (query != std::string_view::npos) {
      const std::string_view q = url.substr(query + 1);
      if (q.substr(0, 3) != "db=" || !ParseDb(q.substr(3), e.db)) return std::nullopt;
    }
    e.host.clear();
    e.port = 0;
    e.socketPath = std::string(path);
    return e;
  }
  constexpr std::string_view kScheme = "redis://";
  if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const size_t slash = url.find('/');
  std::string_view hostPort = url.substr(0, slash);
  if (slash != std::string_view::npos && !ParseDb(url.substr(slash + 1), e.db)) return std::nullopt;
  const size_t colon = hostPort.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == hostPort.size()) return std::nullopt;
  std::string_view host = hostPort.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = 0;
  for (char c : hostPort.substr(colon + 1)) {
    if (c < '0' || c > '9' || port > 6553) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  e.host = std::string(host);
  e.port = port;
  return e;
}

// The scripts and the one connection every request shares. Callers build
// their argument lists before awaiting: GCC 12 cannot keep a braced list's
// array alive across a suspension.
struct RedisRoomStore::Pool {
  Pool(boost::asio::any_io_executor executor, const RedisStoreOptions& o)
      : pipeline(std::move(executor), PipelineOptions(o)) {
    for (const char* body : {kLoadLua, kCommitLua, kInsertLua, kHintLua, kCountsLua, kNowLua, kBudgetLua, kStampLua}) {
      scripts.push_back(MakeScript(body));
    }
  }

  static RedisPipeline::Options PipelineOptions(const RedisStoreOptions& o) {
    RedisPipeline::Options p;
    p.host = o.endpoint.host;
    p.port = o.endpoint.port;
    p.db = o.endpoint.db;
    p.socketPath = o.endpoint.socketPath;
    p.timeout = o.timeout;
    p.gather = o.gather;
    return p;
  }

  Async<Reply> Command(const std::vector<std::string_view>& args) {
    Reply r = co_await pipeline.Send(RedisPipeline::Format(args));
    if (r->type == REDIS_REPLY_ERROR) ThrowError(r);
    co_return r;
  }

  [[noreturn]] static void ThrowError(const Reply& r) {
    const std::string text(r->str, r->len);
    if (text.rfind("OOM ", 0) == 0) throw StoreFull("redis: " + text);
    throw StoreUnavailable("redis: " + text);
  }

  static std::vector<std::string_view> EvalArgs(const Script& s, const std::string& nkeys,
                                                const std::vector<std::string>& keys,
                                                const std::vector<std::string>& args) {
    std::vector<std::string_view> argv{"EVALSHA", s.sha, nkeys};
    for (const std::string& k : keys) argv.push_back(k);
    for (const std::string& a : args) argv.push_back(a);
    return argv;
  }

  // The EVALSHA of a script, to send beside other commands.
  std::string EvalCommand(int script, const std::vector<std::string>& keys, const std::vector<std::string>& args) {
    return RedisPipeline::Format(
        EvalArgs(scripts[static_cast<size_t>(script)], std::to_string(keys.size()), keys, args));
  }

  static bool NoScript(const Reply& r) {
    return r->type == REDIS_REPLY_ERROR && std::string_view(r->str, r->len).substr(0, 8) == "NOSCRIPT";
  }

  // EVALSHA, falling back to EVAL when Redis has not seen the script (first
  // use, or after its restart); `known` false when it has just said so.
  Async<Reply> Eval(int script, std::vector<std::string> keys, std::vector<std::string> args, bool known = true) {
    const Script& s = scripts[static_cast<size_t>(script)];
    const std::string nkeys = std::to_string(keys.size());
    std::vector<std::string_view> argv = EvalArgs(s, nkeys, keys, args);
    Reply r;
    if (known) r = co_await pipeline.Send(RedisPipeline::Format(argv));
    if (!known || NoScript(r)) {
      argv[0] = "EVAL";
      argv[1] = s.source;
      r = co_await pipeline.Send(RedisPipeline::Format(argv));
    }
    if (r->type == REDIS_REPLY_ERROR) ThrowError(r);
    co_return r;
  }

  RedisPipeline pipeline;
  std::vector<Script> scripts;
};

namespace {
enum ScriptId { kLoad, kCommit, kInsert, kHint, kCounts, kNow, kBudget, kStamp };
}

RedisRoomStore::RedisRoomStore(boost::asio::any_io_executor executor, RedisStoreOptions options)
    : options_(std::move(options)),
      pool_(std::make_unique<Pool>(std::move(executor), options_)),
      cache_(options_.stateCacheBytes) {}

RedisRoomStore::~RedisRoomStore() = default;

Async<uint64_t> RedisRoomStore::NowMs() {
  if (options_.nowMs) co_return options_.nowMs();
  const uint64_t now = Integer((co_await pool_->Eval(kNow, {}, std::vector<std::string>(1))).get());
  LearnClock(now);
  co_return now;
}

namespace {
// Finer than Redis's milliseconds: two readings of a millisecond clock can
// differ by a whole millisecond when almost none has passed, and that would
// put a time moved on from Redis's ahead of Redis.
int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// How far Redis's clock is ahead of this instance's steady clock, from a
// reply that carried Redis's time: that time was read before the reply
// arrived, and Redis's milliseconds are cut, not rounded, so the figure can
// only be low, never high.
void RedisRoomStore::LearnClock(uint64_t redisMs) {
  const int64_t steady = SteadyUs();
  redisAheadUs_.store(static_cast<int64_t>(redisMs) * 1000 - steady, std::memory_order_relaxed);
  clockLearnedUs_.store(steady, std::memory_order_relaxed);
}

// Redis's time now in milliseconds, cut like its own, on this instance's
// steady clock.
int64_t RedisRoomStore::MovedOnRedisMs() const {
  return std::max<int64_t>(SteadyUs() + redisAheadUs_.load(std::memory_order_relaxed), 0) / 1000;
}

// Redis's time now, from the last reply that carried it if that came within
// `withinMs`: early, like the figure it is moved from, by no more than that
// reply's way back. Then a quiet Sync need not ask Redis for its time at all,
// and a stamp heard while busy has a time to go by. Before the first reply
// there is none.
std::optional<uint64_t> RedisRoomStore::RecentRedisMs(int64_t withinMs) const {
  if (redisAheadUs_.load(std::memory_order_relaxed) == 0) return std::nullopt;
  if ((SteadyUs() - clockLearnedUs_.load(std::memory_order_relaxed)) / 1000 > withinMs) return std::nullopt;
  return static_cast<uint64_t>(MovedOnRedisMs());
}

// The instance gives up on a command `timeout` after sending it, so a write
// whose deadline is half of that after its sending (Redis's clock) leaves the
// other half for the answer to come back: it either runs while its sender
// still waits, or not at all. When it is sent is Redis's time of the read
// (`readMs`) or, later, this instance's clock moved by how far Redis's was
// ahead at its last answer, which can only be early. A busy instance may
// take a while from the read to the write; that time is no reason to refuse
// a write that reaches Redis promptly. A test clock of our own is not
// Redis's, so it has no deadline.
std::string RedisRoomStore::WriteDeadline(uint64_t readMs) const {
  if (options_.nowMs) return std::string();
  return Decimal(std::max<uint64_t>(readMs, static_cast<uint64_t>(MovedOnRedisMs())) +
                 static_cast<uint64_t>(options_.timeout.count()) / 2);
}

// Stamps heard while busy wait with the quiet Syncs' own for the next read
// that carries them, and are checked by the same script. Without an answer
// to read Redis's time from, a stamp takes this instance's clock moved by how
// far Redis's was ahead at its last answer, which can only be early; before
// any answer there is nothing to go by. Requests that are answered busy cost
// their sender nothing, so what may wait is bounded: a flood of made-up
// claims cannot grow the batch beyond that.
constexpr size_t kMostStampsHeardWhileBusy = 16384;

void RedisRoomStore::NoteSeen(const std::string& code, const Seen& seen) {
  if (seen.memberId.empty()) return;
  const std::optional<uint64_t> now =
      options_.nowMs ? options_.nowMs() : RecentRedisMs(std::numeric_limits<int64_t>::max());
  if (!now) return;
  stamps_.Add(code, seen.memberId, seen.secret, *now, kMostStampsHeardWhileBusy);
}

Async<RoomStore::Loaded> RedisRoomStore::Load(const std::string& code, const Seen& seen) {
  co_return (co_await LoadAndAsk(code, seen, nullptr)).loaded;
}

Async<RoomStore::Glance> RedisRoomStore::LoadUnlessQuiet(const std::string& code, const Seen& seen,
                                                         const QuietQuestion& question) {
  if (!seen.memberId.empty()) {
    std::optional<Glance> glance = co_await ReadGlance(code, seen, question);
    if (glance) co_return std::move(*glance);
  }
  co_return co_await LoadAndAsk(code, seen, &question);
}

RedisRoomStore::StampCall RedisRoomStore::StampScript(const StampBatch::Taken& owed) const {
  StampCall call;
  call.keys.push_back(options_.keyPrefix + "rooms");
  for (const std::string& code : owed.codes) call.keys.push_back(RoomKey(code));
  call.args = {Override(options_.nowMs), Decimal(options_.lifetimeMs), Decimal(options_.renewResolutionMs)};
  call.args.insert(call.args.end(), owed.args.begin(), owed.args.end());
  return call;
}

// The load script's answer from plain reads, which cost Redis a fraction of
// a script call. First one read: the room is live, the member holds its
// secret, and the room is quiet on the script's own terms (the client's
// revision, written by a version that keeps the activity flags, every member
// active, before the first moment one could cross). The moment is Redis's:
// TIME, which Redis runs right before the HMGET, unless a recent reply's time
// moved on saves asking. That one can only be early, by as long as a reply
// and the read take, which only delays a crossing seen. Where the script
// would also have stamped the member or renewed the room, the stamp joins the
// batch; the stamps pending longest ride along with the read once they are
// due. Past that moment, or after a commit, a second read of every member's
// time (and the record) answers as the script would. Anything else, or
// anything unreadable, is the script's to answer, and it stamps as it answers.
Async<std::optional<RoomStore::Glance>> RedisRoomStore::ReadGlance(const std::string& code, const Seen& seen,
                                                                   const QuietQuestion& question) {
  std::vector<std::string> commands;
  constexpr int64_t kFreshMs = 100;
  const std::optional<uint64_t> recent = options_.nowMs ? std::nullopt : RecentRedisMs(kFreshMs);
  const bool askTime = !options_.nowMs && !recent;
  if (askTime) commands.push_back(RedisPipeline::Format({"TIME"}));
  const std::string key = RoomKey(code), secretField = "k:" + std::string(seen.memberId),
                    seenField = "t:" + std::string(seen.memberId);
  commands.push_back(RedisPipeline::Format({"HMGET", key, "v", "d", secretField, "r", "a", "q", seenField, "w", "i"}));
  const size_t read = commands.size() - 1;
  std::optional<StampCall> owed;
  if (std::optional<StampBatch::Taken> taken = stamps_.TakeIfDue(options_.stampBatch, options_.stampsPerCall)) {
    owed = StampScript(*taken);
    commands.push_back(pool_->EvalCommand(kStamp, owed->keys, owed->args));
  }
  const uint64_t givenNow = options_.nowMs ? options_.nowMs() : 0;
  std::vector<RedisReply> replies = co_await pool_->pipeline.SendEach(std::move(commands));
  // Redis lost its scripts (a restart): the stamps go once more with the source.
  // Their own failure is no failure of this Sync, which only carried them.
  if (owed && Pool::NoScript(replies.back())) {
    try {
      co_await pool_->Eval(kStamp, std::move(owed->keys), std::move(owed->args), false);
    } catch (const StoreUnavailable&) {
    }
  }
  uint64_t now = options_.nowMs ? givenNow : recent.value_or(0);
  if (askTime) {
    const redisReply* t = replies[0].get();
    if (t->type != REDIS_REPLY_ARRAY || t->elements != 2) co_return std::nullopt;
    const std::optional<uint64_t> s = StoredNumber(t->element[0]), us = StoredNumber(t->element[1]);
    if (!s || !us) co_return std::nullopt;
    now = *s * 1000 + *us / 1000;
    LearnClock(now);
  }
  const redisReply* h = replies[read].get();
  if (h->type != REDIS_REPLY_ARRAY || h->elements != 9) co_return std::nullopt;
  const std::optional<uint64_t> version = StoredNumber(h->element[0]), deadline = StoredNumber(h->element[1]),
                                revision = StoredNumber(h->element[3]), firstCross = StoredNumber(h->element[5]),
                                kept = StoredNumber(h->element[6]), writer = StoredNumber(h->element[7]);
  const std::string_view active = Bytes(h->element[4]), ids = Bytes(h->element[8]);
  if (!version || !deadline || *deadline < now || !Holds(h->element[2], seen)) co_return std::nullopt;
  if (!revision || *revision != question.revision || !writer || *writer != *version || !firstCross ||
      now >= *firstCross || active.empty() || active.find('0') != std::string_view::npos) {
    if (ids.empty()) co_return std::nullopt;
    co_return co_await ReadWhole(code, seen, question, now, std::string(ids));
  }
  co_await Owe(code, seen, now, kept.value_or(0), *deadline, std::nullopt);
  Glance glance;
  glance.quiet = true;
  glance.revision = *revision;
  glance.members = active.size();
  glance.loaded.nowMs = now;
  co_return glance;
}

// The second read: the record, the activity flags and every member's time,
// in one HMGET, so they are of one version. The members are those the first
// read listed; when a commit changed them in between, the script answers.
// The quiet question is the script's, down to the moment it would leave in
// 'q', which goes with the stamps.
Async<std::optional<RoomStore::Glance>> RedisRoomStore::ReadWhole(const std::string& code, const Seen& seen,
                                                                  const QuietQuestion& question, uint64_t now,
                                                                  std::string listed) {
  std::vector<std::string> members;
  for (size_t at = 0; at < listed.size();) {
    const size_t end = std::min(listed.find(' ', at), listed.size());
    if (end > at) members.emplace_back(listed.substr(at, end - at));
    at = end + 1;
  }
  const std::string key = RoomKey(code);
  std::vector<std::string> fields;
  fields.reserve(members.size());
  for (const std::string& id : members) fields.push_back("t:" + id);
  const std::string secretField = "k:" + std::string(seen.memberId);
  std::vector<std::string_view> argv{"HMGET", key, "v", "d", secretField, "i", "r", "a", "w", "m"};
  constexpr size_t kTimes = 8;  // the members' times follow the fields named before them
  argv.insert(argv.end(), fields.begin(), fields.end());
  const Reply r = co_await pool_->Command(argv);
  if (r->type != REDIS_REPLY_ARRAY || r->elements != kTimes + members.size()) co_return std::nullopt;
  const std::optional<uint64_t> version = StoredNumber(r->element[0]), deadline = StoredNumber(r->element[1]),
                                revision = StoredNumber(r->element[4]), writer = StoredNumber(r->element[6]);
  const std::string_view flags = Bytes(r->element[5]), record = Bytes(r->element[7]);
  if (!version || !deadline || *deadline < now || !Holds(r->element[2], seen) || Bytes(r->element[3]) != listed ||
      record.empty()) {
    co_return std::nullopt;
  }
  std::vector<std::optional<uint64_t>> times;
  times.reserve(members.size());
  size_t self = members.size();
  for (size_t j = 0; j < members.size(); ++j) {
    times.push_back(StoredNumber(r->element[kTimes + j]));
    if (members[j] == seen.memberId) self = j;
  }
  if (self == members.size()) co_return std::nullopt;
  const uint64_t kept = times[self].value_or(0);
  std::optional<FirstCross> cross;
  if (revision && *revision == question.revision && writer && *writer == *version && flags.size() == members.size()) {
    uint64_t first = std::numeric_limits<uint64_t>::max();
    bool quiet = true;
    for (size_t j = 0; j < members.size() && quiet; ++j) {
      // The asking member is seen now, but others read its stored time.
      const std::optional<uint64_t> t = j == self ? std::optional<uint64_t>(now) : times[j];
      const bool isActive = flags[j] == '1';
      const uint64_t silent = t && now > *t ? now - *t : 0;
      quiet = t && silent <= question.expireMs && (silent <= question.activeWindowMs) == isActive;
      if (quiet) {
        first = std::min(first, (j == self ? kept : *t) + (isActive ? question.activeWindowMs : question.expireMs) + 1);
      }
    }
    if (quiet) cross = FirstCross{*version, first};
  }
  co_await Owe(code, seen, now, kept, *deadline, cross);
  Glance glance;
  glance.loaded.nowMs = now;
  if (cross) {
    glance.quiet = true;
    glance.revision = *revision;
    glance.members = members.size();
    co_return glance;
  }
  Loaded& out = glance.loaded;
  out.found = true;
  out.version = *version;
  out.record = DecodeRoomRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  for (StoredMember& m : out.record.members) {
    for (size_t j = 0; j < members.size(); ++j) {
      if (m.id != members[j]) continue;
      const uint64_t t = j == self ? now : times[j].value_or(0);
      m.lastSeenMs = std::max(m.lastSeenMs, t);
    }
  }
  co_return glance;
}

// What the script would have written for this Sync, left with the batch: the
// member's stamp once it is a resolution behind or the room's lifetime would
// move by the renewal resolution, and a crossing found. Without a batch, written before the
// answer, its own among them, in calls of the bounded size.
Async<void> RedisRoomStore::Owe(const std::string& code, const Seen& seen, uint64_t now, uint64_t kept,
                                uint64_t deadline, const std::optional<FirstCross>& cross) {
  bool owes = false;
  if (now >= kept + options_.stampResolutionMs || now + options_.lifetimeMs >= deadline + options_.renewResolutionMs) {
    stamps_.Add(code, seen.memberId, seen.secret, now);
    owes = true;
  }
  if (cross) {
    stamps_.AddFirstCross(code, cross->version, cross->atMs);
    owes = true;
  }
  if (!owes || options_.stampBatch.count() != 0) co_return;
  while (std::optional<StampBatch::Taken> mine = stamps_.TakeIfDue(options_.stampBatch, options_.stampsPerCall)) {
    StampCall call = StampScript(*mine);
    co_await pool_->Eval(kStamp, std::move(call.keys), std::move(call.args));
  }
}

Async<RoomStore::Glance> RedisRoomStore::LoadAndAsk(const std::string& code, const Seen& seen,
                                                    const QuietQuestion* question) {
  std::vector<std::string> keys{RoomKey(code), options_.keyPrefix + "rooms"};
  std::vector<std::string> args{Override(options_.nowMs),           code,
                                Decimal(options_.lifetimeMs),       std::string(seen.memberId),
                                std::string(seen.secret),           Decimal(options_.stampResolutionMs),
                                Decimal(options_.renewResolutionMs)};
  if (question) {
    args.push_back(Decimal(question->revision));
    args.push_back(Decimal(question->activeWindowMs));
    args.push_back(Decimal(question->expireMs));
  }
  const Reply r = co_await pool_->Eval(kLoad, std::move(keys), std::move(args));
  if (r->type != REDIS_REPLY_ARRAY || r->elements < 1) throw StoreUnavailable("redis: unexpected reply");
  RoomStore::Glance glance;
  Loaded& out = glance.loaded;
  out.nowMs = Integer(r->element[0]);
  if (!options_.nowMs) LearnClock(out.nowMs);
  if (r->elements == 5 && Bytes(r->element[1]) == "quiet") {
    glance.quiet = true;
    glance.revision = Integer(r->element[2]);
    glance.members = Integer(r->element[3]);
    co_return glance;
  }
  if (r->elements < 3) co_return glance;
  out.found = true;
  out.version = Integer(r->element[1]);
  const std::string_view record = Bytes(r->element[2]);
  out.record = DecodeRoomRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  for (size_t i = 3; i + 1 < r->elements; i += 2) {
    const std::string_view id = Bytes(r->element[i]);
    const uint64_t seenMs = Integer(r->element[i + 1]);
    for (StoredMember& m : out.record.members) {
      if (m.id == id) m.lastSeenMs = std::max(m.lastSeenMs, seenMs);
    }
  }
  co_return glance;
}

Async<std::optional<std::vector<EncodedState>>> RedisRoomStore::Commit(const std::string& code, uint64_t version,
                                                                       const Change& change, uint64_t nowMs,
                                                                       const std::vector<WantedState>& wanted) {
  std::vector<std::string> args{code,
                                Decimal(version),
                                Decimal(nowMs + options_.lifetimeMs),
                                Decimal(options_.lifetimeMs),
                                change.record ? Text(EncodeRoomRecord(*change.record)) : std::string(),
                                Decimal(change.record ? change.record->revision : 0),
                                Decimal(change.record ? change.record->members.size() : 0)};
  if (change.record) {
    for (const StoredMember& m : change.record->members) {
      args.push_back(m.id);
      args.push_back(m.secret);
      args.push_back(Decimal(m.lastSeenMs));
      args.push_back(m.active ? "1" : "0");
    }
  }
  args.push_back(Decimal(change.putStates.size()));
  for (const auto& [id, state] : change.putStates) {
    args.push_back(id);
    args.push_back(Text(*state));
  }
  args.push_back(Decimal(change.dropStates.size()));
  for (const std::string& id : change.dropStates) args.push_back(id);
  // The states this commit writes are the ones the answer carries under the new record's digests.
  if (change.record) {
    for (const auto& [id, state] : change.putStates) {
      for (const StoredMember& m : change.record->members) {
        if (m.id == id) cache_.Put(id, m.stateDigest, state);
      }
    }
  }
  // The states still to fetch are read by a plain HMGET just before the
  // script, in the same write, never by the script: every byte that enters
  // or leaves Lua costs Redis about a nanosecond (it hashes each string
  // whole), some 60 µs a state, against 1 µs for the read. The read is the
  // room at `version` when the commit then finds it there, since versions
  // only grow; and this commit changes no state that it did not put.
  Gathered gathered = Gather(cache_, wanted);
  // A state this commit puts is never read back, even if the cache let go of
  // it meanwhile: the read would see the one it replaces.
  std::erase_if(gathered.missing, [&](size_t k) {
    for (const auto& [id, state] : change.putStates) {
      if (id == wanted[k].memberId) {
        gathered.states[k] = state;
        return true;
      }
    }
    return false;
  });
  const std::string key = RoomKey(code);
  std::vector<std::string> commands;
  if (change.record && !gathered.missing.empty()) {
    std::vector<std::string> fields;
    fields.reserve(gathered.missing.size());
    for (size_t k : gathered.missing) fields.push_back("s:" + wanted[k].memberId);
    std::vector<std::string_view> argv{"HMGET", key, "v"};
    argv.insert(argv.end(), fields.begin(), fields.end());
    commands.push_back(RedisPipeline::Format(argv));
  }
  args.push_back("0");  // the script returns no state
  args.push_back(WriteDeadline(nowMs));
  std::vector<std::string> keys{key, options_.keyPrefix + "rooms", options_.keyPrefix + "members",
                                options_.keyPrefix + "member-total"};
  commands.push_back(pool_->EvalCommand(kCommit, keys, args));
  std::vector<RedisReply> replies = co_await pool_->pipeline.SendEach(std::move(commands));
  Reply r = std::move(replies.back());
  // Redis lost its scripts (a restart): the commit goes once more with the
  // source. The read before it still holds if the commit then succeeds.
  if (Pool::NoScript(r)) r = co_await pool_->Eval(kCommit, std::move(keys), std::move(args), false);
  if (r->type == REDIS_REPLY_ERROR) Pool::ThrowError(r);
  if (r->type == REDIS_REPLY_NIL) co_return std::nullopt;
  if (r->type != REDIS_REPLY_ARRAY) throw StoreUnavailable("redis: unexpected reply");
  if (!change.record) co_return std::vector<EncodedState>();
  if (gathered.missing.empty()) co_return std::move(gathered.states);
  const redisReply* read = replies.front().get();
  if (read->type != REDIS_REPLY_ARRAY || read->elements != gathered.missing.size() + 1 ||
      !IsVersion(read->element[0], version)) {
    throw StoreUnavailable("redis: unexpected reply");
  }
  co_return Fill(gathered, wanted, read, cache_);
}

// One HMGET is atomic by itself, and with the version among its fields it needs
// no script: Redis hands the states over without copying them into Lua first.
Async<std::optional<std::vector<EncodedState>>> RedisRoomStore::ReadStates(const std::string& code, uint64_t version,
                                                                           const std::vector<WantedState>& wanted) {
  const std::string key = RoomKey(code);
  Gathered gathered = Gather(cache_, wanted);
  // Copies under the loaded record's digests are that version's states:
  // the answer is the room as it was loaded, as it would be had the room
  // moved on just after this read instead of just before.
  if (gathered.missing.empty()) co_return std::move(gathered.states);
  std::vector<std::string> fields;
  fields.reserve(gathered.missing.size());
  for (size_t k : gathered.missing) fields.push_back("s:" + wanted[k].memberId);
  std::vector<std::string_view> argv{"HMGET", key, "v"};
  argv.insert(argv.end(), fields.begin(), fields.end());
  const Reply r = co_await pool_->Command(argv);
  if (r->type != REDIS_REPLY_ARRAY || r->elements != fields.size() + 1)
    throw StoreUnavailable("redis: unexpected reply");
  if (!IsVersion(r->element[0], version)) co_return std::nullopt;
  co_return Fill(gathered, wanted, r.get(), cache_);
}

Async<RoomStore::InsertResult> RedisRoomStore::Insert(const std::string& code, const RoomRecord& record,
                                                      const std::string& memberId, const EncodedState& state,
                                                      uint64_t nowMs, size_t maxRooms) {
  std::string secret;
  for (const StoredMember& m : record.members) {
    if (m.id == memberId) secret = m.secret;
  }
  std::vector<std::string> keys{RoomKey(code), options_.keyPrefix + "rooms", options_.keyPrefix + "members",
                                options_.keyPrefix + "member-total"};
  std::vector<std::string> args{code,
                                Decimal(nowMs),
                                Decimal(nowMs + options_.lifetimeMs),
                                Decimal(options_.lifetimeMs),
                                Decimal(maxRooms),
                                Text(EncodeRoomRecord(record)),
                                memberId,
                                Text(*state),
                                secret,
                                WriteDeadline(nowMs),
                                Decimal(record.revision)};
  const Reply r = co_await pool_->Eval(kInsert, std::move(keys), std::move(args));
  switch (Integer(r.get())) {
    case 0:
      co_return InsertResult::kInserted;
    case 1:
      co_return InsertResult::kCodeTaken;
    default:
      co_return InsertResult::kFull;
  }
}

Async<uint64_t> RedisRoomStore::NextHintId() {
  std::vector<std::string> keys{options_.keyPrefix + "hint"}, args{Override(options_.wallMicros)};
  co_return Integer((co_await pool_->Eval(kHint, std::move(keys), std::move(args))).get());
}

Async<StoreCounts> RedisRoomStore::Counts() {
  std::vector<std::string> keys{options_.keyPrefix + "rooms", options_.keyPrefix + "members",
                                options_.keyPrefix + "member-total"};
  std::vector<std::string> args{Override(options_.nowMs)};
  const Reply r = co_await pool_->Eval(kCounts, std::move(keys), std::move(args));
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw StoreUnavailable("redis: unexpected reply");
  co_return StoreCounts{Integer(r->element[0]), Integer(r->element[1])};
}

Async<bool> RedisRoomStore::ChargeBudget(const std::string& bucket, uint32_t perMinute, bool refund) {
  std::vector<std::string> keys{options_.keyPrefix + "budget:" + bucket};
  std::vector<std::string> args{Override(options_.nowMs), Decimal(perMinute), std::to_string(60000.0 / perMinute),
                                refund ? "1" : "0"};
  co_return Integer((co_await pool_->Eval(kBudget, std::move(keys), std::move(args))).get()) == 1;
}

Async<void> RedisRoomStore::Ping() {
  const std::vector<std::string_view> ping{"PING"};
  co_await pool_->Command(ping);
}

Async<std::string> RedisRoomStore::EvictionWarning() {
  const std::vector<std::string_view> get{"CONFIG", "GET", "maxmemory-policy"};
  std::string policy;
  try {
    const Reply r = co_await pool_->Command(get);
    if (r->type == REDIS_REPLY_ARRAY && r->elements == 2 && r->element[1]->type == REDIS_REPLY_STRING) {
      policy.assign(r->element[1]->str, r->element[1]->len);
    }
  } catch (const StoreUnavailable& e) {
    co_return std::string("cannot read Redis's maxmemory-policy (") + e.what() + "); it must be noeviction";
  }
  if (policy == "noeviction") co_return std::string();
  co_return "Redis's maxmemory-policy is " + (policy.empty() ? std::string("unknown") : policy) +
      ": when memory runs out it may drop live rooms; set maxmemory-policy noeviction";
}

}  // namespace tovra::server
