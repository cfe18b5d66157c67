// Shared by the subscription screens' tests: the scripted service with a few
// canned subscriptions, and the local sandbox served in-process.
#pragma once

#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "AppTestSupport.h"
#include "QDAsaas.h"
#include "SandboxServer.h"
#include "SandboxService.h"
#include "SandboxTls.h"

namespace QD::Test {

// The sandbox on an ephemeral loopback port for the life of the object.
class TSubscriptionSandbox {
 public:
  TSubscriptionSandbox() {
    std::string dir =
        (std::filesystem::temp_directory_path() / "subscriptions-test-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    FDir = dir;
    FTls = Sandbox::EnsureTlsMaterial(FDir + "/tls");
    Sandbox::TServiceOptions options;
    options.ApiKey = Sandbox::kDemoApiKey;
    FService = std::make_unique<Sandbox::TSandboxService>(options);
    FServer = std::make_unique<Sandbox::TSandboxServer>(*FService, FTls);
    FHost = "https://127.0.0.1:" + std::to_string(FServer->Bind(0));
    FService->SetWebBase(FHost);
    FThread = std::thread([this] {
      FServer->Run();
      FDone = true;
    });
  }
  ~TSubscriptionSandbox() {
    // Stop() acts only once the loop runs: repeat it until the loop is over.
    while (!FDone) {
      FServer->Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FThread.join();
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }
  TSubscriptionSandbox(const TSubscriptionSandbox&) = delete;
  TSubscriptionSandbox& operator=(const TSubscriptionSandbox&) = delete;

  // Both environments pointed here.
  TEndpoints Endpoints() const {
    const std::string root = FHost + "/api/v3/";
    return {root, root, FTls.CaFile};
  }
  static QString Key() { return QString::fromLatin1(Sandbox::kDemoApiKey); }
  // The service itself, to prepare data without going through HTTPS.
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

// Subscription-screen tests against the local sandbox; FClient, a client of
// the test's own, prepares data and looks at what the screens did.
class SubscriptionSandboxTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FSandbox.Endpoints());
    ApplyEndpoints(FClient);
    FClient.SetAmbiente(TAmbiente::Sandbox);
    FClient.SetApiKey(Std(TSubscriptionSandbox::Key()));
  }

  // A customer registered on the sandbox, with what a card holder needs.
  TCustomer NewCustomer(const std::string& name, const std::string& cpf) {
    TCustomer c;
    c.Name = name;
    c.CpfCnpj = cpf;
    c.Email = "assinante@example.com";
    c.PostalCode = "89012-500";
    c.AddressNumber = "100";
    c.Phone = "4733334444";
    FClient.CreateCustomer(c);
    return c;
  }

  // A subscription of `customer` registered on the sandbox, due today.
  TSubscription NewSubscription(const TCustomer& customer, TBillingType billingType,
                                const std::string& description, double value) {
    TSubscription s;
    s.Customer = customer.Id;
    s.BillingType = billingType;
    s.Cycle = TCicle::MONTHLY;
    s.Description = description;
    s.Value = value;
    s.NextDueDate = FromQDate(QDate::currentDate());
    s.ExternalReference = "ASS-" + description;
    s.CreditCard.Number = "4111 1111 1111 1111";
    s.CreditCard.HolderName = "FULANO DA SILVA";
    s.CreditCard.ExpiryMonth = 12;
    s.CreditCard.ExpiryYear = QDate::currentDate().year() + 2;
    s.CreditCard.Ccv = "123";
    s.CreditCardHolderInfo.Name = customer.Name;
    s.CreditCardHolderInfo.CpfCnpj = customer.CpfCnpj;
    s.CreditCardHolderInfo.Email = customer.Email;
    s.CreditCardHolderInfo.PostalCode = customer.PostalCode;
    s.CreditCardHolderInfo.AddressNumber = customer.AddressNumber;
    s.CreditCardHolderInfo.Phone = customer.Phone;
    FClient.CreateSubscription(s);
    return s;
  }

  template <class T>
  std::unique_ptr<T> Open() {
    auto screen = std::make_unique<T>();
    screen->SetAmbiente(TAmbiente::Sandbox);
    screen->SetAPIKey(TSubscriptionSandbox::Key());
    ShowScreen(screen.get());
    return screen;
  }

  TSubscriptionSandbox FSandbox;
  TQDAsaas FClient;
};

inline void Press(QWidget* window, const char* button) {
  QTest::mouseClick(Control<QPushButton>(window, button), Qt::LeftButton);
}

}  // namespace QD::Test
