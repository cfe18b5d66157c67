// The trust store every connection verifies the service against. Internal
// to the transport.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

namespace QD::cloud {

using TStore = std::shared_ptr<X509_STORE>;

// The system bundle and directory plus the optional extra anchor, parsed once
// per content for the whole process (reading the PEM bundle costs more than
// all the rest of a request). Raises EQDCloudException (Tls) when the extra
// file cannot be read.
TStore SharedStore(const std::string& systemFile, const std::string& systemPath,
                   const std::string& extraFile);

}  // namespace QD::cloud
