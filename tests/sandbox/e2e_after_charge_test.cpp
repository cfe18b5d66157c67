// End-to-end: the client library's after-charge operations against the sandbox.
#include <gtest/gtest.h>

#include "QDAsaas.h"
#include "SandboxHarness.h"
#include "TestHelpers.h"

namespace QD::Sandbox::Testing {
namespace {

// The sandbox is built with this key and SetUp hands the same one to the client, so the two must
// stay equal for a request to be accepted.
constexpr const char* kKey = "$aact_hmlg_000EndToEndSuiteKey000000000000000";
constexpr double kDelphiEpochOffset = 25569;  // 1899-12-30 to 1970-01-01

class AfterChargeEndToEnd : public ::testing::Test {
 protected:
  TInProcessSandbox Sandbox{kKey};
  QD::TQDAsaas Asaas;
  std::string Customer;

  void SetUp() override {
    Asaas.SetAmbiente(QD::TAmbiente::Sandbox);
    Asaas.SetApiRoot(QD::TAmbiente::Sandbox, Sandbox.ApiRoot());
    Asaas.SetCaFile(Sandbox.Tls.CaFile);
    Asaas.SetApiKey(kKey);
    QD::TCustomer customer;
    customer.Name = "Ana Prado";
    customer.CpfCnpj = "52998224725";
    Asaas.CreateCustomer(customer);
    Customer = customer.Id;
  }

  // Counts from the service's own day, so the dates sent and the dates expected follow one clock.
  // Days since 1970 become Delphi days by adding the offset: day 20000 with offset 3 gives 20003 +
  // 25569 = 45572.
  QD::TDate Day(int offset) {
    return static_cast<QD::TDate>(Sandbox.Service->CurrentDay() + offset) + kDelphiEpochOffset;
  }

  // Creates the charge and returns it as CreatePayment filled it in, so callers can use its Id.
  // Card data, the buyer's IP and authorizeOnly are set for CREDIT_CARD only; with another type
  // authorizeOnly has no effect.
  QD::TPayment Issue(QD::TBillingType type, double value, bool authorizeOnly = false) {
    QD::TPayment p;
    p.Customer = Customer;
    p.BillingType = type;
    p.Value = value;
    p.DueDate = Day(3);
    p.Description = "Pedido";
    if (type == QD::TBillingType::CREDIT_CARD) {
      p.CreditCard = {.Ccv = "123",
                      .ExpiryMonth = 3,
                      .ExpiryYear = CardExpiryYear(),
                      .HolderName = "ANA PRADO",
                      .Number = "4444444444444444"};
      p.CreditCardHolderInfo = {.AddressNumber = "10",
                                .CpfCnpj = "52998224725",
                                .Email = "ana@exemplo.com.br",
                                .Name = "Ana Prado",
                                .Phone = "4738010919",
                                .PostalCode = "89201000"};
      p.RemoteIp = "203.0.113.7";
      p.AuthorizeOnly = authorizeOnly;
    }
    Asaas.CreatePayment(p);
    return p;
  }
};

TEST_F(AfterChargeEndToEnd, EachOperationReachesTheSandboxAndReadsItsAnswer) {
  QD::TPayment pix = Issue(QD::TBillingType::PIX, 80);
  pix.Value = 90;
  pix.DueDate = Day(5);
  pix.Description = "Valor corrigido";
  Asaas.UpdatePayment(pix);
  EXPECT_EQ(Asaas.GetPayment(pix.Id).Value, 90);
  EXPECT_EQ(pix.DueDate, Day(5));

  // The amount received equals the value just updated to 90. Undoing the receipt puts the charge
  // back to PENDING, and the refused refund near the end depends on that state.
  QD::TPayment cash = Asaas.ReceiveInCash(pix.Id, Day(0), 90, false);
  EXPECT_EQ(cash.Status, QD::TStatusPayment::RECEIVED_IN_CASH);
  EXPECT_EQ(cash.PaymentDate, Day(0));
  EXPECT_EQ(Asaas.UndoReceivedInCash(pix.Id).Status, QD::TStatusPayment::PENDING);

  const QD::TPayment card = Issue(QD::TBillingType::CREDIT_CARD, 100);
  EXPECT_EQ(Asaas.RefundPayment(card.Id, 25, "Um item").Status, QD::TStatusPayment::CONFIRMED);
  // An amount of 0 refunds what is left. After 25 of 100 was returned this gives back 75, the
  // value expected in the second refund entry, and only then does the status become REFUNDED.
  EXPECT_EQ(Asaas.RefundPayment(card.Id, 0, "").Status, QD::TStatusPayment::REFUNDED);
  const auto refunds = Asaas.GetListPaymentRefunds(card.Id);
  ASSERT_EQ(refunds.size(), 2u);
  EXPECT_EQ(refunds[0].Value, 25);
  EXPECT_EQ(refunds[0].Description, "Um item");
  EXPECT_EQ(refunds[0].DateCreated, Day(0));
  EXPECT_EQ(refunds[1].Value, 75);

  const QD::TPayment held = Issue(QD::TBillingType::CREDIT_CARD, 50, true);
  EXPECT_EQ(Asaas.GetPayment(held.Id).Status.Identifier(), "AUTHORIZED");
  EXPECT_EQ(Asaas.CapturePayment(held.Id).Status, QD::TStatusPayment::CONFIRMED);

  // Restoring brings the charge back before the refund attempt, so the refusal is about the
  // missing payment and not about a deleted charge.
  Asaas.DeletePayment(pix.Id);
  EXPECT_FALSE(Asaas.RestorePayment(pix.Id).Deleted);
  try {
    Asaas.RefundPayment(pix.Id, 0, "");
    // ADD_FAILURE records the failure without leaving the test, so the customer steps below still
    // run.
    ADD_FAILURE() << "a pending charge was refunded";
  } catch (const QD::EAsaasException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error API Asaas | code: invalid_action | description: Não é possível estornar uma "
              "cobrança que ainda não foi paga.");
  }
  Asaas.DeleteCustomer(Customer);
  EXPECT_FALSE(Asaas.RestoreCustomer(Customer).Deleted);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
