#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "room/room_session.h"

namespace tovra {

// Makes a secret unreadable to anyone but this user on this machine (the
// system's data protection on Windows), and back. Unseal gives none for
// bytes that were not sealed here or were changed.
class SecretSealer {
 public:
  virtual ~SecretSealer() = default;
  virtual std::optional<std::vector<uint8_t>> Seal(const std::string& secret) = 0;
  virtual std::optional<std::string> Unseal(const std::vector<uint8_t>& sealed) = 0;
};

// The room membership in the settings file, [room] "membership": the room
// code, ':', then the member token sealed, in hex. The token never reaches the
// file in the clear; when it cannot be sealed, nothing is kept.
class SettingsMembershipMemory : public MembershipMemory {
 public:
  SettingsMembershipMemory(SettingsStore& store, SecretSealer& sealer) : store_(store), sealer_(sealer) {}
  void Remember(const std::string& roomCode, const std::string& memberToken) override;
  std::string Recall(const std::string& roomCode) override;
  void Forget() override;

 private:
  SettingsStore& store_;
  SecretSealer& sealer_;
};

}  // namespace tovra
