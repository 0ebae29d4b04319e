// Simulated room members against a running tovra-room (or a proxy in front
// of several), behaving like the client's room worker: each member Creates or
// Joins, then Syncs 750 ms after its previous exchange ended, with its own
// current revision, on a new connection per request; it sends its state only
// when it changed, now and then changes it, hints or pairs, and after a
// failed exchange waits 1.5 s. Loopback only; bounded in time. A setting it
// cannot read (not a number, or zero where a pause or a rate must be more)
// stops it before it connects, with a message naming the setting.
//   room_load PORT[,PORT...] LEVELS [key=value ...]
//     Several ports: the generator balances itself, every request going to
//     the next port in turn, as a round-robin proxy would, without its cost.
//     LEVELS: member counts, ascending, e.g. 1000,2000,4000. Members are added
//     at join_rate per second up to each level, then after warm_s the level
//     is measured for measure_s; its members stay for the next level.
//     join_rate=250 warm_s=3 measure_s=8 candidates=8 change_s=120 act_s=240
//     stop_on_fail=1 seed=1 cpu=NAME:PID[,NAME:PID...] quiet_body=FILE
//     quiet_body: where to keep the body of the first quiet answer (nothing
//     changed, no member list), for a stand-in server that answers only that.
//     processes=N: the rooms split among N processes, for more members
//     than one process has descriptors (each member's exchange holds one
//     while it waits in the server's line); the first prints the levels.
//     trace=1: a line a second on stderr, from the start (joins included):
//     exchanges answered, failed and shed, full lists, inactive rows, the
//     slowest exchange and how late this generator's own loop ran.
//     sync_ms: each member's pause between an answer and its next Sync
//     (750, as the client). Changes come per member and minute whatever it
//     is, so a longer pause sends fewer quiet Syncs for the same full lists:
//     how a server fares when its line makes every member's turn longer.
// Prints one line of key=value figures per level; a level passes with p99 at
// most 50 ms, no failed exchange, and its exchanges started on time
// (start_late_p99_ms, how long after its due time each began, at most 50 ms
// too: a generator that cannot keep up offers the server less than the
// level's members). cpu_gen is this generator's own CPU during the level's
// measurement, in cores (it shares the machine with the server), and
// cpu_NAME that of each process named by cpu=; us_NAME is the same per
// answered exchange, in microseconds. gen_lag_p99_ms and gen_lag_max_ms say
// how late this generator's own loop ran.
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "room/room_wire.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;
using namespace tovra;

constexpr auto kFailurePause = std::chrono::milliseconds(1500);
constexpr auto kReceiveTimeout = std::chrono::milliseconds(5000);
constexpr int kSourceAddresses = 4096;  // 127.1.0.1 on: 127.0.0.1 stays the server's
// The first read's room: a quiet answer and its headers fit many times over.
constexpr size_t kReadPiece = 16 * 1024;
// How often the generator checks how late its own loop runs.
constexpr auto kProbePeriod = std::chrono::milliseconds(10);
// Exchanges started between two looks at the answers that have arrived.
constexpr int kStartsPerTurn = 32;

struct Settings {
  std::vector<uint16_t> ports;
  std::vector<int> levels;
  double joinRate = 250, warmS = 3, measureS = 8, changeS = 120, actS = 240, stopOnFail = 1, trace = 0;
  // A member's pause between an answer and its next Sync, as the client keeps it.
  double syncMs = 750;
  int candidates = 8;
  unsigned seed = 1;
  std::vector<std::pair<std::string, int>> watched;  // processes whose CPU is reported beside ours
  std::string quietBody;
  // processes=N: the members' rooms are split among N processes, one
  // descriptor limit each. Every process follows the same schedule from the
  // same start; the first prints each level with what the others sent it.
  int processes = 1;
  int part = 0;
  Clock::time_point start{};
  std::vector<int> fromOthers;  // the first's: a pipe from each other process
  std::vector<pid_t> others;
  int toFirst = -1;  // the others': their pipe to the first
};

