/*
 * Builds the server's TLS context in order: protocol versions, TLS 1.2 ciphers, then certificate
 * chain and key. Every checked step throws on failure, so a caller gets a context whose key
 * matches its certificate.
 */
#include "tls_context.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace tovra::server {
namespace {

// TLS 1.2 is limited to forward-secret key exchange with authenticated
// encryption; TLS 1.3 keeps OpenSSL's defaults, which are all of that kind.
constexpr char kTls12Ciphers[] = "ECDHE+AESGCM:ECDHE+CHACHA20";

}  // namespace

std::shared_ptr<boost::asio::ssl::context> LoadTls(const std::string& certFile, const std::string& keyFile) {
  namespace ssl = boost::asio::ssl;
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  // The server's order decides, so a TLS 1.2 client offering both kinds gets AES-GCM before
  // ChaCha20.
  SSL_CTX_set_options(ctx->native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_set_cipher_list(ctx->native_handle(), kTls12Ciphers) != 1) {
    throw std::runtime_error("cannot set the TLS cipher list");
  }
  boost::system::error_code ec;
  ctx->use_certificate_chain_file(certFile, ec);
  // The key is tried only after the chain has loaded, so ec still holds the first failure.
  if (!ec) ctx->use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec) throw std::runtime_error("cannot load the TLS certificate or key: " + ec.message());
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
    throw std::runtime_error("the TLS key does not belong to the certificate");
  }
  return ctx;
}

}  // namespace tovra::server
