// A complete webhook receiver: verifies each delivery's token, answers 200
// at once, processes every event once (the service delivers at least once)
// and prints it.
//   WEBHOOK_TOKEN=... webhook_receiver PORT [processed-ids-file]
// PORT 0 picks a free one; the port is printed as "LISTENING <port>".
#include <QDDateTime.h>
#include <QDWebhookReceiver.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Events wait here so the service gets its 200 before any work is done.
class TWork {
 public:
  void Push(QD::TWebhookEvent e) {
    std::lock_guard<std::mutex> lock(FMutex);
    FQueue.push_back(std::move(e));
    FReady.notify_one();
  }
  bool Pop(QD::TWebhookEvent& e) {
    std::unique_lock<std::mutex> lock(FMutex);
    FReady.wait(lock, [&] { return FClosed || !FQueue.empty(); });
    if (FQueue.empty()) return false;
    e = std::move(FQueue.front());
    FQueue.pop_front();
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(FMutex);
    FClosed = true;
    FReady.notify_all();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FReady;
  std::deque<QD::TWebhookEvent> FQueue;
  bool FClosed = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* token = std::getenv("WEBHOOK_TOKEN");
  if (argc < 2 || !token || !*token) {
    std::cerr << "usage: WEBHOOK_TOKEN=... webhook_receiver PORT [processed-ids-file]\n";
    return 2;
  }
  // Ctrl+C and SIGTERM are taken by one thread, which stops the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::unique_ptr<QD::TProcessedEvents> processed;
    if (argc > 2)
      processed = std::make_unique<QD::TFileProcessedEvents>(argv[2]);  // survives restarts
    else
      processed = std::make_unique<QD::TMemoryProcessedEvents>();

    TWork work;
    std::thread worker([&] {
      QD::TWebhookEvent e;
      while (work.Pop(e)) {
        // Print (your application would book the payment here); a throw
        // would let the next delivery of this event run it again.
        std::cout << QD::FormatIsoDate(e.DateCreated) << ' ' << e.Event.Identifier() << ' ' << e.Id;
        if (e.EntityKey == "payment")
          std::cout << ' ' << e.Payment.Id << ' ' << e.Payment.Status.Identifier() << ' '
                    << e.Payment.Value;
        if (e.EntityKey == "subscription") std::cout << ' ' << e.Subscription.Id;
        std::cout << std::endl;
      }
    });

    httplib::Server server;
    server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
      const QD::TWebhookHeaders headers(req.headers.begin(), req.headers.end());
      const QD::TWebhookReceipt receipt = QD::ReceiveWebhook(headers, req.body, token);
      if (!receipt.Accepted) {
        std::cerr << "refused: " << receipt.Reason << std::endl;
        res.status = 401;
        return;
      }
      // Claimed here, so a copy arriving at the same time is not queued twice.
      if (!receipt.Event.Id.empty() && !processed->Remember(receipt.Event.Id)) {
        std::cerr << "duplicate ignored: " << receipt.Event.Id << std::endl;
      } else {
        work.Push(receipt.Event);
      }
      res.status = 200;  // a repeat is answered 200 too, or the service retries it
    });

    const int requested = std::atoi(argv[1]);
    const int port = requested == 0
                         ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", requested) ? requested : -1);
    if (port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    std::thread stopper([&] {
      int received = 0;
      sigwait(&signals, &received);
      server.stop();
    });
    std::cout << "LISTENING " << port << std::endl;
    server.listen_after_bind();
    stopper.join();
    work.Close();
    worker.join();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
