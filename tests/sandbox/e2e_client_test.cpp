// End-to-end: the client library against a sandbox started by the test.
#include <gtest/gtest.h>

#include "QDAsaas.h"
#include "SandboxHarness.h"
#include "TestHelpers.h"

namespace QD::Sandbox::Testing {
namespace {

// Shared by the sandbox and the client; the wrong-key test replaces it on the client side only.
constexpr const char* kKey = "$aact_hmlg_000EndToEndSuiteKey000000000000000";
constexpr double kDelphiEpochOffset = 25569;  // 1899-12-30 to 1970-01-01

class EndToEnd : public ::testing::Test {
 protected:
  TInProcessSandbox Sandbox{kKey};
  QD::TQDAsaas Asaas;

  void SetUp() override {
    Asaas.SetAmbiente(QD::TAmbiente::Sandbox);
    Asaas.SetApiRoot(QD::TAmbiente::Sandbox, Sandbox.ApiRoot());
    Asaas.SetCaFile(Sandbox.Tls.CaFile);
    Asaas.SetApiKey(kKey);
  }

  // Takes the day from LocalToday, needs no fixture state and so can be static. A negative number
  // gives a past date, which the refusal cases use to get a due date turned down.
  static QD::TDate InDays(int days) {
    return static_cast<QD::TDate>(LocalToday() + days) + kDelphiEpochOffset;
  }

  // Creates a customer and returns the Id the client wrote into it. A number of 11 characters must
  // come back as FISICA and a longer one, such as the 14 digits of a CNPJ, as JURIDICA. The checks
  // are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::string Register(const std::string& name, const std::string& cpf) {
    QD::TCustomer customer;
    customer.Name = name;
    customer.CpfCnpj = cpf;
    customer.Email = "cliente@exemplo.com.br";
    Asaas.CreateCustomer(customer);
    EXPECT_EQ(customer.PersonType, cpf.size() == 11 ? "FISICA" : "JURIDICA");
    EXPECT_EQ(customer.DateCreated, InDays(0));
    return customer.Id;
  }

  // Only fills in the charge and sends nothing, so a test can change fields before calling
  // CreatePayment. Each charge built here carries the reference E2E, so a search by reference
  // alone would match charges of different billing types.
  QD::TPayment Charge(const std::string& customer, QD::TBillingType type, double value) {
    QD::TPayment payment;
    payment.Customer = customer;
    payment.BillingType = type;
    payment.DueDate = InDays(7);
    payment.Value = value;
    payment.Description = "Pedido de teste";
    payment.ExternalReference = "E2E";
    return payment;
  }

