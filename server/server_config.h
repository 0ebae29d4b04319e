#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_server.h"
#include "redis_room_store.h"
#include "room_service.h"

namespace tovra::server {

// Everything tovra-room is started with, from its flags and config files.
struct ServerConfig {
  ServerOptions options;
  ServiceSettings settings;
  std::string storeUrl = "memory";
  std::optional<RedisEndpoint> redis;  // set when storeUrl is a redis:// URL
  size_t stateCacheBytes = RedisStoreOptions{}.stateCacheBytes;
  bool check = false;  // --check: validate and exit instead of serving
};

struct ConfigOutcome {
  std::optional<ServerConfig> config;
  std::string error;   // why there is no config, naming the file and line when it came from one
  bool check = false;  // --check was given: a mistake is a failed check, not a usage error
};

// Reads a config file's whole text; nullopt when it cannot be read.
using ConfigFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Reads the flags in order. `--config FILE` stands for the file's settings at
// that place, so a flag after it overrides the file and one before it is
// overridden: a unit can reuse one file and change only --listen.
ConfigOutcome ParseServerArgs(const std::vector<std::string>& args, const ConfigFileReader& readFile);

// One line of a config file as the flag it stands for.
struct ConfigSetting {
  size_t line = 0;
  std::string flag;   // "--listen"; "--trust-proxy" or "--no-trust-proxy" alone
  std::string value;  // empty for the trust-proxy pair
};

// A config file's settings. One setting a line, `name = value`, the flag's
// name without its dashes; `trust-proxy = yes|no`. Lines that start with `#`
// and blank lines are skipped. An unknown name is an error rather than
// ignored, so that a misspelt limit is not silently the default. Returns the
// error as "LINE: why", or empty.
std::string ConfigFileSettings(std::string_view text, std::vector<ConfigSetting>& settings);

// HOST:PORT, or PORT alone when `defaultHost` is given; [v6] hosts lose their brackets.
bool SplitListen(std::string_view text, std::string& hostOut, uint16_t& portOut, const char* defaultHost = nullptr);

bool IsLoopback(const std::string& host);

}  // namespace tovra::server
