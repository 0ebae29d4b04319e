/*
 * Sends one request body to the room server through WinHTTP and returns the response body. The
 * steps run in a fixed order: split the URL, refuse plain HTTP to hosts that aren't allowed it,
 * open session, connection and request, send, check the status, then read until the end. A checked
 * failure throws through Fail, and the handle wrappers close whatever was opened by then.
 */
#include "room/https_transport_win32.h"

#include <windows.h>
#include <winhttp.h>

#include <stdexcept>

#include "room/room_transport.h"
#include "win32/unique_handle.h"

namespace tovra {
namespace {

// The WinHTTP open calls return null on failure, so null is the invalid value that the handle
// checks below test for.
struct InternetTraits {
  using Handle = HINTERNET;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { WinHttpCloseHandle(h); }
};
using InternetHandle = win32::UniqueHandle<InternetTraits>;

// Callers compare the text to tell failures apart, so pass one of the shared constants and not an
// ad hoc message.
[[noreturn]] void Fail(const char* message) {
  throw std::runtime_error(message);
}

}  // namespace

std::vector<uint8_t> PostRoomRequest(const std::wstring& serverUrl, const std::vector<uint8_t>& body) {
  URL_COMPONENTS parts{};
  // WinHttpCrackUrl requires the structure size. A length of -1 with a null pointer asks it to
  // return pointers into serverUrl instead of copying the parts.
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(serverUrl.c_str(), 0, 0, &parts)) Fail(kUrlInvalid);
  // The returned pointer is not terminated at the end of the host, so the length must be used to
  // cut it out.
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // Only the path is posted to; the extra info (query, fragment) stays behind.
  const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  // Decided before any handle is opened, so a refused URL causes no network traffic.
  if (!secure && !PlainHttpAllowed(host)) Fail(kHttpsRequired);

  // Declared in this order so that they close request first, session last.
  InternetHandle session(WinHttpOpen(kRoomUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) Fail(kNetworkInitFailed);
  WinHttpSetTimeouts(session.Get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);

  // This only names the target. No connection is made until the request is sent, so an unreachable
  // server shows up as kConnectionLost below.
  InternetHandle connection(WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0));
  if (!connection) Fail(kConnectFailed);

  InternetHandle request(WinHttpOpenRequest(connection.Get(), L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) Fail(kRequestFailed);
  // A redirect must surface as a non-200 status, never be followed to another host.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

  const DWORD length = static_cast<DWORD>(body.size());
  // The API takes a non-const pointer, hence the cast. An empty body is passed as WinHTTP's own
  // "no data" value.
  LPVOID data = length != 0 ? const_cast<uint8_t*>(body.data()) : WINHTTP_NO_REQUEST_DATA;
  // The -1 lets WinHTTP measure the terminated header string. Length appears twice because the
  // whole body goes out with this call: it is both the size of this data and the total.
  if (!WinHttpSendRequest(request.Get(), kRoomRequestHeaders, static_cast<DWORD>(-1), data, length, length, 0) ||
      !WinHttpReceiveResponse(request.Get(), nullptr)) {
    Fail(kConnectionLost);
  }

  // Starting from 0 means that a status which can't be read is treated as a failure.
  DWORD status = 0, statusSize = sizeof status;
  WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
  if (status != 200) Fail(kServerUnavailable);

  std::vector<uint8_t> out;
  std::vector<uint8_t> chunk(kReadChunkBytes);
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(request.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read)) Fail(kReadFailed);
    // Checked before appending, so out never grows past the limit. A body of exactly the limit is
    // accepted.
    if (out.size() + read > kResponseBodyLimit) Fail(kResponseTooLarge);
    out.insert(out.end(), chunk.begin(), chunk.begin() + read);
    // A successful read of zero bytes marks the end of the response. A short read does not, so the
    // loop keeps going.
    if (read == 0) break;
  }
  return out;
}

}  // namespace tovra
