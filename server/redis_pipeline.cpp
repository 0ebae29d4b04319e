#include "redis_pipeline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <deque>
#include <exception>
#include <type_traits>
#include <utility>
#include <stdexcept>
#include <vector>

#include "room_store.h"

namespace tovra::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Stream = net::generic::stream_protocol;
// The concrete type, not any_io_executor: a strand is too large for the
// inline room of an any_io_executor, so each operation's copy of one would
// allocate, and a round trip makes about a dozen such copies.
using Strand = net::strand<net::io_context::executor_type>;

Strand StrandOn(const net::any_io_executor& executor) {
  const auto* io = executor.target<net::io_context::executor_type>();
  if (io == nullptr) throw std::invalid_argument("a Redis pipeline runs on an io_context");
  return net::make_strand(*io);
}
using Clock = std::chrono::steady_clock;
using ErrorCode = boost::system::error_code;

// How soon a deadline is looked at again when replies wait unread.
constexpr std::chrono::milliseconds kUnreadRecheck{5};
// Past this much queued a batch goes out without waiting for the window: Redis
// reads 16 KB at a time, and more would not share its wakeup anyway.
constexpr size_t kGatherBytes = 16 * 1024;

// Runs `run` on `executor`: at once when `now` and the executor is a plain
// io_context's, which with one thread is the one running here, else posted.
// A strand is left to its queue, so that several threads keep sharing the
// replies' work instead of doing it all inside the pipeline's strand.
template <typename Executor, typename Run>
void HandOver(const Executor& executor, Run run, bool now) {
  using Tracked =
      decltype(net::prefer(std::declval<net::io_context::executor_type>(), net::execution::outstanding_work.tracked));
  if constexpr (std::is_same_v<Executor, net::any_io_executor>) {
    if (now && (executor.template target<net::io_context::executor_type>() != nullptr ||
                executor.template target<Tracked>() != nullptr)) {
      return net::dispatch(executor, std::move(run));
    }
  }
  net::post(executor, std::move(run));
}

// Someone waiting for the reply to one command.
struct Waiter {
  virtual ~Waiter() = default;
  // Hands the outcome over on the waiter's own executor. Posted, unless
  // `now` (HandOver): only the reply loop asks for that, once it has let go
  // of the pipeline's state. Each post waits behind every ready handler, and
  // a busy instance has hundreds, so a reply handed over by post took longer
  // to reach its request than Redis took to answer it.
  virtual void Finish(std::exception_ptr error, RedisReply reply, bool now = false) = 0;
  Clock::time_point deadline;
  bool internal = false;  // the pipeline's own command (SELECT); nobody to tell
  bool done = false;      // already told (its time ran out); its reply is dropped when it comes
};

template <typename Handler>
class HandlerWaiter final : public Waiter {
 public:
  explicit HandlerWaiter(Handler handler) : handler_(std::move(handler)) {}
  void Finish(std::exception_ptr error, RedisReply reply, bool now) override {
    const auto executor = net::get_associated_executor(handler_);
    HandOver(
        executor, [h = std::move(handler_), error, r = std::move(reply)]() mutable { h(error, std::move(r)); }, now);
  }

 private:
  Handler handler_;
};

// One command of several sent together: the handler hears once, with every
// reply or with the first failure.
template <typename Handler>
class BatchPart final : public Waiter {
 public:
  struct Batch {
    explicit Batch(Handler h, size_t n) : handler(std::move(h)), replies(n), left(n) {}
    Handler handler;
    std::vector<RedisReply> replies;
    size_t left;
    bool told = false;
  };
  BatchPart(std::shared_ptr<Batch> batch, size_t index) : batch_(std::move(batch)), index_(index) {}
  void Finish(std::exception_ptr error, RedisReply reply, bool now) override {
    Batch& b = *batch_;
    if (b.told) return;
    if (!error) {
      b.replies[index_] = std::move(reply);
      if (--b.left != 0) return;
    }
    b.told = true;
    const auto executor = net::get_associated_executor(b.handler);
    HandOver(
        executor,
        [batch = batch_, error]() mutable {
          batch->handler(error, error ? std::vector<RedisReply>() : std::move(batch->replies));
        },
        now);
  }

 private:
  std::shared_ptr<Batch> batch_;
  size_t index_;
};

class OwnWaiter final : public Waiter {
 public:
  OwnWaiter() { internal = true; }
  void Finish(std::exception_ptr, RedisReply, bool) override {}
};

}  // namespace

// Lives as long as an operation of its own is pending, so that a handler
// never outlives what it touches; everything runs on one strand.
struct RedisPipeline::Core : std::enable_shared_from_this<Core> {
  Core(net::any_io_executor executor, Options o)
      : strand(StrandOn(executor)),
        socket(strand),
        resolver(strand),
        timer(strand),
        gatherTimer(strand),
        options(std::move(o)),
        reader(redisReaderCreate()) {}
  ~Core() { redisReaderFree(reader); }

