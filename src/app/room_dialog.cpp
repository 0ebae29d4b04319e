/*
 * Turns a button id into calls on the room port, or into requests that the window carries out
 * itself. The returned outcome stays empty for commands that need nothing from the window.
 */
#include "app/room_dialog.h"

#include "app/teammates.h"
#include "common/text_convert.h"
#include "room/room_info_text.h"

namespace tovra {

RoomDialogOutcome RunRoomDialogCommand(int id, const std::wstring& editText, AppState& state, PanelCommands& commands) {
  RoomDialogOutcome out;
  RoomPort& room = commands.Room();
  switch (id) {
    case kRoomJoinId:
      // An input that yields no code publishes nothing and makes no connection; only the hint is
      // returned.
      if (const std::optional<std::wstring> code = JoinCodeFromInput(editText)) {
        // The first request carries the state, so teammates see it at once.
        PublishLocalState(state, commands);
        room.Connect(false, *code);
      } else {
        out.infoText = kJoinCodeHint;
      }
      break;
    case kRoomCreateId:
      PublishLocalState(state, commands);
      room.Connect(true, L"");
      break;
    case kRoomCopyId:
      // Outside a room the code is empty, and the clipboard request stays unset so existing
      // clipboard contents survive.
      if (!state.roomSnapshot.roomCode.empty()) out.clipboardText = Utf8ToWide(state.roomSnapshot.roomCode);
      break;
    case kRoomUnpairId:
      room.EnqueueAction(RoomActionKind::kUnpair, nullptr, -1, 0);
      break;
    case kRoomLeaveId:
      room.Leave();
      break;
    case kRoomCloseId:
      out.close = true;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace tovra
