// The sandbox's own throwaway certificate authority and server certificate.
#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace QD::Sandbox {

struct TTlsFiles {
  std::string CaFile;    // PEM, the trust anchor a client needs
  std::string CertFile;  // PEM, server certificate for localhost and 127.0.0.1
  std::string KeyFile;   // PEM, server private key (mode 0600)
};

// Makes `dir` (mode 0700) and, when the files are missing or the server
// certificate is about to expire, a new P-256 CA and a server certificate
// signed by it. Existing valid files are reused. Throws std::runtime_error.
TTlsFiles EnsureTlsMaterial(const std::string& dir);

struct TFreeSslContext {
  void operator()(ssl_ctx_st* context) const;
};
using TSslContext = std::unique_ptr<ssl_ctx_st, TFreeSslContext>;

// A server context of TLS 1.2 or later holding the certificate and key of
// `tls`. Throws std::runtime_error when they cannot be used.
TSslContext NewServerContext(const TTlsFiles& tls);

}  // namespace QD::Sandbox
