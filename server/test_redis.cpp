/*
 * Runs a redis-server child process: construction makes a temporary folder, chooses a port once
 * and starts the child; destruction kills it and removes the folder. Port and folder stay the same
 * across Kill and Start, so both URLs remain valid after a restart. Start returns once the server
 * has answered a PING. Call Kill before another Start, because Start overwrites the pid.
 */
#include "test_redis.h"

#include "test_ports.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace tovra::server {
namespace {

bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (ok) {
    const char ping[] = "PING\r\n";
    char buf[16] = {};
    // Redis takes a bare inline command. A ready server's reply begins with '+'; an error reply
    // begins with '-' and counts as not ready.
    ok = ::write(fd, ping, sizeof ping - 1) == sizeof ping - 1 && ::read(fd, buf, sizeof buf) > 0 && buf[0] == '+';
  }
  ::close(fd);
  return ok;
}

}  // namespace

TestRedis::TestRedis() {
  char templ[] = "/tmp/tovra-redis-XXXXXX";
  if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = templ;
  port_ = FreeLoopbackPort();
  Start();
}

TestRedis::~TestRedis() {
  Kill();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void TestRedis::Start() {
  const std::string port = std::to_string(port_);
  const std::string socketPath = dir_ + "/redis.sock";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Dies with the test, and holds none of its output pipes: a server left
    // behind by a crashed test would keep ctest waiting for the pipe to close.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::chdir(dir_.c_str()) != 0) ::_exit(127);
    ::freopen("/dev/null", "w", stdout);
    ::freopen("/dev/null", "w", stderr);
    // Descriptors 3 to 1023 inherited from the test would otherwise stay open in the server.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", dir_.c_str(), "--daemonize", "no", "--protected-mode", "yes",
             "--unixsocket", socketPath.c_str(), "--unixsocketperm", "700", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // 200 tries with 25 ms between them: about five seconds, plus the probes themselves.
  for (int i = 0; i < 200; ++i) {
    if (Answers(port_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  throw std::runtime_error("redis-server did not start on port " + port);
}

void TestRedis::Pause() {
  ::kill(pid_, SIGSTOP);
}

void TestRedis::Resume() {
  ::kill(pid_, SIGCONT);
}

// Resetting the pid to -1 makes a second call return at once, so the destructor may follow an
// explicit Kill.
void TestRedis::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tovra::server
