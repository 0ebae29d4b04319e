/*
 * Turns command-line arguments and the config files they name into one checked ServerConfig, or
 * into an error message and no config. A file line is rewritten as the flag it stands for, so both
 * sources go through the same Apply and share its limits and wording. Settings land in one
 * ServerConfig in the order met, so a later one replaces an earlier one. Rules about the finished
 * whole, such as the required listen address and the TLS pair, are checked only after the last
 * argument.
 */
#include "server_config.h"

#include <boost/asio/ip/address.hpp>
#include <cstdlib>

namespace tovra::server {

namespace {

// Reads a plain decimal number from `least` to 1000000, or gives nullopt. "0" is refused with the
// default `least` and accepted where a caller passes 0.
std::optional<unsigned long> Count(const std::string& text, unsigned long least = 1) {
  // strtoul itself skips leading spaces and takes a sign, so demanding a digit first is what
  // refuses " 5" and "+5".
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // For "1.5" the parse stops at the dot, so *end is not the terminator. A number too big for
  // unsigned long comes back as ULONG_MAX and fails the upper bound.
  if (*end != '\0' || v < least || v > 1000000) return std::nullopt;
  return v;
}

// The result is a view into the caller's text and must not outlive it. Dropping '\r' makes files
// with CRLF line ends work.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The flags that take a value; a config file may set exactly these and trust-proxy.
constexpr std::string_view kValueFlags[] = {
    "listen",
    "admin-listen",
    "store",
    "tls-cert",
    "tls-key",
    "threads",
    "max-rooms",
    "max-connections",
    "max-connections-per-address",
    "creates-per-minute",
    "failed-joins-per-minute",
    "shed-lag-ms",
    "max-in-flight",
    "loop-turn-us",
    "state-cache-mb",
};

// Takes the name without its dashes. A new flag with a value needs both an entry in kValueFlags
// and a branch in Apply: without the entry it is refused before Apply is reached.
bool TakesValue(std::string_view name) {
  for (std::string_view f : kValueFlags) {
    if (f == name) return true;
  }
  return false;
}

// One flag and its value (none for the trust-proxy pair) into `c`; returns the error or empty.
std::string Apply(std::string_view flag, const std::string& value, ServerConfig& c, bool& haveListen) {
  if (flag == "--trust-proxy" || flag == "--no-trust-proxy") {
    c.options.trustProxy = flag == "--trust-proxy";
  } else if (flag == "--listen") {
    if (!SplitListen(value, c.options.host, c.options.port)) return "--listen wants HOST:PORT";
    haveListen = true;
  } else if (flag == "--admin-listen") {
    uint16_t port = 0;
    if (!SplitListen(value, c.options.adminHost, port, "127.0.0.1")) return "--admin-listen wants [HOST:]PORT";
    c.options.adminPort = port;
  } else if (flag == "--store") {
    c.storeUrl = value;
  } else if (flag == "--tls-cert") {
    c.options.tlsCert = value;
  } else if (flag == "--tls-key") {
    c.options.tlsKey = value;
  } else if (flag == "--threads" || flag == "--max-connections" || flag == "--max-rooms" ||
             flag == "--max-connections-per-address") {
    const auto n = Count(value);
    if (!n) return std::string(flag) + " expects a positive count";
    if (flag == "--threads") c.options.threads = static_cast<int>(*n);
    if (flag == "--max-connections") c.options.maxConnections = *n;
    if (flag == "--max-connections-per-address") c.options.maxConnectionsPerAddress = *n;
    if (flag == "--max-rooms") c.settings.maxRooms = *n;
  } else if (flag == "--shed-lag-ms") {
    const auto n = Count(value, 0);
    if (!n) return "--shed-lag-ms expects milliseconds (0: never shed)";
    c.options.shedLag = std::chrono::milliseconds(*n);
  } else if (flag == "--max-in-flight") {
    const auto n = Count(value, 0);
    if (!n || *n > 1000000) return "--max-in-flight expects a count of requests (0: no bound)";
    c.options.maxInFlight = static_cast<int>(*n);
  } else if (flag == "--loop-turn-us") {
    const auto n = Count(value, 0);
    // This limit is tighter than the one in Count: 200000 parses as a count and is refused here.
    if (!n || *n > 100000) return "--loop-turn-us expects microseconds up to 100000 (0: wake at every event)";
    c.options.loopTurn = std::chrono::microseconds(*n);
  } else if (flag == "--state-cache-mb") {
    const auto n = Count(value, 0);
    if (!n) return "--state-cache-mb expects a size in MiB (0: no cache)";
    // MiB to bytes, widened to size_t before the shift: 256 becomes 268435456.
    c.stateCacheBytes = static_cast<size_t>(*n) << 20;
  } else if (flag == "--creates-per-minute" || flag == "--failed-joins-per-minute") {
    const auto n = Count(value, 0);
    if (!n) return std::string(flag) + " expects a count (0: unlimited)";
    (flag == "--creates-per-minute" ? c.settings.createsPerMinute : c.settings.failedJoinsPerMinute) =
        static_cast<uint32_t>(*n);
  } else {
    return "unknown option " + std::string(flag);
  }
  return {};
}

// Stops at the first error and returns it. Settings applied before that stay in `c`, so the caller
// must not use `c` after an error.
std::string ParseInto(const std::vector<std::string>& args, const ConfigFileReader& readFile, ServerConfig& c,
                      bool& haveListen) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--trust-proxy" || arg == "--no-trust-proxy") {
      // The result can be dropped because Apply has no failing path for this pair.
      Apply(arg, {}, c, haveListen);
      continue;
    }
    if (arg == "--check") continue;  // a mode, taken before
    if (arg == "--config") {
      if (i + 1 >= args.size()) return "--config wants a file";
      const std::string& path = args[++i];
      const std::optional<std::string> text = readFile(path);
      if (!text) return path + ": cannot be read";
      std::vector<ConfigSetting> settings;
      // The error already starts with its line number, so joining gives "/c.conf:2: unknown
      // setting max-room". The whole file is parsed before its first setting is applied, so a
      // malformed line is reported ahead of a bad value higher up.
      if (std::string error = ConfigFileSettings(*text, settings); !error.empty()) return path + ":" + error;
      for (const ConfigSetting& s : settings) {
        if (std::string error = Apply(s.flag, s.value, c, haveListen); !error.empty()) {
          return path + ":" + std::to_string(s.line) + ": " + error;
        }
      }
      continue;
    }
    // The name is checked before a value is looked for, so an unknown flag at the very end is
    // reported as unknown rather than as lacking a value.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0 || !TakesValue(std::string_view(arg).substr(2))) {
      return "unknown option " + arg;
    }
    if (i + 1 >= args.size()) return arg + " wants a value";
    if (std::string error = Apply(arg, args[++i], c, haveListen); !error.empty()) return error;
  }
  return {};
}

}  // namespace

