#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

namespace tovra {

// What the cue marks: nothing, one of the command card's three buttons, or one
// of the eight candidate cells. The client keeps its own pick in it, and a
// member's focus and a hint carry one across the room.
class CueTarget {
 public:
  enum class Kind : uint8_t { kNone, kRandom, kReroll, kSkin, kCell };
  static constexpr int32_t kCells = 8;

  constexpr CueTarget() = default;
  static constexpr CueTarget None() { return CueTarget(); }
  static constexpr CueTarget Random() { return CueTarget(Kind::kRandom, -1); }
  static constexpr CueTarget Reroll() { return CueTarget(Kind::kReroll, -1); }
  static constexpr CueTarget Skin() { return CueTarget(Kind::kSkin, -1); }
  // A slot outside 0-7 marks nothing.
  static constexpr CueTarget Cell(int32_t slot) {
    return slot >= 0 && slot < kCells ? CueTarget(Kind::kCell, slot) : CueTarget();
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool IsNone() const { return kind_ == Kind::kNone; }
  constexpr bool IsCell() const { return kind_ == Kind::kCell; }
  // 0-7 for a candidate cell, -1 for anything else, so it never equals a slot.
  constexpr int32_t cell() const { return cell_; }

  friend constexpr bool operator==(CueTarget, CueTarget) = default;

 private:
  constexpr CueTarget(Kind kind, int32_t cell) : kind_(kind), cell_(cell) {}

  Kind kind_ = Kind::kNone;
  int32_t cell_ = -1;
};

// The command-card cell a target marks: 0-7 (candidates), 8 (random),
// 9 (reroll), 10 (skin); -1 for none.
constexpr int32_t CueCell(CueTarget target) {
  switch (target.kind()) {
    case CueTarget::Kind::kCell:
      return target.cell();
    case CueTarget::Kind::kRandom:
      return 8;
    case CueTarget::Kind::kReroll:
      return 9;
    case CueTarget::Kind::kSkin:
      return 10;
    case CueTarget::Kind::kNone:
      break;
  }
  return -1;
}

// A teammate may be pointed at a candidate or at the reroll or skin button;
// random is each player's own call.
constexpr bool CanBeHinted(CueTarget target) {
  return target.IsCell() || target.kind() == CueTarget::Kind::kReroll || target.kind() == CueTarget::Kind::kSkin;
}

// On the wire a target is one int32: -1 none, -2 reroll, -3 skin, -4 random,
// 0-7 a cell. Stored rooms and older peers speak exactly these values.
constexpr int32_t CueTargetToWire(CueTarget target) {
  switch (target.kind()) {
    case CueTarget::Kind::kCell:
      return target.cell();
    case CueTarget::Kind::kRandom:
      return -4;
    case CueTarget::Kind::kReroll:
      return -2;
    case CueTarget::Kind::kSkin:
      return -3;
    case CueTarget::Kind::kNone:
      break;
  }
  return -1;
}

// Nothing for a value that no sender may use.
constexpr std::optional<CueTarget> CueTargetFromWire(int32_t value) {
  switch (value) {
    case -1:
      return CueTarget::None();
    case -2:
      return CueTarget::Reroll();
    case -3:
      return CueTarget::Skin();
    case -4:
      return CueTarget::Random();
    default:
      if (value >= 0 && value < CueTarget::kCells) return CueTarget::Cell(value);
      return std::nullopt;
  }
}

inline std::ostream& operator<<(std::ostream& out, CueTarget target) {
  switch (target.kind()) {
    case CueTarget::Kind::kCell:
      return out << "cell " << target.cell();
    case CueTarget::Kind::kRandom:
      return out << "random";
    case CueTarget::Kind::kReroll:
      return out << "reroll";
    case CueTarget::Kind::kSkin:
      return out << "skin";
    case CueTarget::Kind::kNone:
      break;
  }
  return out << "none";
}

}  // namespace tovra