  void Enqueue(std::unique_ptr<Waiter> waiter, std::string command) {
    std::vector<std::unique_ptr<Waiter>> one;
    one.push_back(std::move(waiter));
    std::vector<std::string> commands;
    commands.push_back(std::move(command));
    EnqueueAll(std::move(one), std::move(commands));
  }

  // The waiters of `commands`, one each, in order; they go out in one write.
  void EnqueueAll(std::vector<std::unique_ptr<Waiter>> each, std::vector<std::string> commands) {
    auto failAll = [&each](const char* why) {
      const std::exception_ptr error = std::make_exception_ptr(StoreUnavailable(why));
      for (std::unique_ptr<Waiter>& w : each) w->Finish(error, {});
    };
    if (closed) return failAll("redis: store closed");
    if (state == State::kDown) {
      if (Clock::now() < retryAfter) return failAll("redis unreachable");
      Connect();
    }
    const Clock::time_point now = Clock::now();
    // Redis's silence counts only while something waits for it.
    if (waiters.empty()) lastAnswer = now;
    for (std::unique_ptr<Waiter>& w : each) {
      w->deadline = now + options.timeout;
      waiters.push_back(std::move(w));
    }
    for (std::string& c : commands) {
      queuedBytes += c.size();
      queued.push_back(std::move(c));
    }
    ArmTimer();
    FlushSoon();
  }

  // The commands that the handlers of one turn of the event loop queue go
  // out in one write, after them: Redis then reads, runs and answers them in
  // one wakeup of its own instead of one each, and its wakeups cost it more
  // than most of our commands.
  //
  // A lightly loaded instance has one request per turn, so each command
  // would cost Redis a wakeup of its own (about ten times the command) and
  // us a write and a read. Held back for the gather window, the commands of
  // the requests that come meanwhile share them; a busy instance fills a
  // batch sooner than the window.
  void FlushSoon() {
    if (flushPosted || writing) return;  // a write on its way flushes the rest when done
    flushPosted = true;
    // A timer's handler gets an error code, a post's nothing; neither matters.
    auto flush = [self = shared_from_this()](auto...) {
      self->flushPosted = false;
      self->Flush();
    };
    if (options.gather.count() > 0 && queuedBytes < kGatherBytes) {
      gatherTimer.expires_after(options.gather);
      gatherTimer.async_wait(std::move(flush));
    } else {
      net::post(strand, std::move(flush));
    }
  }

  void Connect() {
    state = State::kConnecting;
    ++generation;
    redisReaderFree(reader);
    reader = redisReaderCreate();
    const uint64_t gen = generation;
    auto self = shared_from_this();
    if (!options.socketPath.empty()) {
      socket.async_connect(Stream::endpoint(net::local::stream_protocol::endpoint(options.socketPath)),
                           [self, gen](ErrorCode ec) { self->Connected(gen, ec); });
      return;
    }
    ErrorCode notNumeric;
    const net::ip::address address = net::ip::make_address(options.host, notNumeric);
    if (!notNumeric) {
      socket.async_connect(Stream::endpoint(tcp::endpoint(address, static_cast<uint16_t>(options.port))),
                           [self, gen](ErrorCode ec) { self->Connected(gen, ec); });
      return;
    }
    resolver.async_resolve(options.host, std::to_string(options.port),
                           [self, gen](ErrorCode ec, const tcp::resolver::results_type& results) {
                             if (gen != self->generation) return;
                             if (ec) return self->Fail("redis: " + ec.message(), true);
                             std::vector<Stream::endpoint> endpoints;
                             for (const auto& entry : results) endpoints.emplace_back(entry.endpoint());
                             net::async_connect(
                                 self->socket, endpoints,
                                 [self, gen](ErrorCode e, const Stream::endpoint&) { self->Connected(gen, e); });
                           });
  }

  void Connected(uint64_t gen, ErrorCode ec) {
    if (gen != generation) return;
    if (ec) return Fail("redis: " + ec.message(), true);
    state = State::kUp;
    ErrorCode ignored;
    if (options.socketPath.empty()) {
      socket.set_option(tcp::no_delay(true), ignored);
      socket.set_option(net::socket_base::keep_alive(true), ignored);
    }
    if (options.db != 0) {
      // Ahead of everything queued while connecting: those commands mean the selected database.
      auto select = std::make_unique<OwnWaiter>();
      select->deadline = Clock::now() + options.timeout;
      waiters.push_front(std::move(select));
      queued.insert(queued.begin(), Format({"SELECT", std::to_string(options.db)}));
      queuedBytes += queued.front().size();
    }
    Read();
    Flush();
  }