  // The number is a parameter because it decides the outcome: the tests pass numbers that are
  // accepted and one that is refused. RemoteIp is left to the caller, since it belongs to the
  // payment and one case needs it absent.
  static void FillCard(QD::TCreditCard& card, QD::TCreditCardHolderInfo& holder,
                       const std::string& number) {
    card.HolderName = "ANA PRADO";
    card.Number = number;
    card.ExpiryMonth = 3;
    card.ExpiryYear = CardExpiryYear();
    card.Ccv = "123";
    holder.Name = "Ana Prado";
    holder.Email = "ana@exemplo.com.br";
    holder.CpfCnpj = "52998224725";
    holder.PostalCode = "89201000";
    holder.AddressNumber = "10";
    holder.Phone = "4738010919";
  }
};

TEST_F(EndToEnd, CustomerChargedByBoletoPixAndCard) {
  // A search that finds nobody returns a customer with an empty Id and does not throw, unlike
  // GetCustomer with an unknown id.
  EXPECT_TRUE(Asaas.GetCustomerCpf("52998224725").Id.empty());
  const std::string id = Register("Ana Prado", "52998224725");
  ASSERT_FALSE(id.empty());
  const QD::TCustomer found = Asaas.GetCustomerCpf("52998224725");
  EXPECT_EQ(found.Id, id);
  EXPECT_EQ(found.Name, "Ana Prado");
  EXPECT_EQ(found.Country, "Brasil");

  QD::TPayment boleto = Charge(id, QD::TBillingType::BOLETO, 150);
  Asaas.CreatePayment(boleto);
  ASSERT_FALSE(boleto.Id.empty());
  // The preview address uses the charge's id without its first four characters.
  EXPECT_EQ(boleto.PreviewUrlBoleto, Sandbox.Host + "/b/preview/" + boleto.Id.substr(4));
  EXPECT_FALSE(boleto.BankSlipUrl.empty());
  const std::string barCode = Asaas.GetBoletoBarCode(boleto.Id);
  EXPECT_EQ(barCode.size(), 44u);
  // Characters 9 to 18 of the bar code hold the amount in cents, padded to ten digits: 150.00 is
  // 15000 cents, hence 0000015000.
  EXPECT_EQ(barCode.substr(9, 10), "0000015000");

  QD::TPayment pix = Charge(id, QD::TBillingType::PIX, 89.9);
  Asaas.CreatePayment(pix);
  const std::string payload = Asaas.GetPixPayload(pix.Id);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(payload.rfind("000201010212", 0), 0u);
  // The picture is decoded back to text and must give the same payload, which ties the two
  // separate requests to one charge.
  EXPECT_EQ(DecodeQrPng(Base64Decode(Asaas.GetPixEncodeImage(pix.Id))), payload);

  // The value stays 0 because an instalment purchase is priced by TotalValue and InstallmentCount.
  QD::TPayment card = Charge(id, QD::TBillingType::CREDIT_CARD, 0);
  card.InstallmentCount = 3;
  card.TotalValue = 100;
  card.RemoteIp = "203.0.113.7";
  // The spaces are deliberate: a number written in groups of four must be accepted too.
  FillCard(card.CreditCard, card.CreditCardHolderInfo, "5555 5555 5555 4444");
  Asaas.CreatePayment(card);
  // CreatePayment writes the card token back into the object that was passed in.
  EXPECT_EQ(card.CreditCard.CreditCardToken.size(), 36u);

  const QD::TPayment fetched = Asaas.GetPayment(card.Id);
  EXPECT_EQ(fetched.Status, QD::TStatusPayment::CONFIRMED);
  EXPECT_EQ(fetched.BillingType, QD::TBillingType::CREDIT_CARD);
  // 100 over three instalments is 33.33 each, rounded to cents. That makes 99.99, so the sum
  // checked below reaches 100 only if the missing cent lands on another instalment.
  EXPECT_DOUBLE_EQ(fetched.Value, 33.33);
  EXPECT_EQ(fetched.InstallmentNumber, "1");
  EXPECT_EQ(fetched.DueDate, InDays(7));

  // One purchase in three instalments is stored as three charges, and the customer filter finds
  // them all.
  const auto cards =
      Asaas.GetListPayments("billingType=CREDIT_CARD&limit=100&offset=0&customer=" + id);
  ASSERT_EQ(cards.size(), 3u);
  double total = 0;
  for (const auto& p : cards) total += p.Value;
  EXPECT_NEAR(total, 100, 1e-9);
  // The boleto and the card purchase carry the same reference, so billingType is what narrows the
  // answer to the single PIX charge.
  const auto pixes =
      Asaas.GetListPayments("billingType=PIX&limit=100&offset=0&externalReference=E2E");
  ASSERT_EQ(pixes.size(), 1u);
  EXPECT_EQ(pixes[0].Id, pix.Id);

  // Deletion is a mark and not an erasure: the charge can still be read by its id with Deleted
  // set, but lists leave it out.
  Asaas.DeletePayment(boleto.Id);
  EXPECT_TRUE(Asaas.GetPayment(boleto.Id).Deleted);
  EXPECT_EQ(Asaas.GetListPayments("billingType=BOLETO&limit=100&offset=0&customer=" + id).size(),
            0u);

  Asaas.DeleteCustomer(id);
  EXPECT_TRUE(Asaas.GetCustomer(id).Deleted);
  EXPECT_TRUE(Asaas.GetCustomerCpf("52998224725").Id.empty());
  EXPECT_TRUE(Asaas.GetPayment(pix.Id).Deleted);  // awaited payment: removed with the customer
  // The card charge is already confirmed, so removing the customer must leave it alone.
  EXPECT_FALSE(Asaas.GetPayment(card.Id).Deleted);
}

TEST_F(EndToEnd, SubscriptionLifecycle) {
  const std::string customer = Register("Padaria Pão Quente", "11222333000181");
  QD::TSubscription subscription;
  subscription.Customer = customer;
  subscription.BillingType = QD::TBillingType::BOLETO;
  subscription.NextDueDate = InDays(5);
  subscription.Value = 49.9;
  subscription.Cycle = QD::TCicle::MONTHLY;
  subscription.Description = "Plano mensal";
  subscription.ExternalReference = "ASSINATURA-1";
  // Up to twelve charges are allowed, yet creation makes only the first one, due on NextDueDate.
  subscription.MaxPayments = 12;
  Asaas.CreateSubscription(subscription);
  ASSERT_FALSE(subscription.Id.empty());
  EXPECT_EQ(subscription.DateCreated, InDays(0));

  auto charges = Asaas.GetListSubscriptionsPayment(subscription.Id);
  ASSERT_EQ(charges.size(), 1u);
  EXPECT_EQ(charges[0].DueDate, InDays(5));
  EXPECT_DOUBLE_EQ(charges[0].Value, 49.9);
  EXPECT_EQ(charges[0].Status, QD::TStatusPayment::PENDING);

  subscription.Value = 59.9;
  subscription.BillingType = QD::TBillingType::PIX;
  // With this flag the new value and billing type also reach the charge already issued. The list
  // must still hold one charge, now 59.9 by PIX, which shows it was changed and not joined by a
  // second.
  subscription.UpdatePendingPayments = true;
  Asaas.UpdateSubscription(subscription);
  charges = Asaas.GetListSubscriptionsPayment(subscription.Id);
  ASSERT_EQ(charges.size(), 1u);
  EXPECT_DOUBLE_EQ(charges[0].Value, 59.9);
  EXPECT_EQ(charges[0].BillingType, QD::TBillingType::PIX);

  const QD::TSubscription fetched = Asaas.GetSubscription(subscription.Id);
  EXPECT_EQ(fetched.Status, QD::TStatusSubscriptions::ACTIVE);
  EXPECT_EQ(fetched.Cycle, QD::TCicle::MONTHLY);
  EXPECT_DOUBLE_EQ(fetched.Value, 59.9);
  const auto listed = Asaas.GetListSubscriptions("customer=" + customer + "&limit=100&offset=0");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Id, subscription.Id);

