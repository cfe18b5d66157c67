// End-to-end: the client library configures the sandbox's webhooks, and a
// receiver built on the library takes its deliveries, duplicates included.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "QDAsaas.h"
#include "QDWebhookReceiver.h"
#include "SandboxHarness.h"

namespace QD::Sandbox::Testing {
namespace {

constexpr const char* kKey = "$aact_hmlg_000EndToEndHooksKey00000000000000000";
// Registered with the webhook and passed to ReceiveWebhook, so it must be the same on both sides
// for a delivery to be accepted.
constexpr const char* kToken = "Zr8xK2pQ7mW4nV9bT3cY6hJ1dF5gL0sA";

TWebhookOptions Fast(bool duplicates) {
  TWebhookOptions o;
  o.TimeScale = 0.0001;
  o.Duplicates = duplicates;
  return o;
}

class WebhooksEndToEnd : public ::testing::Test {
 protected:
  // Held by pointer because the webhook options are fixed at construction and differ between
  // tests. It is null until Start runs, so each test must call Start first.
  std::unique_ptr<TInProcessSandbox> Sandbox;
  QD::TQDAsaas Asaas;

  void Start(bool duplicates) {
    Sandbox = std::make_unique<TInProcessSandbox>(kKey, TServerLimits{}, Fast(duplicates));
    Asaas.SetAmbiente(QD::TAmbiente::Sandbox);
    Asaas.SetApiRoot(QD::TAmbiente::Sandbox, Sandbox->ApiRoot());
    Asaas.SetCaFile(Sandbox->Tls.CaFile);
    Asaas.SetApiKey(kKey);
  }

  // Subscribes to two events only, which is what limits the deliveries a paid charge causes.
  QD::TWebhook Config(const std::string& url) {
    QD::TWebhook w;
    w.Name = "Recebedor";
    w.Url = url;
    w.Email = "ti@exemplo.com.br";
    w.SendType = QD::TWebhookSendType::SEQUENTIALLY;
    w.AuthToken = kToken;
    w.Events = {QD::TWebhookEventType::PAYMENT_CREATED, QD::TWebhookEventType::PAYMENT_RECEIVED};
    return w;
  }

