/*
 * Serves the --session command: parses a log folder into a GameSession and writes it to a file as
 * one JSON object. IsSessionCommand recognises the arguments, and RunSessionCommand does the work
 * through FormatSessionJson, which builds the text by hand with its keys in a fixed order.
 */
#include "logmon/session_report.h"

#include <fstream>
#include <vector>

#include "common/path_normal.h"
#include "common/text_convert.h"
#include "logmon/log_monitor.h"

namespace tovra {
namespace {

void AppendJsonString(std::string& out, const std::wstring& text) {
  out += '"';
  // The bytes must be unsigned: UTF-8 bytes from 0x80 up would be negative as signed chars and
  // pass the test for c < 0x20, while here they are copied unchanged.
  for (unsigned char c : WideToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

// args[0] is the program, so four entries mean both paths are present. The match is
// case-sensitive, and further arguments are ignored.
bool IsSessionCommand(const std::vector<std::wstring>& args) {
  return args.size() >= 4 && args[1] == L"--session";
}

std::string FormatSessionJson(const GameSession& s) {
  std::string out = "{\"sessionFolder\": ";
  AppendJsonString(out, s.sessionFolder);
  out += ", \"startKey\": ";
  AppendJsonString(out, s.startKey);
  out += ", \"statusText\": ";
  AppendJsonString(out, s.statusText);
  out += ", \"ended\": ";
  out += s.ended ? "true" : "false";
  out += ", \"localUserId\": " + std::to_string(s.localUserId);
  out += ", \"localSlot\": " + std::to_string(s.localSlot);
  out += ", \"players\": [";
  for (size_t i = 0; i < s.players.size(); ++i) {
    const SessionPlayer& p = s.players[i];
    if (i > 0) out += ", ";
    out += "{\"userId\": " + std::to_string(p.userId) + ", \"heroId\": " + std::to_string(p.heroId) +
           ", \"playerId\": " + std::to_string(p.playerId) + ", \"slot\": " + std::to_string(p.slot) +
           ", \"team\": " + std::to_string(p.team) + ", \"color\": " + std::to_string(p.color) + ", \"name\": ";
    // Only the player name goes through PrintableText, before escaping; the hero name is just
    // escaped.
    AppendJsonString(out, PrintableText(p.name));
    out += ", \"heroName\": ";
    AppendJsonString(out, p.heroName);
    out += '}';
  }
  out += "]}\n";
  return out;
}

int RunSessionCommand(const std::wstring& logFolder, const std::wstring& outputPath) {
  const GameSession session = ParseOrRetryStatus(ParseGameSession, logFolder);
  const std::string text = FormatSessionJson(session);
  // Binary mode keeps the final newline a single byte on Windows.
  std::ofstream file(ToFsPath(outputPath), std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // If the open failed, the stream is already in a failed state and write does nothing, so this
  // check covers that case too.
  return file.fail() ? 3 : 0;
}

}  // namespace tovra
