// The least a room server must do for one request, as a yardstick for the
// load bench: on the same event loop as tovra-room, it accepts, reads each
// request to the end of its declared body, answers every one with the same
// fixed body and closes, with no rule, store, log or limit in between. What
// the generator holds against it is the most any server could hold here.
//   quiet_server PORT BODY_FILE [TURN_US]
// TURN_US is the loop's turn as tovra-room's --loop-turn-us (default the same).
// Listens on 127.0.0.1:PORT (0: a free one, printed) until it is killed.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "event_turns.h"
#include "http_server.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = boost::system::error_code;

// As many accepts kept waiting as tovra-room keeps, for the same reason: one
// per turn of a busy loop would overflow the listen queue.
constexpr int kAcceptors = 16;
constexpr size_t kReadPiece = 16 * 1024;

// The bytes the request takes, head and declared body; 0 while its head is not all in.
size_t RequestSize(std::string_view head) {
  const size_t end = head.find("\r\n\r\n");
  if (end == std::string_view::npos) return 0;
  size_t length = 0;
  for (size_t at = head.find("\r\n"); at < end; at = head.find("\r\n", at + 2)) {
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size()) continue;
    bool match = true;
    for (size_t i = 0; i < kName.size() && match; ++i) {
      match = static_cast<char>(line[i] | 0x20) == kName[i];
    }
    if (match) length = std::strtoul(std::string(line.substr(kName.size())).c_str(), nullptr, 10);
  }
  return end + 4 + length;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, const std::string& answer) : socket_(std::move(socket)), answer_(answer) {}

  void Read() {
    socket_.async_read_some(net::buffer(piece_), [self = shared_from_this()](ErrorCode ec, size_t n) {
      if (ec) return;
      self->received_ += n;
      // Only the head is kept; the body is counted, not read.
      if (self->size_ == 0) {
        self->head_.append(self->piece_, n);
        self->size_ = RequestSize(self->head_);
      }
      if (self->size_ == 0 || self->received_ < self->size_) return self->Read();
      net::async_write(self->socket_, net::buffer(self->answer_), [self](ErrorCode, size_t) {
        ErrorCode ignored;
        self->socket_.close(ignored);
      });
    });
  }

 private:
  tcp::socket socket_;
  const std::string& answer_;
  char piece_[kReadPiece];
  std::string head_;
  size_t received_ = 0;
  size_t size_ = 0;
};

void Accept(tcp::acceptor& acceptor, const std::string& answer) {
  acceptor.async_accept([&acceptor, &answer](ErrorCode ec, tcp::socket socket) {
    if (!ec) std::make_shared<Connection>(std::move(socket), answer)->Read();
    Accept(acceptor, answer);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quiet_server PORT BODY_FILE [TURN_US]\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "quiet_server: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  net::io_context ioc(1);
  tcp::acceptor acceptor(ioc);
  const tcp::endpoint at(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(argv[1])));
  acceptor.open(at.protocol());
  acceptor.set_option(net::socket_base::reuse_address(true));
  acceptor.bind(at);
  acceptor.listen(net::socket_base::max_listen_connections);
  std::printf("quiet_server: listening on 127.0.0.1:%u\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  for (int i = 0; i < kAcceptors; ++i) Accept(acceptor, answer);
  const std::chrono::microseconds turn =
      argc == 4 ? std::chrono::microseconds(std::atol(argv[3])) : tovra::server::ServerOptions{}.loopTurn;
  tovra::server::RunInTurns(ioc, turn);
}