  // A PIX charge paid through the service's sandbox action.
  void ChargeAndPay() {
    QD::TCustomer customer;
    customer.Name = "Ana Prado";
    customer.CpfCnpj = "52998224725";
    Asaas.CreateCustomer(customer);
    QD::TPayment payment;
    payment.Customer = customer.Id;
    payment.BillingType = QD::TBillingType::PIX;
    payment.Value = 80;
    // DateCreated is already a client date on the service's calendar, so adding 5 gives a future
    // due date without any epoch conversion.
    payment.DueDate = Asaas.GetCustomer(customer.Id).DateCreated + 5;
    Asaas.CreatePayment(payment);
    // The confirmation goes straight to the service, past the client. A failed ASSERT leaves only
    // this helper, and the calling test continues.
    ASSERT_EQ(
        Send(*Sandbox->Service, "POST", "/v3/sandbox/payment/" + payment.Id + "/confirm", "", kKey)
            .Status,
        200);
  }
};

TEST_F(WebhooksEndToEnd, TheClientManagesTheAccountsWebhooks) {
  Start(false);
  QD::TWebhook created = Config("https://erp.example.com.br/eventos");
  Asaas.CreateWebhook(created);
  ASSERT_FALSE(created.Id.empty());
  EXPECT_TRUE(created.HasAuthToken);
  EXPECT_EQ(created.ApiVersion, 3);
  EXPECT_EQ(created.Events.size(), 2u);

  // Plain http is accepted for the loopback address, while the same scheme with another host is
  // refused further down.
  QD::TWebhook second = Config("http://127.0.0.1:9/eventos");
  second.AuthToken.clear();
  second.SendType = QD::TWebhookSendType::NON_SEQUENTIALLY;
  Asaas.CreateWebhook(second);
  EXPECT_FALSE(second.HasAuthToken);

  // A page of one out of two webhooks gives TotalCount 2 with HasMore set, and the first created
  // comes first.
  const auto page = Asaas.GetPageWebhooks("limit=1");
  EXPECT_EQ(page.TotalCount, 2);
  EXPECT_TRUE(page.HasMore);
  ASSERT_EQ(page.Records.size(), 1u);
  EXPECT_EQ(page.Records[0].Id, created.Id);

  created.Name = "ERP";
  created.Events.push_back(QD::TWebhookEventType::PAYMENT_OVERDUE);
  created.AuthToken.clear();  // kept by the service when not sent
  Asaas.UpdateWebhook(created);
  const QD::TWebhook read = Asaas.GetWebhook(created.Id);
  EXPECT_EQ(read.Name, "ERP");
  EXPECT_TRUE(read.HasAuthToken);
  EXPECT_EQ(read.Events.back(), QD::TWebhookEventType::PAYMENT_OVERDUE);
  EXPECT_EQ(read.SendType, QD::TWebhookSendType::SEQUENTIALLY);

  EXPECT_FALSE(Asaas.ResumeWebhook(created.Id).Interrupted);
  Asaas.RemoveWebhookBackoff(created.Id);
  Asaas.DeleteWebhook(second.Id);
  try {
    Asaas.GetWebhook(second.Id);
    FAIL() << "a removed webhook was found";
  } catch (const QD::EAsaasException& e) {
    // The status is checked as well as the exception, so a different error cannot pass for a
    // missing webhook.
    EXPECT_EQ(e.HttpStatus(), 404);
  }
  QD::TWebhook bad = Config("http://erp.example.com.br/eventos");
  try {
    Asaas.CreateWebhook(bad);
    FAIL() << "plain http to another machine was accepted";
  } catch (const QD::EAsaasException& e) {
    EXPECT_NE(std::string(e.what()).find("invalid_url"), std::string::npos) << e.what();
  }
  EXPECT_THROW(Asaas.GetWebhook(""), QD::EAsaasException);
}

TEST_F(WebhooksEndToEnd, AReceiverOnTheLibraryProcessesDuplicatesOnce) {
  Start(true);
  // Remembers the events already handled. It is declared before the server, as are the mutex and
  // the counters, so they outlive the handler that refers to them.
  QD::TMemoryProcessedEvents processed;
  std::mutex mutex;
  std::condition_variable changed;
  int deliveries = 0;
  std::vector<std::string> handled;

  httplib::Server receiver;
  receiver.Post("/hook", [&](const httplib::Request& req, httplib::Response& res) {
    QD::TWebhookHeaders headers(req.headers.begin(), req.headers.end());
    const QD::TWebhookReceipt receipt = QD::ReceiveWebhook(headers, req.body, kToken);
    // The handler runs on the server's threads, so the lock covers the counter, the list and the
    // processed events, which the test thread also waits on or reads.
    std::lock_guard<std::mutex> lock(mutex);
    // Counts each request that arrives, refused or repeated ones included, whereas the handled
    // list grows only inside ProcessOnce.
    ++deliveries;
    if (!receipt.Accepted) {
      res.status = 401;
    } else {
      // The function runs only if this event was not processed before, so a repeated delivery
      // still gets a normal answer but adds nothing to the list.
      QD::ProcessOnce(processed, receipt.Event, [&](const QD::TWebhookEvent& e) {
        handled.push_back(e.Event.Identifier() + " " + e.Payment.Status.Identifier());
      });
    }
    changed.notify_all();
  });
  // Binding first makes the port known before the webhook's address is built, and the system picks
  // a free one.
  const int port = receiver.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { receiver.listen_after_bind(); });
  while (!receiver.is_running()) std::this_thread::yield();

  QD::TWebhook hook = Config("http://127.0.0.1:" + std::to_string(port) + "/hook");
  Asaas.CreateWebhook(hook);
  ChargeAndPay();
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Two events delivered twice each make 4. The predicate is checked under the lock, so a
    // delivery that came before the wait is not missed; if 60 seconds pass, the checks below
    // report the count reached.
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return deliveries >= 4; });
    EXPECT_EQ(deliveries, 4);
    EXPECT_EQ(handled,
              (std::vector<std::string>{"PAYMENT_CREATED PENDING", "PAYMENT_RECEIVED RECEIVED"}));
  }
  // The lock is released by now, so a late handler can finish. Stopping makes the listen call
  // return, and only then can join end; destroying a thread that was not joined would terminate
  // the program.
  receiver.stop();
  serving.join();
}

}  // namespace
}  // namespace QD::Sandbox::Testing
