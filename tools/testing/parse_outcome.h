#pragma once
// A session parse's result, or the out-of-range error it raised instead, so
// two parses of the same files can be compared whole. Shared by the tests and
// the fuzz targets that hold one parse against another.
#include <stdexcept>
#include <string>

#include "logmon/game_session.h"
#include "logmon/session_report.h"

namespace tovra::testing_support {

struct ParseOutcome {
  bool raised = false;
  GameSession session;

  bool operator==(const ParseOutcome&) const = default;
  std::string Describe() const { return raised ? "raised" : FormatSessionJson(session); }
};

template <typename Parse>
ParseOutcome AttemptParse(Parse parse) {
  ParseOutcome o;
  try {
    o.session = parse();
  } catch (const std::out_of_range&) {
    o.raised = true;
  }
  return o;
}

}  // namespace tovra::testing_support
