// The sandbox served in-process, as the screens' tests point the
// application at it.
#pragma once

#include <QString>

#include "AppTestSupport.h"
#include "SandboxHarness.h"

namespace QD::Test {

// The sandbox on an ephemeral loopback port for the life of the object.
class TLocalSandbox {
 public:
  // Both environments pointed here, so either one reaches the sandbox.
  TEndpoints Endpoints() const {
    const std::string root = FSandbox.ApiRoot();
    return {root, root, FSandbox.Tls.CaFile};
  }
  static QString Key() { return QString::fromLatin1(Sandbox::kDemoApiKey); }
  // The service itself, to drive its clock and prepare data without HTTPS.
  Sandbox::TSandboxService& Service() { return *FSandbox.Service; }

 private:
  Sandbox::Testing::TInProcessSandbox FSandbox{Sandbox::kDemoApiKey};
};

}  // namespace QD::Test
