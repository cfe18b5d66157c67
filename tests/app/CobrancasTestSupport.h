// Shared by the charge screens' tests: the local sandbox served in-process
// over real HTTPS, fresh CPFs, and a client to look at what the screens did.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "AppTestSupport.h"
#include "DataGrid.h"
#include "QDAsaas.h"
#include "SandboxServer.h"
#include "SandboxService.h"
#include "SandboxTls.h"
#include "TaxId.h"

namespace QD::Test {

// The sandbox on an ephemeral loopback port for the life of the object.
class TLocalSandbox {
 public:
  TLocalSandbox() {
    std::string dir = (std::filesystem::temp_directory_path() / "charges-test-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    FDir = dir;
    FTls = Sandbox::EnsureTlsMaterial(FDir + "/tls");
    Sandbox::TServiceOptions options;
    options.ApiKey = Sandbox::kDemoApiKey;
    FService = std::make_unique<Sandbox::TSandboxService>(options);
    FServer = std::make_unique<Sandbox::TSandboxServer>(*FService, FTls);
    const int port = FServer->Bind(0);
    FHost = "https://127.0.0.1:" + std::to_string(port);
    FService->SetWebBase(FHost);
    FThread = std::thread([this] {
      FServer->Run();
      FDone = true;
    });
  }
  ~TLocalSandbox() {
    // Stop() acts only once the loop runs: repeat it until the loop is over.
    while (!FDone) {
      FServer->Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FThread.join();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  // Both environments pointed here, so either one reaches the sandbox.
  TEndpoints Endpoints() const {
    const std::string root = FHost + "/api/v3/";
    return {root, root, FTls.CaFile};
  }
  static QString Key() { return QString::fromLatin1(Sandbox::kDemoApiKey); }
  // The service itself, to drive its clock.
  Sandbox::TSandboxService& Service() { return *FService; }

 private:
  std::string FDir;
  Sandbox::TTlsFiles FTls;
  std::unique_ptr<Sandbox::TSandboxService> FService;
  std::unique_ptr<Sandbox::TSandboxServer> FServer;
  std::string FHost;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

// A valid CPF not used before in this process.
inline std::string NewCpf() {
  static std::mt19937 random(std::random_device{}());
  static std::uniform_int_distribution<int> digits(100000000, 999999999);
  return Sandbox::CompleteCpfCnpj(std::to_string(digits(random)));
}

// Charge-screen tests against the local sandbox: a client of their own looks
// at the service's state.
class ChargeSandboxTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FSandbox.Endpoints());
    ApplyEndpoints(FClient);
    FClient.SetAmbiente(TAmbiente::Sandbox);
    FClient.SetApiKey(Std(TLocalSandbox::Key()));
  }

  // A screen opened in the sandbox environment as the main window opens it.
  template <class T>
  std::unique_ptr<T> Open() {
    auto screen = std::make_unique<T>();
    screen->SetAmbiente(TAmbiente::Sandbox);
    screen->SetAPIKey(TLocalSandbox::Key());
    ShowScreen(screen.get());
    return screen;
  }

  // Live customers with this CPF.
  std::vector<TCustomer> CustomersWithCpf(const std::string& cpf) {
    return FClient.GetListCustomers("cpfCnpj=" + cpf);
  }

  TLocalSandbox FSandbox;
  TQDAsaas FClient;
};

inline void Click(QWidget* window, const char* button) {
  QTest::mouseClick(Control<QPushButton>(window, button), Qt::LeftButton);
}
inline std::string EditText(QWidget* window, const char* name) {
  return Std(Control<QLineEdit>(window, name)->text());
}
inline void SetEdit(QWidget* window, const char* name, const QString& text) {
  Control<QLineEdit>(window, name)->setText(text);
}
inline QColor TextColour(QLabel* label) { return label->palette().color(QPalette::WindowText); }

// The text after "Id: " of a success message.
inline std::string IdOfMessage(const QString& message) {
  const qsizetype at = message.indexOf(QStringLiteral("Id: "));
  return at < 0 ? std::string() : Std(message.mid(at + 4));
}

}  // namespace QD::Test