  // Deleting the subscription hides it and its charges from the lists, while reading it by id
  // still works and shows Deleted.
  Asaas.DeleteSubscription(subscription.Id);
  EXPECT_TRUE(Asaas.GetSubscription(subscription.Id).Deleted);
  EXPECT_TRUE(Asaas.GetListSubscriptions("customer=" + customer + "&limit=100&offset=0").empty());
  EXPECT_TRUE(Asaas.GetListSubscriptionsPayment(subscription.Id).empty());
}

TEST_F(EndToEnd, NotificationsReadUpdatedInBatchAndReadBack) {
  const std::string customer = Register("Ana Prado", "52998224725");
  // The checks below pick settings by position, so they rely on the service returning the same
  // eight in the same order each time.
  auto settings = Asaas.GetListNotificationCustomer(customer);
  ASSERT_EQ(settings.size(), 8u);
  EXPECT_EQ(settings[0].Event, QD::TNotificationEvent::PAYMENT_RECEIVED);
  EXPECT_EQ(settings[2].ScheduleOffset, 10);

  settings[0].Enabled = false;
  settings[2].ScheduleOffset = 5;
  settings[7].WhatsappEnabledForCustomer = true;
  // Passing the whole vector uses the batch form; passing one setting below uses the single form.
  // The two calls touch different entries, so the final read shows that neither undid the other.
  Asaas.UpdateNotification(settings);
  QD::TNotificationCustomer single = settings[1];
  single.SmsEnabledForCustomer = false;
  Asaas.UpdateNotification(single);

  const auto after = Asaas.GetListNotificationCustomer(customer);
  ASSERT_EQ(after.size(), 8u);
  EXPECT_FALSE(after[0].Enabled);
  EXPECT_EQ(after[2].ScheduleOffset, 5);
  EXPECT_TRUE(after[7].WhatsappEnabledForCustomer);
  EXPECT_FALSE(after[1].SmsEnabledForCustomer);
  // Entry 3 was never changed, so it shows that the batch did not spread a new value to its
  // neighbours.
  EXPECT_TRUE(after[3].Enabled);
}

