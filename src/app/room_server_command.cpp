/*
 * Checks a room server address from the command line and stores it, handing back an exit code and
 * a message for the caller to show. The address passes the URL check before anything is written,
 * so a refused one leaves the stored address as it was.
 */
#include "app/room_server_command.h"

#include "room/room_transport.h"
#include "room/room_url.h"

namespace tovra {

bool IsRoomServerCommand(const std::vector<std::wstring>& args) {
  return args.size() >= 2 && args[1] == L"--room-server";
}

std::optional<std::wstring> RoomServerUrlProblem(const std::wstring& url) {
  const std::optional<RoomUrl> parts = SplitRoomUrl(url);
  if (!parts) {
    return L"房间服务器地址无效：" + url + L"（需要完整地址，例如 https://room.example.com/api）";
  }
  if (!parts->secure && !PlainHttpAllowed(parts->host)) {
    return L"房间服务器必须使用 HTTPS：" + url + L"（只有 localhost 和 127.0.0.1 可以使用 http）";
  }
  return std::nullopt;
}

CommandResult RunRoomServerCommand(const std::vector<std::wstring>& args, SettingsStore& store) {
  // args[2] is the address, so two entries mean the flag came alone; entries after the third are
  // ignored.
  if (args.size() < 3) {
    return {2, L"用法：tovra.exe --room-server 地址（例如 https://room.example.com/api）"};
  }
  const std::wstring& url = args[2];
  if (const std::optional<std::wstring> problem = RoomServerUrlProblem(url)) return {2, *problem};
  if (!SaveServerUrl(store, url)) return {1, L"房间服务器地址未能保存：配置文件无法写入。"};
  return {0, L"房间服务器已设为 " + url + L"，下次启动时生效。"};
}

}  // namespace tovra