// The outputs are written only on success; after false they hold what the caller put there.
bool SplitListen(std::string_view text, std::string& hostOut, uint16_t& portOut, const char* defaultHost) {
  // The last colon divides host from port, which leaves the colons of an IPv6 host alone:
  // "[::1]:0" splits into "[::1]" and "0".
  const size_t colon = text.rfind(':');
  if (colon == 0 || (colon == std::string_view::npos && !defaultHost)) return false;
  std::string_view host = colon == std::string_view::npos ? std::string_view(defaultHost) : text.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
  // range check.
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

// Names are not resolved: apart from "localhost", a host that is not a literal IP address counts
// as not loopback. IPv6 is expected without brackets, as SplitListen returns it.
bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

// Appends to `settings`, and on an error leaves the lines read so far in it. Values are not judged
// here; Apply does that later, using the line number stored with each setting.
std::string ConfigFileSettings(std::string_view text, std::vector<ConfigSetting>& settings) {
  size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t eol = text.find('\n');
    const std::string_view line = Trim(text.substr(0, eol));
    // A last line without a newline leaves nothing to read, which ends the loop.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::string at = std::to_string(lineNo) + ": ";
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return at + "expected name = value";
    const std::string_view name = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (name == "trust-proxy") {
      if (value == "yes" || value == "true") {
        settings.push_back({lineNo, "--trust-proxy", {}});
      } else if (value == "no" || value == "false") {
        settings.push_back({lineNo, "--no-trust-proxy", {}});
      } else {
        return at + "trust-proxy is yes or no";
      }
      continue;
    }
    // "config" and "check" are not in kValueFlags, so a file can neither include another file nor
    // switch on the check mode.
    if (!TakesValue(name)) return at + "unknown setting " + std::string(name);
    if (value.empty()) return at + std::string(name) + " has no value";
    settings.push_back({lineNo, "--" + std::string(name), std::string(value)});
  }
  return {};
}

ConfigOutcome ParseServerArgs(const std::vector<std::string>& args, const ConfigFileReader& readFile) {
  ServerConfig c;
  bool haveListen = false;
  // A mode, wherever it stands: a mistake before it is still reported as a failed check.
  for (const std::string& a : args) c.check = c.check || a == "--check";
  std::string error = ParseInto(args, readFile, c, haveListen);
  if (error.empty() && !haveListen) error = "--listen is required (on the command line or in the --config file)";
  // True when exactly one of the two is set.
  if (error.empty() && c.options.tlsCert.empty() != c.options.tlsKey.empty()) {
    error = "--tls-cert and --tls-key go together";
  }
  if (error.empty() && c.storeUrl != "memory") {
    c.redis = ParseRedisUrl(c.storeUrl);
    if (!c.redis) error = "--store wants memory, redis://HOST:PORT[/DB] or unix:///PATH[?db=DB]";
  }
  if (!error.empty()) return {{}, std::move(error), c.check};
  // Copied first because the braces below are evaluated left to right, and `c` has been moved from
  // by the time the third member is filled.
  const bool check = c.check;
  return {std::move(c), {}, check};
}

}  // namespace tovra::server
