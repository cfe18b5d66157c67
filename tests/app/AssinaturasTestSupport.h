// Shared by the subscription screens' tests: the scripted service with a few
// canned subscriptions, and the local sandbox served in-process (LocalSandbox.h).
#pragma once

#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "LocalSandbox.h"
#include "QDAsaas.h"

namespace QD::Test {

// Subscription-screen tests against the local sandbox; FClient, a client of
// the test's own, prepares data and looks at what the screens did.
class SubscriptionSandboxTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FSandbox.Endpoints());
    ApplyEndpoints(FClient);
    FClient.SetAmbiente(TAmbiente::Sandbox);
    FClient.SetApiKey(Std(TLocalSandbox::Key()));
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
    screen->SetAPIKey(TLocalSandbox::Key());
    ShowScreen(screen.get());
    return screen;
  }

  TLocalSandbox FSandbox;
  TQDAsaas FClient;
};

inline void Press(QWidget* window, const char* button) {
  QTest::mouseClick(Control<QPushButton>(window, button), Qt::LeftButton);
}

}  // namespace QD::Test