  // Everything queued goes in one write; what comes meanwhile waits for the
  // next. The commands go as they were formatted, side by side in one
  // gathering write: joined into one buffer first, a commit's state (tens of
  // KB) was copied twice more, and the buffer, new for each write, grew by
  // reallocation onto fresh pages.
  void Flush() {
    if (writing || queued.empty() || state != State::kUp) return;
    auto out = std::make_shared<std::vector<std::string>>();
    out->swap(queued);
    queuedBytes = 0;
    std::vector<net::const_buffer> buffers;
    buffers.reserve(out->size());
    for (const std::string& c : *out) buffers.push_back(net::buffer(c));
    writing = true;
    const uint64_t gen = generation;
    net::async_write(socket, buffers, [self = shared_from_this(), gen, out](ErrorCode ec, size_t) {
      if (gen != self->generation) return;
      self->writing = false;
      if (ec) return self->Fail("redis: " + ec.message(), false);
      self->Flush();
    });
  }

  void Read() {
    const uint64_t gen = generation;
    socket.async_read_some(net::buffer(input), [self = shared_from_this(), gen](ErrorCode ec, size_t n) {
      if (gen != self->generation) return;
      if (ec) return self->Fail(ec == net::error::eof ? "redis: connection closed" : "redis: " + ec.message(), false);
      self->lastAnswer = Clock::now();
      if (redisReaderFeed(self->reader, self->input.data(), n) != REDIS_OK) {
        return self->Fail("redis: unreadable reply", false);
      }
      // Whatever else has arrived is taken now, not a buffer per turn of the
      // event loop: on a busy instance each turn waits behind every ready
      // handler, and a list answer of several hundred KB would otherwise
      // hold every reply behind it for several turns.
      ErrorCode more;
      while (self->socket.available(more) > 0 && !more) {
        const size_t got = self->socket.read_some(net::buffer(self->input), more);
        if (more) break;
        if (redisReaderFeed(self->reader, self->input.data(), got) != REDIS_OK) {
          return self->Fail("redis: unreadable reply", false);
        }
      }
      // Matched first, handed over after: a waiter run at once may send
      // its next command, which changes the queue this loop reads.
      std::vector<std::pair<std::unique_ptr<Waiter>, RedisReply>> answered;
      for (;;) {
        void* raw = nullptr;
        if (redisReaderGetReply(self->reader, &raw) != REDIS_OK) return self->Fail("redis: unreadable reply", false);
        if (raw == nullptr) break;
        RedisReply reply(static_cast<redisReply*>(raw));
        if (self->waiters.empty()) return self->Fail("redis: a reply nobody asked for", false);
        std::unique_ptr<Waiter> waiter = std::move(self->waiters.front());
        self->waiters.pop_front();
        if (waiter->internal) {
          if (reply->type == REDIS_REPLY_ERROR) return self->Fail("redis: cannot select the database", false);
          continue;
        }
        if (!waiter->done) answered.emplace_back(std::move(waiter), std::move(reply));
      }
      self->Read();
      for (auto& [waiter, reply] : answered) waiter->Finish(nullptr, std::move(reply), true);
    });
  }

  // A command whose time is up fails alone: its request gets its 503, and its
  // reply is dropped when it comes, so that an instance that is merely busy
  // (its replies wait for a thread) does not fail every command in flight.
  // Only when Redis has sent nothing for a whole timeout while commands wait
  // is it stuck or gone, and the connection with it. One timer serves both:
  // deadlines grow along the queue, so it waits for the first live one.
  void ArmTimer() {
    if (timerArmed || waiters.empty()) return;
    Clock::time_point wake = lastAnswer + options.timeout;
    for (const std::unique_ptr<Waiter>& w : waiters) {
      if (w->done || w->internal) continue;
      wake = std::min(wake, w->deadline);
      break;
    }
    WakeAt(wake);
  }

  void WakeAt(Clock::time_point wake) {
    timerArmed = true;
    timer.expires_at(wake);
    timer.async_wait([self = shared_from_this()](ErrorCode) {
      self->timerArmed = false;
      if (!self->closed) self->Expire();
    });
  }

  void Expire() {
    const Clock::time_point now = Clock::now();
    // Replies this thread has not got round to reading are answers all the
    // same: on a busy instance the timer can come before the read that has
    // the reply waiting, and failing that command would turn Redis's answer
    // into a 503. The read is due; look again once it has run.
    ErrorCode ignored;
    if (state == State::kUp && socket.available(ignored) > 0) {
      lastAnswer = now;
      return WakeAt(now + kUnreadRecheck);
    }
    if (!waiters.empty() && now - lastAnswer >= options.timeout) return Fail("redis: no answer in time", false);
    const std::exception_ptr late = std::make_exception_ptr(StoreUnavailable("redis: no answer in time"));
    for (const std::unique_ptr<Waiter>& w : waiters) {
      if (w->deadline > now) break;
      if (w->done || w->internal) continue;
      w->done = true;
      w->Finish(late, {});
    }
    ArmTimer();
  }

