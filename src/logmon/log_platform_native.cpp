// Native log-monitor services: POSIX files, getenv and iconv.
#include <fcntl.h>
#include <sys/stat.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/text_convert.h"
#include "logmon/log_platform.h"

namespace tovra {

std::optional<std::wstring> ExpandEnvironmentReferences(const std::wstring& text) {
  // Like the Windows call: a defined %NAME% is replaced, anything else stays as written.
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(L'%', i);
    if (open == std::wstring::npos) {
      out.append(text, i, std::wstring::npos);
      break;
    }
    out.append(text, i, open - i);
    const size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      out.append(text, open, std::wstring::npos);
      break;
    }
    const std::wstring name = text.substr(open + 1, close - open - 1);
    // An empty name, as in "%%", is not looked up, and both signs stay in the text.
    const char* value = name.empty() ? nullptr : std::getenv(WideToUtf8(name).c_str());
    if (value != nullptr) {
      out += Utf8ToWide(value);
      i = close + 1;
    } else {
      out.append(text, open, close - open);
      // The closing sign is left to be read again, since it may open the next reference: with NO
      // undefined, "%NO%HOME%" gives "%NO" followed by the value of HOME.
      i = close;
    }
  }
  // The added one is the terminator, so 32,767 characters still fit and 32,768 do not.
  if (out.size() + 1 > 32768) return std::nullopt;
  return out;
}

std::wstring DecodeAnsiCodePage(const char* data, size_t length) {
  std::wstring out;
  iconv_t cd = iconv_open("WCHAR_T", "GBK");
  // Without a GBK converter the bytes are read as UTF-8 instead.
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf8ToWide(std::string_view(data, length));
  std::vector<wchar_t> buffer(4096);
  char* in = const_cast<char*>(data);
  size_t inLeft = length;
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(buffer.data());
    size_t outLeft = buffer.size() * sizeof(wchar_t);
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // outLeft counts unused bytes, so the difference divided by the character size is what this
    // round produced. E2BIG only means that the buffer is full; the next round goes on with it
    // emptied.
    out.append(buffer.data(), (buffer.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // Invalid or truncated byte: replace it and go on, as the platform does.
      out.push_back(L'\uFFFD');
      // Stepping over one byte guarantees progress. A lone lead byte at the end of the data
      // therefore becomes one replacement character and ends the loop.
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

LogFileReader::LogFileReader(const std::wstring& path)
    : handle_(::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC)) {}

LogFileReader::~LogFileReader() {
  // open reports failure as -1, while 0 is a valid descriptor.
  if (handle_ >= 0) ::close(handle_);
}

bool LogFileReader::IsOpen() const {
  return handle_ >= 0;
}

int64_t LogFileReader::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, size);
    if (n >= 0) return n;
    // A signal can interrupt the call before any data arrives; that is retried and not reported as
    // an error.
    if (errno != EINTR) return -1;
  }
}

std::optional<LogFileStatus> LogFileReader::Status() const {
  struct stat st {};
  if (handle_ < 0 || ::fstat(handle_, &st) != 0) return std::nullopt;
  LogFileStatus status;
  // Device and inode numbers together identify the file, whatever its name is now.
  status.volume = static_cast<uint64_t>(st.st_dev);
  status.index = static_cast<uint64_t>(st.st_ino);
  status.size = static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds are joined into one count of nanoseconds, so writes within the same
  // second can still differ.
  status.lastWrite = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return status;
}

std::optional<LogFileStamp> LogFileReader::Stamp() const {
  const std::optional<LogFileStatus> status = Status();
  if (!status) return std::nullopt;
  return LogFileStamp{status->size, status->lastWrite};
}

bool LogFileReader::Seek(uint64_t offset) {
  // Seeking past the end succeeds, and the next Read then returns 0.
  return handle_ >= 0 && ::lseek(handle_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace tovra
