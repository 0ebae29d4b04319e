/*
 * Runs a modal window in which the user types or browses to a folder and confirms it. The text
 * goes through ConfirmPlatformPath, and a refusal keeps the window open with the reason shown. A
 * context object on the opener's stack links the two sides: the window procedure writes the
 * outcome there, and the opener reads it after the modal loop ends. The caller's path changes only
 * after an accepted confirmation.
 */
#include "app/platform_path_dialog_win32.h"

#include <shlobj.h>

#include <cmath>

#include "app/platform_path.h"
#include "win32/dialog_controls.h"
#include "win32/font_cache.h"
#include "win32/modal_loop.h"
#include "win32/window_base.h"

namespace tovra {
namespace {

// Lives on the stack of OpenPlatformPathDialog, so the window must be destroyed before that
// function returns.
struct DialogContext : win32::WindowBase<DialogContext> {
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  HWND edit = nullptr;
  HWND messageLabel = nullptr;
  // Handed to the modal loop as its end flag; accepted separately tells a confirmed path from a
  // cancelled dialog.
  bool done = false;
  bool accepted = false;
  bool firstUse = false;
  std::wstring result;
  win32::UniqueGdiObject font;
  double uiScale = 1.0;
  HINSTANCE instance = nullptr;
  std::wstring initialText;
  SettingsStore* store = nullptr;
};

void CreateControls(HWND dialog, DialogContext& c) {
  c.font = win32::CreateUiFont(win32::Scaled(14, c.uiScale));
  // These are positions in the controls list below, not control ids. Inserting or moving an entry
  // means changing them too.
  constexpr size_t kPathEdit = 2;
  // The example line doubles as the place for a refused path's reason.
  constexpr size_t kMessageLabel = 4;
  const std::vector<win32::DialogControl> controls = {
      {0, L"STATIC", c.firstUse ? L"首次使用：请先配置 11 平台路径" : L"11 平台路径", 0, 0, 20, 18, 610, 26},
      {0, L"STATIC", L"粘贴或输入安装目录，也可以选择 bins\\log 文件夹。", 0, 0, 20, 54, 610, 24},
      {100, L"EDIT", c.initialText, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 20, 91, 487, 32},
      {101, L"BUTTON", L"浏览…", WS_TABSTOP, 0, 518, 91, 100, 32},
      {0, L"STATIC", L"示例：D:\\Program Files (x86)\\5211game", 0, 0, 20, 138, 600, 46},
      {2, L"BUTTON", c.firstUse ? L"退出" : L"取消", WS_TABSTOP, 0, 390, 205, 100, 34},
      {1, L"BUTTON", L"确认路径", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 505, 205, 112, 34},
  };
  const std::vector<HWND> created =
      win32::CreateDialogControls(dialog, c.instance, controls, c.uiScale, static_cast<HFONT>(c.font.Get()));
  c.edit = created[kPathEdit];
  c.messageLabel = created[kMessageLabel];
  // Raises the edit control's typing limit so that long paths fit.
  if (c.edit != nullptr) SendMessageW(c.edit, EM_SETLIMITTEXT, 32700, 0);
  SetFocus(c.edit);
}

// Leaves the dialog open on refusal, so the user can correct the text; only an accepted path is
// stored in the context.
void Confirm(HWND dialog, DialogContext& c) {
  const int length = GetWindowTextLengthW(c.edit);
  // The extra character is room for the terminating null that GetWindowTextW writes. The resize
  // below drops it again, so a path of 5 characters uses a buffer of 6 and ends at length 5.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(c.edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  const PathConfirmation outcome = ConfirmPlatformPath(text, *c.store);
  if (!outcome.accepted) {
    SetWindowTextW(c.messageLabel, outcome.message.c_str());
    SetFocus(c.edit);
    return;
  }
  c.result = outcome.logFolder;
  // The flags are set before the window is destroyed, so the modal loop's flag is already true
  // when the window goes.
  c.done = true;
  c.accepted = true;
  DestroyWindow(dialog);
}

// Only fills the edit control; nothing is resolved or saved until the user confirms. Cancelling
// returns a null item and leaves the typed text alone.
void Browse(HWND dialog, DialogContext& c) {
  BROWSEINFOW info{};
  info.hwndOwner = dialog;
  info.lpszTitle = L"选择 11 平台安装目录或 bins\\log 文件夹";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  if (item == nullptr) return;
  wchar_t path[MAX_PATH] = L"";
  if (SHGetPathFromIDListW(item, path)) SetWindowTextW(c.edit, path);
  // The shell allocates the item list and the caller must free it, whether or not it could be
  // turned into a path.
  CoTaskMemFree(item);
}

LRESULT DialogContext::Handle(UINT message, WPARAM w, LPARAM l) {
  const HWND dialog = window_;
  switch (message) {
    case WM_CREATE:
      CreateControls(dialog, *this);
      return 0;
    case WM_COMMAND:
      if (LOWORD(w) == 1) {
        Confirm(dialog, *this);
        return 0;
      }
      // Cancel and the close box leave accepted false, so the opener reports failure and keeps the
      // old path.
      if (LOWORD(w) == 2) {
        done = true;
        DestroyWindow(dialog);
        return 0;
      }
      if (LOWORD(w) == 101) {
        Browse(dialog, *this);
        return 0;
      }
      break;
    case WM_CLOSE:
      done = true;
      DestroyWindow(dialog);
      return 0;
    // For this message w carries the device context and l the control. The label that shows
    // refusals gets its own text colour. The returned brush belongs to the system and must not be
    // deleted.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(w);
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      SetTextColor(dc, reinterpret_cast<HWND>(l) == messageLabel ? RGB(140, 65, 35) : RGB(30, 35, 32));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    default:
      break;
  }
  return DefWindowProcW(dialog, message, w, l);
}

}  // namespace

bool OpenPlatformPathDialog(HINSTANCE instance, HWND owner, bool firstUse, double uiScale, SettingsStore& store,
                            std::wstring& platformPath) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DialogContext::Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = L"TovraPlatformPath";
  RegisterClassExW(&wc);  // already registered by an earlier opening: harmless

  const DWORD style = WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;
  // This is the client size. AdjustWindowRectEx grows it by the frame and can make left and top
  // negative, so width and height are taken as differences.
  RECT frame{0, 0, win32::Scaled(640, uiScale), win32::Scaled(265, uiScale)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // Fallback used if the work area query fails and leaves the rectangle untouched.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;

  DialogContext context;
  context.firstUse = firstUse;
  context.uiScale = uiScale;
  context.instance = instance;
  context.initialText = platformPath;
  context.store = &store;
  // Disabling the owner is what makes the dialog modal. It is enabled again below even if the
  // window could not be created.
  if (owner) EnableWindow(owner, FALSE);
  HWND dialog = CreateWindowExW(exStyle, L"TovraPlatformPath", L"配置 11 平台", style, x, y, width, height, owner,
                                nullptr, instance, &context);
  if (dialog) {
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    // Focus is set again here because the first attempt ran during WM_CREATE, before the window
    // was shown.
    SetFocus(context.edit);
    win32::RunModalLoop(dialog, context.done);
    // Covers a loop that ended with the window still open; the window holds the address of the
    // local context.
    if (IsWindow(dialog)) DestroyWindow(dialog);
  }
  context.font.Reset();  // the dialog that used it is gone
  if (owner) EnableWindow(owner, TRUE);
  if (context.accepted) platformPath = context.result;
  return context.accepted;
}

}  // namespace tovra
