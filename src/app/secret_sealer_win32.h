#pragma once

#include <string>

#include "app/membership_memory.h"
#include "app/settings_store_win32.h"

namespace tovra {

// The system's data protection for the current user (CryptProtectData): the
// sealed bytes open only for this user on this machine.
class DpapiSealer : public SecretSealer {
 public:
  std::optional<std::vector<uint8_t>> Seal(const std::string& secret) override;
  std::optional<std::string> Unseal(const std::vector<uint8_t>& sealed) override;
};

// The room membership in the settings file at `path`, sealed as above. It
// owns what it uses, since the room worker that calls it may outlive the
// shell's own settings store by a moment at exit.
class SealedMembershipFile : public MembershipMemory {
 public:
  explicit SealedMembershipFile(std::wstring path) : store_(std::move(path)) {}
  void Remember(const std::string& roomCode, const std::string& memberToken) override {
    memory_.Remember(roomCode, memberToken);
  }
  std::string Recall(const std::string& roomCode) override { return memory_.Recall(roomCode); }
  void Forget() override { memory_.Forget(); }

 private:
  IniSettingsStore store_;
  DpapiSealer sealer_;
  SettingsMembershipMemory memory_{store_, sealer_};
};

}  // namespace tovra