  // Every command in flight fails with the connection: the replies still to
  // come could not be told apart from those of the next connection.
  void Fail(const std::string& why, bool connectFailed) {
    state = State::kDown;
    ++generation;
    ErrorCode ignored;
    socket.close(ignored);
    resolver.cancel();
    queued.clear();
    queuedBytes = 0;
    writing = false;
    if (connectFailed) retryAfter = Clock::now() + options.retryPause;
    std::deque<std::unique_ptr<Waiter>> failed;
    failed.swap(waiters);
    const std::exception_ptr error = std::make_exception_ptr(StoreUnavailable(why));
    for (std::unique_ptr<Waiter>& w : failed) {
      if (!w->done) w->Finish(error, {});
    }
  }

  void Shutdown() {
    closed = true;
    Fail("redis: store closed", false);
    timer.cancel();
    gatherTimer.cancel();
  }

  enum class State { kDown, kConnecting, kUp };

  Strand strand;
  net::basic_stream_socket<Stream, Strand> socket;  // TCP or a Unix socket
  net::ip::basic_resolver<tcp, Strand> resolver;
  net::basic_waitable_timer<Clock, net::wait_traits<Clock>, Strand> timer;
  net::basic_waitable_timer<Clock, net::wait_traits<Clock>, Strand> gatherTimer;
  const Options options;
  redisReader* reader;
  State state = State::kDown;
  uint64_t generation = 0;          // of the connection; handlers of an older one do nothing
  std::vector<std::string> queued;  // formatted commands not yet written, in order
  size_t queuedBytes = 0;           // their size together
  bool writing = false;
  bool flushPosted = false;
  bool timerArmed = false;
  bool closed = false;
  std::deque<std::unique_ptr<Waiter>> waiters;  // in the order their commands went out
  Clock::time_point retryAfter{};
  Clock::time_point lastAnswer{};  // of the last bytes from Redis, or when the queue last filled from empty
  std::array<char, 64 * 1024> input;
};

RedisPipeline::RedisPipeline(net::any_io_executor executor, Options options)
    : core_(std::make_shared<Core>(std::move(executor), std::move(options))) {}

RedisPipeline::~RedisPipeline() {
  net::post(core_->strand, [core = core_] { core->Shutdown(); });
}

std::string RedisPipeline::Format(std::span<const std::string_view> args) {
  size_t size = 16;
  for (std::string_view a : args) size += a.size() + 24;
  std::string out;
  out.reserve(size);
  const auto count = [&out](char kind, size_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out += kind;
    out.append(digits, end);
    out += "\r\n";
  };
  count('*', args.size());
  for (std::string_view a : args) {
    count('$', a.size());
    out.append(a);
    out += "\r\n";
  }
  return out;
}

// Not a coroutine itself: the awaitable that async_initiate makes keeps the
// initiation by value, where GCC 12 would destroy a temporary one twice.
Async<RedisReply> RedisPipeline::Send(std::string command) {
  auto initiate = [core = core_](auto handler, std::string cmd) {
    std::unique_ptr<Waiter> waiter = std::make_unique<HandlerWaiter<decltype(handler)>>(std::move(handler));
    // At once when the pipeline is free: a post would wait a turn of a busy event loop.
    net::dispatch(core->strand, [core, w = std::move(waiter), c = std::move(cmd)]() mutable {
      core->Enqueue(std::move(w), std::move(c));
    });
  };
  return net::async_initiate<const net::use_awaitable_t<>&, void(std::exception_ptr, RedisReply)>(
      std::move(initiate), net::use_awaitable, std::move(command));
}

Async<std::vector<RedisReply>> RedisPipeline::SendEach(std::vector<std::string> commands) {
  auto initiate = [core = core_](auto handler, std::vector<std::string> cmds) {
    if (cmds.empty()) {
      const auto executor = net::get_associated_executor(handler);
      return net::post(executor, [h = std::move(handler)]() mutable { h(nullptr, std::vector<RedisReply>()); });
    }
    using Part = BatchPart<decltype(handler)>;
    auto batch = std::make_shared<typename Part::Batch>(std::move(handler), cmds.size());
    std::vector<std::unique_ptr<Waiter>> parts;
    for (size_t i = 0; i < cmds.size(); ++i) parts.push_back(std::make_unique<Part>(batch, i));
    net::dispatch(core->strand, [core, p = std::move(parts), c = std::move(cmds)]() mutable {
      core->EnqueueAll(std::move(p), std::move(c));
    });
  };
  return net::async_initiate<const net::use_awaitable_t<>&, void(std::exception_ptr, std::vector<RedisReply>)>(
      std::move(initiate), net::use_awaitable, std::move(commands));
}

}  // namespace tovra::server
