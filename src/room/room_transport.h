#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tovra_version.h"

namespace tovra {

// Sends one encoded request body to the room server and returns the body of
// its 200 answer; throws std::runtime_error with one of the texts below. The
// room worker depends only on this signature, so tests inject their own.
using RoomTransport =
    std::function<std::vector<uint8_t>(const std::wstring& serverUrl, const std::vector<uint8_t>& body)>;

inline constexpr wchar_t kDefaultServerUrl[] = L"http://127.0.0.1:8730/api";
inline constexpr wchar_t kRoomUserAgent[] = L"TOVRA/" TOVRA_VERSION_W;
inline constexpr wchar_t kRoomRequestHeaders[] = L"Content-Type: application/octet-stream\r\n";
inline constexpr int kResolveTimeoutMs = 3000;
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kSendTimeoutMs = 3000;
inline constexpr int kReceiveTimeoutMs = 5000;
inline constexpr size_t kReadChunkBytes = 16384;
inline constexpr size_t kResponseBodyLimit = 524288;

inline constexpr char kUrlInvalid[] = "服务器地址无效";
inline constexpr char kHttpsRequired[] = "服务器必须使用 HTTPS";
inline constexpr char kNetworkInitFailed[] = "无法初始化网络";
inline constexpr char kConnectFailed[] = "无法连接服务器";
inline constexpr char kRequestFailed[] = "无法创建网络请求";
inline constexpr char kConnectionLost[] = "连接中断，正在重试（请检查网络或服务器证书）";
inline constexpr char kServerUnavailable[] = "服务器暂时不可用，正在重试";
inline constexpr char kReadFailed[] = "读取服务器响应失败";
inline constexpr char kResponseTooLarge[] = "房间数据超限";

// Plain http is only for a server on this machine; the host must be spelled
// exactly so, because a look-alike name could resolve anywhere.
inline bool PlainHttpAllowed(std::wstring_view host) {
  return host == L"localhost" || host == L"127.0.0.1";
}

}  // namespace tovra
