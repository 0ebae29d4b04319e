// tovra-room: keeps the rooms that Tovra clients share their candidates in.
//   tovra-room --listen HOST:PORT [--store memory|redis://HOST:PORT[/DB]]
//              [--tls-cert CERT.pem --tls-key KEY.pem] [--trust-proxy]
//              [--threads N] [--max-connections N] [--max-connections-per-address N]
//              [--max-rooms N] [--creates-per-minute N] [--failed-joins-per-minute N]
//              [--admin-listen [HOST:]PORT]
#include "room_async.h"
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http_server.h"
#include "memory_room_store.h"
#include "redis_room_store.h"
#include "room_service.h"

namespace {

using tovra::server::ServerOptions;

int Usage(const char* why) {
  std::fprintf(stderr,
               "tovra-room: %s\n"
               "usage: tovra-room --listen HOST:PORT [--store memory|redis://HOST:PORT[/DB]]\n"
               "                  [--tls-cert CERT.pem --tls-key KEY.pem] [--trust-proxy]\n"
               "                  [--threads N] [--max-connections N] [--max-connections-per-address N]\n"
               "                  [--max-rooms N] [--creates-per-minute N] [--failed-joins-per-minute N]\n"
               "                  [--admin-listen [HOST:]PORT]\n",
               why);
  return 2;
}

// HOST:PORT, or PORT alone when `defaultHost` is given.
bool SplitListen(std::string_view text, std::string& hostOut, uint16_t& portOut, const char* defaultHost = nullptr) {
  const size_t colon = text.rfind(':');
  if (colon == 0 || (colon == std::string_view::npos && !defaultHost)) return false;
  std::string_view host = colon == std::string_view::npos ? std::string_view(defaultHost) : text.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  hostOut = std::string(host);
  portOut = static_cast<uint16_t>(value);
  return true;
}

std::optional<unsigned long> Count(const char* text, unsigned long least = 1) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || v < least || v > 1000000) return std::nullopt;
  return v;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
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
  ServerOptions options;
  tovra::server::ServiceSettings settings;
  std::string storeUrl = "memory";
  bool haveListen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--trust-proxy") {
      options.trustProxy = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value");
    const char* value = argv[++i];
    if (arg == "--listen") {
      if (!SplitListen(value, options.host, options.port)) return Usage("--listen wants HOST:PORT");
      haveListen = true;
    } else if (arg == "--admin-listen") {
      uint16_t port = 0;
      if (!SplitListen(value, options.adminHost, port, "127.0.0.1")) {
        return Usage("--admin-listen wants [HOST:]PORT");
      }
      options.adminPort = port;
    } else if (arg == "--store") {
      storeUrl = value;
    } else if (arg == "--tls-cert") {
      options.tlsCert = value;
    } else if (arg == "--tls-key") {
      options.tlsKey = value;
    } else if (arg == "--threads" || arg == "--max-connections" || arg == "--max-rooms" ||
               arg == "--max-connections-per-address") {
      const auto n = Count(value);
      if (!n) return Usage("expected a positive count");
      if (arg == "--threads") options.threads = static_cast<int>(*n);
      if (arg == "--max-connections") options.maxConnections = *n;
      if (arg == "--max-connections-per-address") options.maxConnectionsPerAddress = *n;
      if (arg == "--max-rooms") settings.maxRooms = *n;
    } else if (arg == "--creates-per-minute" || arg == "--failed-joins-per-minute") {
      const auto n = Count(value, 0);
      if (!n) return Usage("expected a count (0: unlimited)");
      (arg == "--creates-per-minute" ? settings.createsPerMinute : settings.failedJoinsPerMinute) =
          static_cast<uint32_t>(*n);
    } else {
      return Usage("unknown option");
    }
  }
  if (!haveListen) return Usage("--listen is required");
  if (options.tlsCert.empty() != options.tlsKey.empty()) return Usage("--tls-cert and --tls-key go together");
  std::optional<tovra::server::RedisEndpoint> redis;
  if (storeUrl != "memory") {
    redis = tovra::server::ParseRedisUrl(storeUrl);
    if (!redis) return Usage("--store wants memory or redis://HOST:PORT[/DB]");
  }

  try {
    // Before the store and the server, which keep sockets on it.
    boost::asio::io_context ioc;
    std::unique_ptr<tovra::server::RoomStore> store;
    if (redis) {
      tovra::server::RedisStoreOptions o;
      o.endpoint = *redis;
      o.lifetimeMs = tovra::server::RoomLifetimeMs(settings);
      store = std::make_unique<tovra::server::RedisRoomStore>(ioc.get_executor(), o);
      // Reachable or not, the server starts: it answers 503 until Redis is back.
      auto* redisStore = static_cast<tovra::server::RedisRoomStore*>(store.get());
      boost::asio::co_spawn(ioc, store->Ping(), [&ioc, redisStore](std::exception_ptr error) {
        try {
          if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "tovra-room: warning: %s; answering 503 until it is reachable\n", e.what());
          return;
        }
        boost::asio::co_spawn(ioc, redisStore->EvictionWarning(), [](std::exception_ptr, std::string warning) {
          if (!warning.empty()) std::fprintf(stderr, "tovra-room: warning: %s\n", warning.c_str());
        });
      });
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
