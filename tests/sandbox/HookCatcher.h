// A webhook receiver for tests: plain HTTP on loopback, answers each
// delivery with the status a script gives, and keeps every delivery.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace QD::Sandbox::Testing {

struct TCaught {
  std::string Token;  // the asaas-access-token header; empty when absent
  bool HasToken = false;
  std::string ContentType;
  std::string Body;
  nlohmann::ordered_json Json;
  std::string Id() const { return Json.value("id", ""); }
  std::string Event() const { return Json.value("event", ""); }
};

class THookCatcher {
 public:
  // Given every delivery so far (this one last), the status to answer.
  using TScript = std::function<int(const std::vector<TCaught>&)>;

  explicit THookCatcher(TScript script = [](const std::vector<TCaught>&) { return 200; })
      : FScript(std::move(script)) {
    FServer.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      TCaught c;
      c.HasToken = req.has_header("asaas-access-token");
      c.Token = req.get_header_value("asaas-access-token");
      c.ContentType = req.get_header_value("Content-Type");
      c.Body = req.body;
      c.Json = nlohmann::ordered_json::parse(req.body, nullptr, false);
      std::lock_guard<std::mutex> lock(FMutex);
      FCaught.push_back(std::move(c));
      res.status = FScript(FCaught);
      res.set_content("{}", "application/json");
      FChanged.notify_all();
    });
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    while (!FServer.is_running()) std::this_thread::yield();
  }
  ~THookCatcher() {
    FServer.stop();
    FThread.join();
  }

  std::string Url(const std::string& path = "/hook") const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }
  void SetScript(TScript script) {
    std::lock_guard<std::mutex> lock(FMutex);
    FScript = std::move(script);
  }

  // Waits until `done` holds for the deliveries so far (at most a generous
  // minute, so a broken sender fails the test instead of hanging it), and
  // returns a copy of them.
  std::vector<TCaught> WaitFor(const std::function<bool(const std::vector<TCaught>&)>& done) {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait_for(lock, std::chrono::seconds(60), [&] { return done(FCaught); });
    return FCaught;
  }
  std::vector<TCaught> WaitForCount(std::size_t n) {
    return WaitFor([n](const std::vector<TCaught>& all) { return all.size() >= n; });
  }
  std::vector<TCaught> Caught() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FCaught;
  }

 private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  TScript FScript;
  std::vector<TCaught> FCaught;
};

}  // namespace QD::Sandbox::Testing
