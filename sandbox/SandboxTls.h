// The sandbox's own throwaway certificate authority and server certificate.
#pragma once

#include <string>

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

}  // namespace QD::Sandbox
