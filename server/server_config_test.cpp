/*
 * Tests the path from arguments and config text to a ServerConfig, and the two address parsers
 * beneath it, SplitListen and ParseRedisUrl. Config files come from an in-memory map, so nothing
 * on disk is read. Apart from the first test, each one runs a table of cases through a single loop
 * and prints the input or the expected error when a case fails.
 */
#include "server_config.h"

#include <gtest/gtest.h>

#include <map>

namespace tovra::server {
namespace {

// Config files by path; any other path cannot be read.
ConfigFileReader Files(std::map<std::string, std::string> files) {
  // The map is moved into the lambda, so the reader owns its files and can outlive the call that
  // made it.
  return [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

// Besides plain settings this holds a comment, a blank line, spaces around a line and one CRLF
// ending, which the parser must all get past. It leaves out failed-joins-per-minute so that a
// default can be checked too.
const char* const kPackaged =
    "# the operator's settings\n"
    "listen = 127.0.0.1:8730\n"
    "\n"
    "  admin-listen = 9730  \n"
    "store = redis://127.0.0.1:6379/2\r\n"
    "trust-proxy = yes\n"
    "threads = 2\n"
    "max-rooms = 700\n"
    "creates-per-minute = 0\n"
    "shed-lag-ms = 300\n"
    "max-in-flight = 32\n"
    "state-cache-mb = 256\n"
    "loop-turn-us = 250\n";

TEST(ServerConfig, AFileStandsForItsFlagsWhereItIsNamed) {
  const ConfigOutcome r = ParseServerArgs({"--config", "/etc/t.conf"}, Files({{"/etc/t.conf", kPackaged}}));
  // ASSERT rather than EXPECT, since the lines below dereference the config.
  ASSERT_TRUE(r.config) << r.error;
  const ServerConfig& c = *r.config;
  EXPECT_EQ(c.options.host, "127.0.0.1");
  EXPECT_EQ(c.options.port, 8730);
  // The file gives only a port for admin-listen, so this host is the default one.
  EXPECT_EQ(c.options.adminHost, "127.0.0.1");
  EXPECT_EQ(c.options.adminPort, 9730);
  ASSERT_TRUE(c.redis);
  // The "/2" stands right before the '\r', so this also shows that the carriage return was trimmed
  // off.
  EXPECT_EQ(c.redis->db, 2);
  EXPECT_TRUE(c.options.trustProxy);
  EXPECT_EQ(c.options.threads, 2);
  EXPECT_EQ(c.settings.maxRooms, 700u);
  EXPECT_EQ(c.settings.createsPerMinute, 0u);
  // The file does not set this one; comparing with a fresh ServiceSettings keeps the test right if
  // the default changes.
  EXPECT_EQ(c.settings.failedJoinsPerMinute, ServiceSettings{}.failedJoinsPerMinute);
  EXPECT_EQ(c.options.shedLag, std::chrono::milliseconds(300));
  EXPECT_EQ(c.options.maxInFlight, 32);
  EXPECT_EQ(c.stateCacheBytes, size_t{256} << 20);
  EXPECT_EQ(c.options.loopTurn, std::chrono::microseconds(250));
  EXPECT_FALSE(c.check);

  // A flag after the file wins over it, one before it loses to it: a unit
  // reuses the file and moves only the port.
  const ConfigOutcome later = ParseServerArgs(
      {"--threads", "7", "--config", "/etc/t.conf", "--listen", "127.0.0.1:8731", "--no-trust-proxy", "--check"},
      Files({{"/etc/t.conf", kPackaged}}));
  ASSERT_TRUE(later.config) << later.error;
  EXPECT_EQ(later.config->options.port, 8731);
  // The 7 came before --config, so the file's 2 replaced it.
  EXPECT_EQ(later.config->options.threads, 2);
  EXPECT_FALSE(later.config->options.trustProxy);
  EXPECT_TRUE(later.config->check);
}

// `file` is served as /c.conf, so it matters only to the cases that name that path. The whole
// message is compared, and a change of wording in the parser has to be made here as well.
TEST(ServerConfig, MistakesAreNamedWithTheirFileAndLine) {
  struct Case {
    std::vector<std::string> args;
    const char* file;  // the text of /c.conf
    const char* error;
  };
  // The refusals come from different places. "-1" fails on its first character and "1.5" at the
  // dot, both in Count; 200000 passes Count but not the limit of --loop-turn-us; port 99999 has an
  // allowed length but is over 65535. A bad value in a file is reported under the flag's name with
  // dashes, because Apply words it.
  const Case cases[] = {
      {{"--config", "/c.conf"}, "listen = 127.0.0.1:1\nmax-room = 5\n", "/c.conf:2: unknown setting max-room"},
      {{"--config", "/c.conf"}, "listen 127.0.0.1:1\n", "/c.conf:1: expected name = value"},
      {{"--config", "/c.conf"}, "listen = 127.0.0.1:1\nthreads = 0\n", "/c.conf:2: --threads expects a positive count"},
      {{"--config", "/c.conf"}, "trust-proxy = maybe\n", "/c.conf:1: trust-proxy is yes or no"},
      {{"--config", "/c.conf"}, "store =\n", "/c.conf:1: store has no value"},
      // A file names no other file and no mode.
      {{"--config", "/c.conf"}, "config = /other.conf\n", "/c.conf:1: unknown setting config"},
      {{"--config", "/missing.conf"}, "", "/missing.conf: cannot be read"},
      {{"--config"}, "", "--config wants a file"},
      {{"--config", "/c.conf"},
       "store = memory\n",
       "--listen is required (on the command line or in the --config file)"},
      {{"--listen", "127.0.0.1:1", "--tls-cert", "c.pem"}, "", "--tls-cert and --tls-key go together"},
      {{"--listen", "127.0.0.1:1", "--store", "redis:/x"},
       "",
       "--store wants memory, redis://HOST:PORT[/DB] or unix:///PATH[?db=DB]"},
      {{"--listen", "127.0.0.1:99999"}, "", "--listen wants HOST:PORT"},
      {{"--listen", "127.0.0.1:1", "--threads", "-1"}, "", "--threads expects a positive count"},
      {{"--listen", "127.0.0.1:1", "--max-rooms"}, "", "--max-rooms wants a value"},
      {{"--listen", "127.0.0.1:1", "--verbose"}, "", "unknown option --verbose"},
      {{"--listen", "127.0.0.1:1", "--shed-lag-ms", "soon"}, "", "--shed-lag-ms expects milliseconds (0: never shed)"},
      {{"--listen", "127.0.0.1:1", "--max-in-flight", "-1"},
       "",
       "--max-in-flight expects a count of requests (0: no bound)"},
      {{"--listen", "127.0.0.1:1", "--state-cache-mb", "1.5"},
       "",
       "--state-cache-mb expects a size in MiB (0: no cache)"},
      {{"--listen", "127.0.0.1:1", "--loop-turn-us", "200000"},
       "",
       "--loop-turn-us expects microseconds up to 100000 (0: wake at every event)"},
  };
  for (const Case& c : cases) {
    const ConfigOutcome r = ParseServerArgs(c.args, Files({{"/c.conf", c.file}}));
    EXPECT_FALSE(r.config) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(ServerConfig, ListenAddressesSplitIntoHostAndPort) {
  struct Case {
    const char* text;
    const char* defaultHost;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // "9730" stands here twice to show that a port alone is accepted only with a default host.
  // "host:65536" is one past the largest port, and "[::1]:0" shows that port 0 is allowed.
  const Case cases[] = {
      {"127.0.0.1:8730", nullptr, true, "127.0.0.1", 8730},
      {"[::1]:0", nullptr, true, "::1", 0},
      {"9730", "127.0.0.1", true, "127.0.0.1", 9730},
      {"9730", nullptr, false, "", 0},
      {":8730", nullptr, false, "", 0},
      {"host:", nullptr, false, "", 0},
      {"host:65536", nullptr, false, "", 0},
      {"host:8a", nullptr, false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    // Starts at 1 so that the case expecting port 0 passes only if SplitListen really wrote it.
    uint16_t port = 1;
    EXPECT_EQ(SplitListen(c.text, host, port, c.defaultHost), c.ok) << c.text;
    // A refused text promises nothing about the outputs, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST(ServerConfig, StoreUrlsNameATcpOrAUnixSocketRedis) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    int db;
    const char* socketPath;
  };
  const Case cases[] = {
      {"redis://127.0.0.1:6379", true, "127.0.0.1", 6379, 0, ""},
      {"redis://[::1]:6380/2", true, "::1", 6380, 2, ""},
      {"redis://localhost:6379/15", true, "localhost", 6379, 15, ""},
      {"unix:///run/redis/redis-server.sock", true, "", 0, 0, "/run/redis/redis-server.sock"},
      {"unix:///run/redis/redis-server.sock?db=3", true, "", 0, 3, "/run/redis/redis-server.sock"},
      {"redis://127.0.0.1", false, "", 0, 0, ""},
      {"redis://127.0.0.1:6379/123", false, "", 0, 0, ""},
      {"unix://run/redis.sock", false, "", 0, 0, ""},  // a relative path would depend on where the service starts
      {"unix:///", false, "", 0, 0, ""},
      {"unix:///run/redis/", false, "", 0, 0, ""},
      {"unix:///run/redis.sock?db=", false, "", 0, 0, ""},
      {"unix:///run/redis.sock?database=1", false, "", 0, 0, ""},
      {"unix:/run/redis.sock", false, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<RedisEndpoint> e = ParseRedisUrl(c.url);
    // ASSERT because `e` is dereferenced below; the first mismatch therefore ends the test and
    // later cases do not run.
    ASSERT_EQ(e.has_value(), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(e->host, c.host) << c.url;
    EXPECT_EQ(e->port, c.port) << c.url;
    EXPECT_EQ(e->db, c.db) << c.url;
    EXPECT_EQ(e->socketPath, c.socketPath) << c.url;
  }
}

}  // namespace
}  // namespace tovra::server
