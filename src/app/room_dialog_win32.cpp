/*
 * Shows the modal room window and keeps its status text current while it is open. Button clicks go
 * through RunRoomDialogCommand, and this code then applies the outcome to the label, the clipboard
 * or the window. A timer rereads the shared application state and updates the label when its text
 * differs. The dialog's own state is a local of the opening function, which blocks in the modal
 * loop until the window closes.
 */
#include "app/room_dialog_win32.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/room_dialog.h"
#include "common/text_convert.h"
#include "room/room_info_text.h"
#include "win32/dialog_controls.h"
#include "win32/font_cache.h"
#include "win32/gdi_handles.h"
#include "win32/modal_loop.h"
#include "win32/window_base.h"

namespace tovra {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;

// Borrows the application state and the commands by pointer; both must outlive the dialog, which
// the blocking opener ensures.
struct DialogState : win32::WindowBase<DialogState> {
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  HWND edit = nullptr;
  HWND info = nullptr;
  win32::UniqueGdiObject font;
  bool closed = false;
  HINSTANCE instance = nullptr;
  AppState* app = nullptr;
  PanelCommands* commands = nullptr;
  std::wstring initialCode;
};

// Reads at most capacity characters; longer text is cut. An empty control or a failed read gives
// an empty string.
std::wstring WindowText(HWND window, int capacity) {
  std::wstring text(static_cast<size_t>(capacity) + 1, L'\0');
  const int n = GetWindowTextW(window, text.data(), capacity + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

void CreateControls(HWND dialog, DialogState& d) {
  const double s = d.app->uiScale;
  d.font = win32::CreateUiFont(win32::Scaled(14, s));
  // Positions in the controls list below, not control ids; they must follow any change in its
  // order.
  constexpr size_t kCodeEdit = 1;
  constexpr size_t kInfoLabel = 4;
  const std::vector<win32::DialogControl> controls = {
      {0, L"STATIC", L"与开黑队友加入同一个房间（最多 5 人）", 0, 0, 20, 18, 530, 26},
      {kRoomCodeEditId, L"EDIT", d.initialCode, WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 20, 58,
       270, 33},
      {kRoomJoinId, L"BUTTON", L"加入房间", WS_TABSTOP, 0, 305, 58, 110, 33},
      {kRoomCreateId, L"BUTTON", L"创建房间", WS_TABSTOP, 0, 430, 58, 110, 33},
      {0, L"STATIC", BuildRoomInfoText(d.app->roomSnapshot), 0, 0, 20, 112, 520, 108},
      {kRoomCopyId, L"BUTTON", L"复制房间码", WS_TABSTOP, 0, 20, 240, 118, 34},
      {kRoomUnpairId, L"BUTTON", L"解除配对", WS_TABSTOP, 0, 150, 240, 118, 34},
      {kRoomLeaveId, L"BUTTON", L"退出房间", WS_TABSTOP, 0, 280, 240, 118, 34},
      {kRoomCloseId, L"BUTTON", L"关闭", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 420, 240, 120, 34},
  };
  const std::vector<HWND> created =
      win32::CreateDialogControls(dialog, d.instance, controls, s, static_cast<HFONT>(d.font.Get()));
  d.edit = created[kCodeEdit];
  d.info = created[kInfoLabel];
  // Limits what the user can type to 8 characters, the length of a room code.
  if (d.edit != nullptr) SendMessageW(d.edit, EM_LIMITTEXT, 8, 0);
  SetTimer(dialog, kRefreshTimer, kRoomDialogRefreshMs, nullptr);
}

void Refresh(const DialogState& d) {
  if (d.info == nullptr) return;
  const std::wstring text = BuildRoomInfoText(d.app->roomSnapshot);
  // Writing only on a change avoids repainting the label at each tick. A hint placed there by a
  // command differs from the room text, so the next tick replaces it.
  if (WindowText(d.info, 1023) != text) SetWindowTextW(d.info, text.c_str());
}

// Clipboard failures are silent: the user simply finds nothing pasted.
void CopyToClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  // Counts the terminating null that CF_UNICODETEXT requires: a code of 8 characters takes 9 * 2 =
  // 18 bytes on Windows.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool handedOver = false;
  if (block != nullptr) {
    if (void* target = GlobalLock(block)) {
      std::memcpy(target, text.c_str(), bytes);
      GlobalUnlock(block);
      // Done only once the new text is ready, so a failed allocation leaves the old clipboard
      // contents in place.
      EmptyClipboard();
      // On success the system owns the block and it must not be freed; on failure it is still ours
      // and is released below.
      handedOver = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    if (!handedOver) GlobalFree(block);
  }
  CloseClipboard();
}

// Sets the modal loop's end flag before the window goes; the close button and the close box both
// end here.
void Close(HWND dialog, DialogState& d) {
  d.closed = true;
  DestroyWindow(dialog);
}

void Command(HWND dialog, DialogState& d, int id) {
  // Only joining needs the typed code, so the other commands receive an empty string.
  const std::wstring typed = id == kRoomJoinId && d.edit != nullptr ? WindowText(d.edit, 31) : std::wstring();
  const RoomDialogOutcome out = RunRoomDialogCommand(id, typed, *d.app, *d.commands);
  if (out.infoText && d.info != nullptr) SetWindowTextW(d.info, out.infoText->c_str());
  if (out.clipboardText) CopyToClipboard(dialog, *out.clipboardText);
  // Closing comes last because the steps above still use the window and its label.
  if (out.close) Close(dialog, d);
}

LRESULT DialogState::Handle(UINT message, WPARAM w, LPARAM l) {
  const HWND dialog = window_;
  switch (message) {
    case WM_CREATE:
      CreateControls(dialog, *this);
      return 0;
    case WM_TIMER:
      // The application state is read afresh at each tick, so a changed room snapshot shows after
      // roughly 300 ms.
      if (w == kRefreshTimer) Refresh(*this);
      return 0;
    case WM_COMMAND:
      // BN_CLICKED is 0, which is also the high word of the cancel command that dialog keyboard
      // handling sends for Esc. Edit control notifications carry other codes and fall through to
      // the default procedure.
      if (HIWORD(w) == BN_CLICKED) {
        const int id = LOWORD(w);
        if (id == kRoomJoinId || id == kRoomCreateId || id == kRoomCopyId || id == kRoomUnpairId ||
            id == kRoomLeaveId || id == kRoomCloseId) {
          Command(dialog, *this, id);
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      Close(dialog, *this);
      return 0;
    case WM_DESTROY:
      KillTimer(dialog, kRefreshTimer);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(dialog, message, w, l);
}

}  // namespace

// Returns only after the dialog has closed. A null main window is accepted, and then there is
// nothing to disable.
void OpenRoomDialog(HINSTANCE instance, HWND mainWindow, AppState& state, PanelCommands& commands) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DialogState::Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = L"TovraRoomDialog";
  RegisterClassExW(&wc);  // already registered by an earlier opening: harmless

  // Used as it stands if the work area query below fails.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const DWORD style = WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
  // Client size before the frame is added. The adjusted rectangle may start at negative
  // coordinates, hence the differences below.
  RECT frame{0, 0, win32::Scaled(565, state.uiScale), win32::Scaled(297, state.uiScale)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  if (mainWindow != nullptr) EnableWindow(mainWindow, FALSE);

  DialogState d;
  d.instance = instance;
  d.app = &state;
  d.commands = &commands;
  // Prefills the edit control with the current room's code, or leaves it empty when there is none.
  d.initialCode = Utf8ToWide(state.roomSnapshot.roomCode);
  HWND dialog = CreateWindowExW(exStyle, L"TovraRoomDialog", L"TOVRA · 联机房间", style, x, y, width, height,
                                mainWindow, nullptr, instance, &d);
  if (dialog != nullptr) {
    ShowWindow(dialog, SW_SHOW);
    SetFocus(d.edit);
    win32::RunModalLoop(dialog, d.closed);
    // If the loop ended early, the window must still go before d, whose address it was given,
    // leaves scope.
    if (IsWindow(dialog)) DestroyWindow(dialog);
  }
  // Released only after the controls that draw with this font are destroyed.
  d.font.Reset();
  // Runs even when window creation failed, so the main window is not left disabled.
  if (mainWindow != nullptr) EnableWindow(mainWindow, TRUE);
}

}  // namespace tovra