// Each case pairs a call with the exact text of its exception. Two layouts occur: the creation
// cases use bars between the parts, while the unknown customer and subscription cases use an arrow
// and a comma.
TEST_F(EndToEnd, RefusalsArriveWithTheServiceCodeAndDescription) {
  const std::string customer = Register("Ana Prado", "52998224725");
  struct Case {
    const char* Name;
    std::function<void()> Call;
    std::string Message;
  };
  const Case cases[] = {
      {"invalid CPF",
       [&] {
         QD::TCustomer c;
         c.Name = "Ana";
         // This is the valid number used elsewhere with its last check digit changed from 5 to 4.
         c.CpfCnpj = "52998224724";
         Asaas.CreateCustomer(c);
       },
       "Error API Asaas | code: invalid_cpfCnpj | description: O CPF/CNPJ informado é inválido."},
      {"past due date",
       [&] {
         QD::TPayment p = Charge(customer, QD::TBillingType::PIX, 10);
         p.DueDate = InDays(-1);
         Asaas.CreatePayment(p);
       },
       "Error API Asaas | code: invalid_dueDate | description: A data de vencimento não pode ser "
       "inferior à hoje"},
      {"card without the buyer's IP",
       [&] {
         // RemoteIp is left empty on purpose; the card itself is one that other tests pay with.
         QD::TPayment p = Charge(customer, QD::TBillingType::CREDIT_CARD, 10);
         FillCard(p.CreditCard, p.CreditCardHolderInfo, "4444444444444444");
         Asaas.CreatePayment(p);
       },
       "Error API Asaas | code: invalid_remoteIp | description: O campo remoteIp deve ser "
       "informado."},
      {"refused card",
       [&] {
         QD::TPayment p = Charge(customer, QD::TBillingType::CREDIT_CARD, 10);
         p.RemoteIp = "203.0.113.7";
         // The same holder and expiry as the other cards, so only the number can cause the
         // refusal.
         FillCard(p.CreditCard, p.CreditCardHolderInfo, "4916561358240741");
         Asaas.CreatePayment(p);
       },
       "Error API Asaas | code: invalid_creditCard | description: Transação não autorizada. "
       "Verifique os dados do cartão de crédito e tente novamente."},
      {"unknown customer", [&] { Asaas.GetCustomer("cus_000000000001"); },
       "Error API Asaas ->  code: not_found, description: Cliente não encontrado: "
       "cus_000000000001"},
      {"unknown subscription", [&] { Asaas.DeleteSubscription("sub_nothing"); },
       "Error API Asaas ->  code: not_found, description: Assinatura não encontrada: sub_nothing"},
  };
  for (const auto& c : cases) {
    try {
      c.Call();
      // A call that does not throw is recorded under its case name and the loop goes on, so one
      // run reports each failing case.
      ADD_FAILURE() << c.Name << ": no exception";
    } catch (const QD::EAsaasException& e) {
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Name;
    }
  }
  // Three of the cases tried to create a charge, and none may have left one behind.
  EXPECT_EQ(Asaas.GetListPayments("limit=100&offset=0").size(), 0u);
}

TEST_F(EndToEnd, WrongKeyIsRefusedWithoutBeingEchoed) {
  const std::string wrong = "$aact_hmlg_000NotTheKeyTheSandboxHas00000000";
  Asaas.SetApiKey(wrong);
  try {
    Asaas.GetListCustomers("limit=10");
    FAIL() << "no exception";
  } catch (const QD::EAsaasException& e) {
    // Comparing the whole text, and not a part of it, is what proves that the refused key does not
    // appear in the message.
    EXPECT_EQ(std::string(e.what()),
              "Error API Asaas ->  code: invalid_access_token, description: A chave de API "
              "fornecida é inválida");
  }
}

}  // namespace
}  // namespace QD::Sandbox::Testing
