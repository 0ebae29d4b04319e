// tovra-room: keeps the rooms that Tovra clients share their candidates in.
//   tovra-room [--config FILE] --listen HOST:PORT [--store memory|redis://HOST:PORT[/DB]|unix:///PATH]
//              [--tls-cert CERT.pem --tls-key KEY.pem] [--trust-proxy]
//              [--threads N] [--max-connections N] [--max-connections-per-address N]
//              [--max-rooms N] [--creates-per-minute N] [--failed-joins-per-minute N]
//              [--admin-listen [HOST:]PORT] [--shed-lag-ms MS] [--max-in-flight N]
//              [--state-cache-mb MB] [--loop-turn-us US] [--check]
#include "room_async.h"
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "http_server.h"
#include "memory_room_store.h"
#include "redis_room_store.h"
#include "room_service.h"
#include "server_config.h"
#include "tls_context.h"

namespace {

using tovra::server::IsLoopback;
using tovra::server::ServerConfig;
using tovra::server::ServerOptions;

int Usage(const std::string& why) {
  std::fprintf(
      stderr,
      "tovra-room: %s\n"
      "usage: tovra-room [--config FILE] --listen HOST:PORT [--store memory|redis://HOST:PORT[/DB]|unix:///PATH]\n"
      "                  [--tls-cert CERT.pem --tls-key KEY.pem] [--trust-proxy]\n"
      "                  [--threads N] [--max-connections N] [--max-connections-per-address N]\n"
      "                  [--max-rooms N] [--creates-per-minute N] [--failed-joins-per-minute N]\n"
      "                  [--admin-listen [HOST:]PORT] [--shed-lag-ms MS] [--max-in-flight N]\n"
      "                  [--state-cache-mb MB] [--loop-turn-us US] [--check]\n",
      why.c_str());
  return 2;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

tovra::server::RedisStoreOptions RedisOptionsFor(const ServerConfig& config) {
  tovra::server::RedisStoreOptions o;
  o.endpoint = *config.redis;
  o.stampResolutionMs = tovra::server::kSeenResolutionMs;
  // Each renewal writes the deadline, the key's TTL and the room's place
  // among the live rooms; once a second per room, most stamp calls carried
  // one for every room they stamped. A room then lives 30-35 s after its
  // last Sync instead of 30-31, which the rules do not see (they expire
  // members by their own times) and the room count shows for as long.
  o.renewResolutionMs = 5000;
  o.lifetimeMs = tovra::server::RoomLifetimeMs(config.settings, o.renewResolutionMs);
  // A tenth of the resolution: a stamp lands well within it, and at a few
  // hundred Syncs a second each call still carries dozens.
  o.stampBatch = std::chrono::milliseconds(100);
  // Three milliseconds on each round trip, so that the requests of an
  // instance at moderate load share Redis's wakeups and ours. Two instances
  // sharing the load each run there: at 14,000 members on two, the pair and
  // Redis cost 42-44 µs a request (42 in five runs of six), against 44-47
  // with a millisecond and a half, for 1.2 ms more p50 and 3 ms more p99. A busy
  // instance fills its writes sooner than that and gains nothing, nor loses
  // more than the wait.
  o.gather = std::chrono::microseconds(3000);
  o.stateCacheBytes = config.stateCacheBytes;
  return o;
}

struct RedisProbe {
  std::string failure = "Redis did not answer";  // empty once it answered
  std::string warning;                           // about its memory policy
};

// What a start tells the operator about Redis: whether it answers, then
// whether it would evict rooms when full.
tovra::server::Async<RedisProbe> ProbeRedis(tovra::server::RedisRoomStore& store) {
  RedisProbe probe;
  try {
    co_await store.Ping();
  } catch (const std::exception& e) {
    probe.failure = e.what();
    co_return probe;
  }
  probe.failure.clear();
  probe.warning = co_await store.EvictionWarning();
  co_return probe;
}

// --check: everything a start would need except the listening sockets, which
// the running service may hold. Exit 0 when it would start serving, else 1.
int Check(const ServerConfig& config) {
  const ServerOptions& o = config.options;
  if (!o.tlsCert.empty()) {
    try {
      tovra::server::LoadTls(o.tlsCert, o.tlsKey);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tovra-room: check failed: %s\n", e.what());
      return 1;
    }
  }
  if (config.redis) {
    boost::asio::io_context ioc;
    tovra::server::RedisRoomStore store(ioc.get_executor(), RedisOptionsFor(config));
    RedisProbe probe;
    boost::asio::co_spawn(ioc, ProbeRedis(store), [&probe](std::exception_ptr, RedisProbe p) { probe = std::move(p); });
    // The store's own command timeouts end the wait; this bounds it regardless.
    ioc.run_for(std::chrono::seconds(10));
    if (!probe.failure.empty()) {
      std::fprintf(stderr, "tovra-room: check failed: Redis at %s: %s\n", config.storeUrl.c_str(),
                   probe.failure.c_str());
      return 1;
    }
    if (!probe.warning.empty()) std::fprintf(stderr, "tovra-room: warning: %s\n", probe.warning.c_str());
  }
  std::fprintf(
      stderr, "tovra-room: config ok: would listen on %s://%s:%u/api, store %s%s\n",
      o.tlsCert.empty() ? "http" : "https", o.host.c_str(), static_cast<unsigned>(o.port), config.storeUrl.c_str(),
      o.adminPort >= 0 ? (", admin listener on " + o.adminHost + ":" + std::to_string(o.adminPort)).c_str() : "");
  return 0;
}

void WarnAboutPlainHttp(const ServerOptions& options, bool secure) {
  if (secure || IsLoopback(options.host)) return;
  if (options.trustProxy) {
    // Behind a proxy plain HTTP is normal, but whoever reaches this port
    // directly can put any address into X-Forwarded-For.
    std::fprintf(stderr,
                 "tovra-room: warning: trusting X-Forwarded-For on %s, which is not a loopback address; make sure "
                 "only the proxy can reach this port\n",
                 options.host.c_str());
  } else {
    std::fprintf(stderr,
                 "tovra-room: warning: serving plain HTTP on %s, which is not a loopback address; clients accept "
                 "http only for localhost, so give --tls-cert and --tls-key or put a TLS proxy in front "
                 "(--trust-proxy)\n",
                 options.host.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tovra::server::ConfigOutcome parsed = tovra::server::ParseServerArgs(args, ReadWholeFile);
  if (!parsed.config) {
    if (!parsed.check) return Usage(parsed.error);
    std::fprintf(stderr, "tovra-room: check failed: %s\n", parsed.error.c_str());
    return 1;
  }
  if (parsed.config->check) return Check(*parsed.config);
  const ServerOptions& options = parsed.config->options;
  const tovra::server::ServiceSettings& settings = parsed.config->settings;
  const std::optional<tovra::server::RedisEndpoint>& redis = parsed.config->redis;

  try {
    // Before the store and the server, which keep sockets on it.
    boost::asio::io_context ioc;
    std::unique_ptr<tovra::server::RoomStore> store;
    if (redis) {
      auto redisStore =
          std::make_unique<tovra::server::RedisRoomStore>(ioc.get_executor(), RedisOptionsFor(*parsed.config));
      // Reachable or not, the server starts: it answers 503 until Redis is back.
      boost::asio::co_spawn(ioc, ProbeRedis(*redisStore), [](std::exception_ptr, RedisProbe probe) {
        if (!probe.failure.empty()) {
          std::fprintf(stderr, "tovra-room: warning: %s; answering 503 until it is reachable\n", probe.failure.c_str());
        } else if (!probe.warning.empty()) {
          std::fprintf(stderr, "tovra-room: warning: %s\n", probe.warning.c_str());
        }
      });
      store = std::move(redisStore);
    } else {
      store = std::make_unique<tovra::server::MemoryRoomStore>(tovra::server::RoomLifetimeMs(settings));
    }
    tovra::server::RoomService service(*store, settings);
    tovra::server::RoomHttpServer server(options, service, ioc);
    WarnAboutPlainHttp(options, server.Secure());
    if (options.adminPort >= 0 && !IsLoopback(options.adminHost)) {
      std::fprintf(stderr,
                   "tovra-room: warning: the admin listener on %s is not a loopback address; /metrics asks the "
                   "store on every scrape, so keep it where only the operator reaches it\n",
                   options.adminHost.c_str());
    }
    std::fprintf(stderr, "tovra-room: listening on %s://%s:%u/api (store %s)\n", server.Secure() ? "https" : "http",
                 options.host.c_str(), static_cast<unsigned>(server.Port()), redis ? "redis" : "memory");
    if (const size_t backlog = server.ListenBacklog();
        backlog != 0 && backlog < tovra::server::RoomHttpServer::kWantedBacklog) {
      // Past capacity the members' requests wait in this queue, where they cost nothing.
      std::fprintf(stderr,
                   "tovra-room: warning: the kernel holds only %zu connections waiting to be accepted "
                   "(net.core.somaxconn); past capacity it drops the rest and their clients stall, so set it to "
                   "%zu (the package's /usr/lib/sysctl.d/60-tovra-room.conf does, from the next boot or "
                   "sysctl --system)\n",
                   backlog, tovra::server::RoomHttpServer::kWantedBacklog);
    }
    if (server.AdminPort() != 0) {
      std::fprintf(stderr, "tovra-room: /healthz and /metrics on http://%s:%u\n", options.adminHost.c_str(),
                   static_cast<unsigned>(server.AdminPort()));
    }
    server.HandleSignals();
    server.Run();
    std::fprintf(stderr, "tovra-room: stopped\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovra-room: %s\n", e.what());
    return 1;
  }
  return 0;
}