// User and system CPU seconds a process has used so far; 0 once it is gone.
double CpuSeconds(int pid) {
  std::ifstream in(pid == 0 ? std::string("/proc/self/stat") : "/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');  // the command name may hold spaces
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i >= 14) ticks += std::atof(f.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

constexpr double kP99LimitMs = 50;

struct Stats {
  std::vector<float> latencyMs;
  std::vector<float> lagMs;        // the loop probe's lateness
  std::vector<float> startLateMs;  // how long after its due time each exchange started
  uint64_t ok = 0, errors = 0, unsent = 0, shed = 0, lost = 0, refusals = 0, fullLists = 0, inactiveSeen = 0,
           steadyBytes = 0, steadyCount = 0, bytesIn = 0;
  // What each error was, so that a run that collapses says how: refused or
  // failed connects, our own receive timeout, a reset, or the server's answer.
  std::map<std::string, uint64_t> errorKinds;
};

// A level's figures from one process to the first, through a pipe.
class Pipe {
 public:
  explicit Pipe(int fd) : fd_(fd) {}
  void Put(const void* data, size_t n) {
    Move(const_cast<void*>(data), n, [this](char* p, size_t k) { return ::write(fd_, p, k); });
  }
  void Get(void* data, size_t n) {
    Move(data, n, [this](char* p, size_t k) { return ::read(fd_, p, k); });
  }
  void PutCount(uint64_t v) { Put(&v, sizeof v); }
  uint64_t GetCount() {
    uint64_t v = 0;
    Get(&v, sizeof v);
    return ok_ ? v : 0;
  }
  void Fail() { ok_ = false; }
  bool Ok() const { return ok_; }

 private:
  // All `n` bytes, a piece at a time; a closed pipe or an error fails it for good.
  template <typename Io>
  void Move(void* data, size_t n, Io io) {
    for (auto* p = static_cast<char*>(data); n > 0 && ok_;) {
      const ssize_t done = io(p, n);
      if (done <= 0) {
        if (done < 0 && errno == EINTR) continue;
        ok_ = false;
        return;
      }
      p += done;
      n -= static_cast<size_t>(done);
    }
  }

  int fd_;
  bool ok_ = true;
};

// What goes through the pipe of Stats, in order, besides its error kinds.
constexpr std::vector<float> Stats::*kSampleFields[] = {&Stats::latencyMs, &Stats::lagMs, &Stats::startLateMs};
constexpr uint64_t Stats::*kCountFields[] = {
    &Stats::ok,        &Stats::errors,       &Stats::unsent,      &Stats::shed,        &Stats::lost,   &Stats::refusals,
    &Stats::fullLists, &Stats::inactiveSeen, &Stats::steadyBytes, &Stats::steadyCount, &Stats::bytesIn};
constexpr size_t kLongestErrorKind = 256;

void Send(Pipe& out, const Stats& s, uint64_t inRoom) {
  out.PutCount(inRoom);
  for (auto field : kSampleFields) {
    const std::vector<float>& v = s.*field;
    out.PutCount(v.size());
    out.Put(v.data(), v.size() * sizeof(float));
  }
  for (auto field : kCountFields) out.PutCount(s.*field);
  out.PutCount(s.errorKinds.size());
  for (const auto& [kind, n] : s.errorKinds) {
    out.PutCount(kind.size());
    out.Put(kind.data(), kind.size());
    out.PutCount(n);
  }
}

// Adds another process's figures to `s`; false when that process is gone.
bool Receive(Pipe& in, Stats& s, uint64_t& inRoom) {
  inRoom += in.GetCount();
  for (auto field : kSampleFields) {
    std::vector<float>& v = s.*field;
    const uint64_t n = in.GetCount();
    if (!in.Ok() || n > (uint64_t{1} << 28)) return false;
    const size_t had = v.size();
    v.resize(had + n);
    in.Get(v.data() + had, n * sizeof(float));
  }
  for (auto field : kCountFields) s.*field += in.GetCount();
  const uint64_t kinds = in.GetCount();
  for (uint64_t k = 0; k < kinds && in.Ok() && k < 1024; ++k) {
    const uint64_t length = in.GetCount();
    if (length > kLongestErrorKind) in.Fail();
    std::string kind(in.Ok() ? length : 0, '\0');
    in.Get(kind.data(), kind.size());
    s.errorKinds[kind] += in.GetCount();
  }
  return in.Ok();
}

struct Member {
  int index = 0;
  int room = 0;
  std::string code, token, self;
  uint64_t revision = 0;
  bool inRoom = false;
  bool stateDirty = true;
  int32_t focusSlot = -1;
  uint64_t heroId = 0;
  uint64_t actionId = 0;
  RoomAction pending;
  std::vector<std::string> others;
};

class Load {
 public:
  explicit Load(const Settings& s)
      : s_(s),

        rng_(s.seed),
        members_(static_cast<size_t>(s.levels.back())) {
    for (uint16_t port : s.ports) endpoints_.emplace_back(net::ip::make_address("127.0.0.1"), port);
    std::mt19937 pixels(s.seed);
    for (int v = 0; v < 5; ++v) {
      MemberState base;
      base.slot = v + 1;
      base.team = 0;
      base.color = v;
      base.sessionKey = "G20260101-120000|20260101120000";
      base.userIdList = "100001,100002,100003,100004,100005,";
      base.playerName = "玩家" + std::to_string(v);
      base.flags = s.candidates > 0 ? 7u : 3u;
      for (int c = 0; c < s.candidates; ++c) {
        CandidateImage img{static_cast<uint32_t>(c), std::vector<uint8_t>(kCandidateBytes)};
        for (uint8_t& b : img.pixels) b = static_cast<uint8_t>(pixels());
        base.candidates.push_back(std::move(img));
      }
      bases_.push_back(std::move(base));
    }
    codes_.resize((members_.size() + 4) / 5);
    for (int i = 0; i < static_cast<int>(members_.size()); ++i) {
      members_[static_cast<size_t>(i)].index = i;
      members_[static_cast<size_t>(i)].room = i / 5;
    }
  }

  // True when every level passed.
  bool Run() {
    const Clock::time_point start = s_.start == Clock::time_point{} ? Clock::now() : s_.start;
    Clock::time_point t = start;
    int previous = 0;
    for (int level : s_.levels) {
      for (int i = previous; i < level; ++i) {
        Member& m = members_[static_cast<size_t>(i)];
        t += Seconds(1.0 / s_.joinRate);
        if (m.room % s_.processes == s_.part) Later(m, t - Clock::now(), [this, &m] { Enter(m); });
      }
      previous = level;
      const Clock::time_point from = t + Seconds(s_.warmS), to = from + Seconds(s_.measureS);
      windows_.push_back({level, from, to});
      t = to;
    }
    NextWindow();
    Probe();
    if (s_.trace != 0) TraceEverySecond(start);
    ioc_.run();
    return allPassed_;
  }

 private:
  struct Window {
    int members;
    Clock::time_point from, to;
  };

  void NextWindow() {
    if (current_ == windows_.size()) return ioc_.stop();
    windowStart_ = windows_[current_].from;
    windowEnd_ = windows_[current_].to;
    stats_ = {};
    auto from = std::make_shared<net::steady_timer>(ioc_, windowStart_);
    from->async_wait([this, from](ErrorCode) {
      cpuAtStart_ = CpuNow();
      cpuSampledAt_ = Clock::now();
    });
    auto t = std::make_shared<net::steady_timer>(ioc_, windowEnd_);
    t->async_wait([this, t](ErrorCode) {
      if (s_.part != 0) {
        // The first judges and prints; this one runs every level to the end.
        Pipe out(s_.toFirst);
        Send(out, stats_, InRoom(windows_[current_].members));
        ++current_;
        return NextWindow();
      }
      const bool passed = Report(windows_[current_].members);
      allPassed_ = allPassed_ && passed;
      ++current_;
      if (!passed && s_.stopOnFail != 0) return ioc_.stop();
      NextWindow();
    });
  }

  void Probe() {
    probeDue_ = Clock::now() + kProbePeriod;
    probe_.expires_at(probeDue_);
    probe_.async_wait([this](ErrorCode ec) {
      if (ec) return;
      const Clock::time_point now = Clock::now();
      const float late = std::chrono::duration<float, std::milli>(now - probeDue_).count();
      if (InWindow(now)) stats_.lagMs.push_back(late);
      tick_.lagMaxMs = std::max(tick_.lagMaxMs, late);
      Probe();
    });
  }

  void TraceEverySecond(Clock::time_point start) {
    auto t = std::make_shared<net::steady_timer>(ioc_, std::chrono::seconds(1));
    t->async_wait([this, t, start](ErrorCode ec) {
      if (ec) return;
      size_t inRoom = 0;
      for (const Member& m : members_) inRoom += m.inRoom;
      std::string failed;
      for (const auto& [kind, n] : tick_.failed) failed += (failed.empty() ? "" : ",") + kind + ":" + std::to_string(n);
      std::fprintf(stderr,
                   "trace t=%.0f in_room=%zu ok=%llu failed=%s shed=%llu full_lists=%llu inactive_seen=%llu "
                   "slowest_ms=%.0f gen_lag_max_ms=%.0f\n",
                   std::chrono::duration<double>(Clock::now() - start).count(), inRoom,
                   static_cast<unsigned long long>(tick_.ok), failed.empty() ? "0" : failed.c_str(),
                   static_cast<unsigned long long>(tick_.shed), static_cast<unsigned long long>(tick_.fullLists),
                   static_cast<unsigned long long>(tick_.inactiveSeen), tick_.slowestMs, tick_.lagMaxMs);
      tick_ = {};
      TraceEverySecond(start);
    });
  }

  Clock::duration SyncPeriod() const { return Seconds(s_.syncMs / 1000); }

  static Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }

  // An exchange that is due waits its turn in `ready_`.
  template <typename F>
  void Later(Member&, Clock::duration delay, F f) {
    auto t = std::make_shared<net::steady_timer>(ioc_, delay);
    t->async_wait([this, t, f](ErrorCode ec) {
      if (!ec) Ready(t->expiry(), f);
    });
  }

  // Due exchanges start a few at a time, each batch behind the answers that
  // arrived meanwhile. One thread stands in for thousands of clients: once
  // it falls behind, an answer it leaves unread counts as the server's
  // latency and holds the server's connection, and a large request or answer
  // that needs several turns takes several lags. Thousands of real clients
  // each read their answer at once; one on a busy machine only sends its
  // next request later. Behind, this generator is that client, and a level
  // whose exchanges it started late is not one it offered the server: how
  // late is measured, and bounds a pass as the latency does.
  void Ready(Clock::time_point due, std::function<void()> start) {
    ready_.push_back({due, std::move(start)});
    if (starting_) return;
    starting_ = true;
    net::post(ioc_, [this] { StartSome(); });
  }

  void StartSome() {
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < kStartsPerTurn && !ready_.empty(); ++i) {
      Due next = std::move(ready_.front());
      ready_.pop_front();
      if (InWindow(now)) stats_.startLateMs.push_back(std::chrono::duration<float, std::milli>(now - next.at).count());
      next.start();
    }
    if (ready_.empty()) {
      starting_ = false;
      return;
    }
    net::post(ioc_, [this] { StartSome(); });
  }

  MemberState StateOf(const Member& m) const {
    MemberState s = bases_[static_cast<size_t>(m.index % 5)];
    s.userId = 100000 + static_cast<uint64_t>(m.index);
    s.heroId = m.heroId;
    s.focusSlot = m.focusSlot;
    s.fingerprint = static_cast<uint64_t>(m.index) * 7919 + m.heroId;
    return s;
  }

  void Enter(Member& m) {
    const bool creator = m.index % 5 == 0;
    if (!creator && codes_[static_cast<size_t>(m.room)].empty()) {
      return Later(m, std::chrono::milliseconds(100), [this, &m] { Enter(m); });
    }
    const RoomCommand command = creator ? RoomCommand::kCreate : RoomCommand::kJoin;
    const std::string code = creator ? std::string() : codes_[static_cast<size_t>(m.room)];
    Exchange(m, EncodeRequest(command, code, "", 0, StateOf(m), {}), true);
  }

  void Sync(Member& m) {
    std::uniform_real_distribution<double> u(0, 1);
    const double period = s_.syncMs / 1000;
    if (u(rng_) < period / s_.changeS) {
      m.focusSlot = static_cast<int32_t>(rng_() % 8);
      ++m.heroId;
      m.stateDirty = true;
    }
    if (m.pending.id == 0 && !m.others.empty() && u(rng_) < period / s_.actS) {
      const std::string& target = m.others[rng_() % m.others.size()];
      const bool hint = rng_() % 2 == 0;
      m.pending = {++m.actionId, hint ? 2u : 1u, hint ? static_cast<int32_t>(rng_() % 8) : -1, target, 0};
    }
    std::optional<MemberState> state;
    if (m.stateDirty) state = StateOf(m);
    Exchange(m, EncodeRequest(RoomCommand::kSync, m.code, m.token, m.revision, state, m.pending), false);
  }

  // An answer as it arrives, in a buffer that grows without being zeroed
  // first: a full list is about 330 KB, and the generator's CPU per request
  // bounds what it can measure.
  struct Received {
    std::unique_ptr<char[]> bytes;
    size_t size = 0, capacity = 0;
    // Room for at least `want` more bytes at the end.
    char* Room(size_t want) {
      if (capacity - size < want) {
        const size_t grown = std::max(capacity * 2, size + want);
        std::unique_ptr<char[]> next(new char[grown]);
        if (size != 0) std::memcpy(next.get(), bytes.get(), size);
        bytes = std::move(next);
        capacity = grown;
      }
      return bytes.get() + size;
    }
    std::string_view View() const { return {bytes.get(), size}; }
  };

  struct Call {
    explicit Call(net::io_context& ioc) : socket(ioc), timer(ioc) {}
    tcp::socket socket;
    net::steady_timer timer;
    std::string request;
    Received response;
    Clock::time_point t0;
    bool fresh = false;
    bool sentState = false;
    bool timedOut = false;
    const char* failure = nullptr;  // the step whose error ended the exchange
  };

  // An exchange that this generator could not start for want of descriptors:
  // no failure of the server's, but no level that it offered either.
  static constexpr const char* kUnsent = "gen_fds";
  // "connect", "write", "timeout", "read" (a reset), "http503" and the like,
  // or "bad_body" for a 200 whose body does not decode.
  static std::string ErrorKind(const Call& call, bool complete) {
    if (call.timedOut) return "timeout";
    if (call.failure != nullptr) return call.failure;
    if (!complete) return "read";
    const std::string_view response = call.response.View();
    if (response.rfind("HTTP/1.1 ", 0) != 0 || response.size() < 12) return "no_status";
    const std::string code(response.substr(9, 3));
    return code == "200" ? "bad_body" : "http" + code;
  }

  void Exchange(Member& m, const std::vector<uint8_t>& body, bool fresh) {
    auto call = std::make_shared<Call>(ioc_);
    call->fresh = fresh;
    call->sentState = fresh || m.stateDirty;
    call->request =
        "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: TOVRA/0.4.1\r\n"
        "Content-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    call->request.append(body.begin(), body.end());
    call->t0 = Clock::now();
    call->timer.expires_after(kReceiveTimeout);
    call->timer.async_wait([call](ErrorCode ec) {
      if (ec) return;
      call->timedOut = true;
      call->socket.close();
    });
    const tcp::endpoint& to = endpoints_[nextEndpoint_++ % endpoints_.size()];
    // A client sends its request as soon as its connection is open. On the
    // loopback the handshake is done by the time connect returns, so the
    // request goes out at once: waiting for a turn of this loop, which every
    // member shares, would show the server a silent connection for as long
    // as the generator is behind, and a server rightly cuts those.
    ErrorCode ec;
    call->socket.open(to.protocol(), ec);
    if (ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system) {
      // Our own descriptors ran out: nothing reached the server.
      call->failure = kUnsent;
      return Done(m, *call, false);
    }
    if (!ec) call->socket.non_blocking(true, ec);
    if (!ec) FromOwnAddress(m, call->socket, ec);
    if (ec || (::connect(call->socket.native_handle(), to.data(), static_cast<socklen_t>(to.size())) != 0 &&
               errno != EINPROGRESS)) {
      call->failure = "connect";
      return Done(m, *call, false);
    }
    const size_t sent = call->socket.write_some(net::buffer(call->request), ec);
    if (!ec && sent == call->request.size()) return ReadMore(m, call);
    if (ec && ec != net::error::would_block && ec != net::error::try_again && ec != net::error::not_connected) {
      call->failure = "write";
      return Done(m, *call, false);
    }
    // Still connecting, or a large request that the socket takes in parts.
    call->socket.async_wait(tcp::socket::wait_write, [this, &m, call, sent](ErrorCode ec1) {
      ErrorCode unconnected;
      call->socket.remote_endpoint(unconnected);
      if (ec1 || unconnected) {
        call->failure = "connect";
        return Done(m, *call, false);
      }
      net::async_write(call->socket, net::buffer(call->request) + sent, [this, &m, call](ErrorCode ec2, size_t) {
        if (ec2) {
          call->failure = "write";
          return Done(m, *call, false);
        }
        ReadMore(m, call);
      });
    });
  }

  // Members connect from 4,096 addresses in 127/8, as clients on the
  // internet come from many. From one address, every connection to the
  // server needs a port of its own, and at twice a capacity the connections
  // open at once fill most of the 28,000 ephemeral ports: the kernel's search
  // for a free one then cost this generator some 20 us a connect, a third of
  // a core at 2x, and it fell behind, offering the server less than twice.
  // With the port left to connect, a port that one address uses stays free
  // for the others.
  static void FromOwnAddress(const Member& m, tcp::socket& socket, ErrorCode& ec) {
    const int yes = 1;
    if (::setsockopt(socket.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes) != 0) return;
    const auto host = static_cast<uint32_t>(m.index % kSourceAddresses);
    const net::ip::address_v4 from((127u << 24) | (1u << 16) | (host + 1));
    socket.bind(tcp::endpoint(from, 0), ec);
  }

  void ReadMore(Member& m, const std::shared_ptr<Call>& call) {
    // Into all the room the buffer has, never less than a piece.
    Received& in = call->response;
    in.Room(kReadPiece);
    call->socket.async_read_some(net::buffer(in.bytes.get() + in.size, in.capacity - in.size),
                                 [this, &m, call](ErrorCode ec, size_t n) {
                                   call->response.size += n;
                                   if (!ec) return ReadMore(m, call);
                                   Done(m, *call, ec == net::error::eof);
                                 });
  }

  bool InWindow(Clock::time_point t) const { return t >= windowStart_ && t < windowEnd_; }

  void Done(Member& m, Call& call, bool complete) {
    call.timer.cancel();
    const Clock::time_point now = Clock::now();
    const bool counted = InWindow(now) && !call.fresh;
    std::optional<RoomResponse> r;
    const std::string_view response = call.response.View();
    const size_t at = response.find("\r\n\r\n");
    if (complete && response.rfind("HTTP/1.1 200", 0) == 0 && at != std::string::npos) {
      try {
        r = DecodeResponse(reinterpret_cast<const uint8_t*>(response.data()) + at + 4, response.size() - at - 4);
      } catch (const std::exception&) {
      }
    }
    const float tookMs = std::chrono::duration<float, std::milli>(now - call.t0).count();
    tick_.slowestMs = std::max(tick_.slowestMs, tookMs);
    if (counted && call.failure != kUnsent) {
      stats_.latencyMs.push_back(tookMs);
      stats_.bytesIn += response.size();
    }
    if (!r) {
      // An overloaded instance's deliberate answer, cheap by design: not an error, but no pass either.
      const bool busy = complete && response.rfind("HTTP/1.1 503", 0) == 0 && at != std::string::npos &&
                        response.compare(at + 4, 11, "server busy") == 0;
      if (busy) {
        ++tick_.shed;
      } else {
        ++tick_.failed[std::string(call.fresh ? "enter_" : "") + ErrorKind(call, complete)];
      }
      if (counted && busy) {
        ++stats_.shed;
      } else if (counted && call.failure == kUnsent) {
        ++stats_.unsent;
      } else if (counted) {
        ++stats_.errors;
        ++stats_.errorKinds[ErrorKind(call, complete)];
      }
      if (call.fresh) return Later(m, kFailurePause, [this, &m] { Enter(m); });
      return Later(m, kFailurePause, [this, &m] { Sync(m); });
    }
    if (!call.fresh) m.pending = {};  // answered: consumed, success or refusal
    if (r->status != 0) {
      const bool lost =
          call.fresh || r->message.find("不存在") != std::string::npos || r->message.find("过期") != std::string::npos;
      if (counted) ++(lost ? stats_.lost : stats_.refusals);
      if (lost) {
        m.inRoom = false;
        return Later(m, kFailurePause, [this, &m] { Enter(m); });
      }
      return Later(m, SyncPeriod(), [this, &m] { Sync(m); });
    }
    if (counted) ++stats_.ok;
    ++tick_.ok;
    m.code = r->roomCode;
    m.token = r->memberToken;
    m.self = r->selfMemberId;
    m.revision = r->revision;
    m.inRoom = true;
    if (call.sentState) m.stateDirty = false;
    if (call.fresh && m.index % 5 == 0) codes_[static_cast<size_t>(m.room)] = m.code;
    if (r->hasMembers) {
      m.others.clear();
      for (const RoomMember& x : r->members) {
        if (x.memberId != m.self) m.others.push_back(x.memberId);
        if (counted && !x.active) ++stats_.inactiveSeen;
        tick_.inactiveSeen += !x.active;
      }
      if (counted) ++stats_.fullLists;
      ++tick_.fullLists;
    } else {
      if (!s_.quietBody.empty() && !call.fresh) KeepQuietBody(response.substr(at + 4));
      if (counted) {
        stats_.steadyBytes += response.size() - at - 4;
        ++stats_.steadyCount;
      }
    }
    Later(m, SyncPeriod(), [this, &m] { Sync(m); });
  }

  void KeepQuietBody(std::string_view body) {
    std::ofstream out(s_.quietBody, std::ios::binary);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out.flush()) std::fprintf(stderr, "room_load: cannot write %s\n", s_.quietBody.c_str());
    s_.quietBody.clear();  // once
  }

  // This process first (with the others of a split generator), then the watched ones.
  std::vector<double> CpuNow() const {
    std::vector<double> out{CpuSeconds(0)};
    for (pid_t other : s_.others) out[0] += CpuSeconds(other);
    for (const auto& [name, pid] : s_.watched) out.push_back(CpuSeconds(pid));
    return out;
  }

  std::string ErrorKindsText() const {
    std::string out;
    for (const auto& [kind, n] : stats_.errorKinds) {
      out += (out.empty() ? " error_kinds=" : ",") + kind + ":" + std::to_string(n);
    }
    return out;
  }

  std::string CpuFigures() const {
    const std::vector<double> now = CpuNow();
    std::string out;
    char buf[96];
    // And per answered exchange, in microseconds: what one request costs each process.
    // To a tenth: the ratios judged from these figures are of costs near 30 us, where
    // rounding each to a whole microsecond moved a ratio by up to 0.06 either way.
    const double answered = static_cast<double>(stats_.ok + stats_.refusals);
    // A generator that is behind takes its two samples late, each by its own
    // lag: the CPU is per second between them, then as much as the window's.
    const double sampled = std::max(1e-3, std::chrono::duration<double>(Clock::now() - cpuSampledAt_).count());
    for (size_t i = 0; i < now.size() && i < cpuAtStart_.size(); ++i) {
      const char* name = i == 0 ? "gen" : s_.watched[i - 1].first.c_str();
      const double cores = (now[i] - cpuAtStart_[i]) / sampled;
      std::snprintf(buf, sizeof buf, " cpu_%s=%.2f us_%s=%.1f", name, cores, name,
                    answered > 0 ? 1e6 * cores * s_.measureS / answered : 0.0);
      out += buf;
    }
    std::ifstream loadavg("/proc/loadavg");
    std::string one;
    if (loadavg >> one) out += " load=" + one;
    return out;
  }

  uint64_t InRoom(int level) const {
    uint64_t inRoom = 0;
    for (int i = 0; i < level; ++i) inRoom += members_[static_cast<size_t>(i)].inRoom;
    return inRoom;
  }

  bool Report(int level) {
    uint64_t inRoom = InRoom(level);
    for (int fd : s_.fromOthers) {
      Pipe in(fd);
      if (!Receive(in, stats_, inRoom)) {
        std::fprintf(stderr, "room_load: a part of the generator is gone\n");
        ++stats_.errors;
        ++stats_.errorKinds["gen_part"];
      }
    }
    std::vector<float>& l = stats_.latencyMs;
    std::sort(l.begin(), l.end());
    auto at = [](const std::vector<float>& sorted, double p) {
      return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
    };
    auto pct = [&](double p) { return at(l, p); };
    auto p99 = [&](std::vector<float>& v) {
      std::sort(v.begin(), v.end());
      return at(v, 0.99);
    };
    const double lagP99 = p99(stats_.lagMs), lateP99 = p99(stats_.startLateMs);
    const std::vector<float>& lag = stats_.lagMs;
    const bool passed = !l.empty() && pct(0.99) <= kP99LimitMs && lateP99 <= kP99LimitMs && stats_.errors == 0 &&
                        stats_.unsent == 0 && stats_.shed == 0 && stats_.lost == 0;
    const double answered = static_cast<double>(stats_.ok + stats_.refusals);
    std::printf(
        "level=%s members=%d in_room=%llu requests=%zu ok_rps=%.1f p50_ms=%.2f p99_ms=%.2f max_ms=%.1f errors=%llu "
        "shed=%llu lost=%llu "
        "refusals=%llu full_lists=%llu full_fraction=%.4f inactive_seen=%llu steady_bytes=%.0f mib_in=%.1f "
        "start_late_p99_ms=%.1f gen_lag_p99_ms=%.1f gen_lag_max_ms=%.1f%s\n",
        passed ? "pass" : "fail", level, static_cast<unsigned long long>(inRoom), l.size(),
        static_cast<double>(stats_.ok) / s_.measureS, pct(0.5), pct(0.99), l.empty() ? 0.0 : l.back(),
        static_cast<unsigned long long>(stats_.errors), static_cast<unsigned long long>(stats_.shed),
        static_cast<unsigned long long>(stats_.lost), static_cast<unsigned long long>(stats_.refusals),
        static_cast<unsigned long long>(stats_.fullLists), answered > 0 ? stats_.fullLists / answered : 0.0,
        static_cast<unsigned long long>(stats_.inactiveSeen),
        stats_.steadyCount ? static_cast<double>(stats_.steadyBytes) / stats_.steadyCount : 0.0,
        stats_.bytesIn / 1048576.0, lateP99, lagP99, lag.empty() ? 0.0 : lag.back(),
        (ErrorKindsText() + (stats_.unsent > 0 ? " unsent=" + std::to_string(stats_.unsent) : std::string()) +
         CpuFigures())
            .c_str());
    std::fflush(stdout);
    return passed;
  }

  Settings s_;
  net::io_context ioc_;
  std::vector<tcp::endpoint> endpoints_;
  size_t nextEndpoint_ = 0;
  std::mt19937 rng_;
  std::vector<Member> members_;
  std::vector<MemberState> bases_;
  std::vector<std::string> codes_;
  struct Due {
    Clock::time_point at;
    std::function<void()> start;
  };
  std::deque<Due> ready_;
  bool starting_ = false;
  Stats stats_;
  // What the last second did, whether a level is measured or not.
  struct Tick {
    uint64_t ok = 0, shed = 0, fullLists = 0, inactiveSeen = 0;
    std::map<std::string, uint64_t> failed;  // by kind, "enter_" for a Create or Join
    float slowestMs = 0, lagMaxMs = 0;
  } tick_;
  net::steady_timer probe_{ioc_};
  Clock::time_point probeDue_;
  std::vector<Window> windows_;
  size_t current_ = 0;
  std::vector<double> cpuAtStart_;
  Clock::time_point cpuSampledAt_;
  bool allPassed_ = true;
  Clock::time_point windowStart_, windowEnd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: room_load PORT[,PORT...] LEVELS [join_rate= warm_s= measure_s= candidates= change_s= act_s= "
                 "stop_on_fail= seed= cpu= quiet_body= trace= sync_ms=]\n");
    return 2;
  }
  Settings s;
  {
    std::istringstream ports(argv[1]);
    for (std::string port; std::getline(ports, port, ',');) {
      const int n = std::atoi(port.c_str());
      if (n <= 0 || n > 65535) {
        std::fprintf(stderr, "room_load: PORT wants PORT[,PORT...]\n");
        return 2;
      }
      s.ports.push_back(static_cast<uint16_t>(n));
    }
  }
  for (const char* p = argv[2]; *p != '\0';) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p || n <= 0 || n > 100000 || (!s.levels.empty() && n <= s.levels.back())) {
      std::fprintf(stderr, "room_load: LEVELS wants ascending member counts\n");
      return 2;
    }
    s.levels.push_back(static_cast<int>(n));
    p = *end == ',' ? end + 1 : end;
  }
  const std::map<std::string, double*> doubles = {{"join_rate", &s.joinRate}, {"warm_s", &s.warmS},
                                                  {"measure_s", &s.measureS}, {"change_s", &s.changeS},
                                                  {"act_s", &s.actS},         {"stop_on_fail", &s.stopOnFail},
                                                  {"trace", &s.trace},        {"sync_ms", &s.syncMs}};
  // What must be above zero: a run with a pause of zero, or with no time
  // between changes, measures nothing a client does.
  const std::set<std::string> positive = {"join_rate", "measure_s", "change_s", "act_s", "sync_ms"};
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "room_load: a setting is NAME=VALUE, not %s\n", arg.c_str());
      return 2;
    }
    const std::string key = arg.substr(0, eq);
    // A typo read as 0 would run a different benchmark without a word.
    double v = 0;
    if (key != "quiet_body" && key != "cpu") {
      const char* text = arg.c_str() + eq + 1;
      char* end = nullptr;
      v = std::strtod(text, &end);
      const bool aboveZero = positive.count(key) != 0;
      if (end == text || *end != '\0' || !std::isfinite(v) || v < 0 || (aboveZero && v == 0)) {
        std::fprintf(stderr, "room_load: %s wants a number%s, not \"%s\"\n", key.c_str(),
                     aboveZero ? " above zero" : " of zero or more", text);
        return 2;
      }
    }
    if (auto it = doubles.find(key); it != doubles.end()) {
      *it->second = v;
    } else if (key == "candidates") {
      s.candidates = std::clamp(static_cast<int>(v), 0, 8);
    } else if (key == "quiet_body") {
      s.quietBody = arg.substr(eq + 1);
    } else if (key == "processes") {
      s.processes = std::clamp(static_cast<int>(v), 1, 8);
    } else if (key == "seed") {
      s.seed = static_cast<unsigned>(v);
    } else if (key == "cpu") {
      std::istringstream list(arg.substr(eq + 1));
      for (std::string item; std::getline(list, item, ',');) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos || std::atoi(item.c_str() + colon + 1) <= 0) {
          std::fprintf(stderr, "room_load: cpu= wants NAME:PID[,NAME:PID...]\n");
          return 2;
        }
        s.watched.emplace_back(item.substr(0, colon), std::atoi(item.c_str() + colon + 1));
      }
    } else {
      std::fprintf(stderr, "room_load: unknown setting %s\n", key.c_str());
      return 2;
    }
  }
  const double total = s.levels.back() / std::max(1.0, s.joinRate) + s.levels.size() * (s.warmS + s.measureS);
  if (s.ports.empty() || s.joinRate < 1 || total > 1800) {
    std::fprintf(stderr, "room_load: bad port or times (a run may take 30 minutes at the most)\n");
    return 2;
  }
  // The others end with the first, whether it ran every level or stopped early (stop_on_fail).
  const auto stopOthers = [&s] {
    for (pid_t other : s.others) {
      ::kill(other, SIGTERM);
      ::waitpid(other, nullptr, 0);
    }
  };
  if (s.processes > 1) {
    // Every part starts its schedule at once, after the forks.
    s.start = Clock::now() + std::chrono::milliseconds(100);
    for (int part = 1; part < s.processes; ++part) {
      int fds[2];
      std::fflush(stdout);
      const pid_t pid = ::pipe(fds) == 0 ? ::fork() : -1;
      if (pid < 0) {
        std::fprintf(stderr, "room_load: cannot start the processes of processes=%d\n", s.processes);
        stopOthers();
        return 2;
      }
      if (pid == 0) {
        ::close(fds[0]);
        for (int fd : s.fromOthers) ::close(fd);
        Settings mine = s;
        mine.part = part;
        mine.toFirst = fds[1];
        mine.fromOthers.clear();
        mine.others.clear();
        mine.quietBody.clear();  // the first keeps it
        Load(mine).Run();
        std::_Exit(0);
      }
      ::close(fds[1]);
      s.fromOthers.push_back(fds[0]);
      s.others.push_back(pid);
    }
  }
  const bool passed = Load(s).Run();
  stopOthers();
  return passed ? 0 : 1;
}
