// The scripted server's own promises that other test suites rely on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TransportFixture.h"

namespace QD::Test {
namespace {

using testing::HasSubstr;

using ScriptedServerTest = CloudTest;

// Pins down how the scripted server answers: a handler takes precedence over queued replies, an
// empty queue yields an error text, and recorded header names keep their spelling. The last test
// creates a server of its own instead of using the fixture's, because it destroys it while a
// client thread is still waiting.
TEST_F(ScriptedServerTest, HandlerAnswersInsteadOfTheQueue) {
  server.Enqueue({.Body = "queued"});
  server.SetHandler([](const TRecordedRequest& r) {
    return TCannedReply{.Status = 404, .Body = r.Method + " " + r.Target + " " + r.Body};
  });
  EXPECT_EQ(cloud.Post(server.Url("/p?q=1"), "data", {}), "POST /p?q=1 data");

  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  server.SetHandler(
      [](const TRecordedRequest&) -> TCannedReply { throw std::runtime_error("handler broke"); });
  EXPECT_THAT(cloud.Get(server.Url("/"), nullptr, {}), HasSubstr("handler broke"));
}

TEST_F(ScriptedServerTest, EmptyScriptAnswersWithAnError) {
  EXPECT_EQ(cloud.Get(server.Url("/"), nullptr, {}), "no scripted reply");
}

TEST_F(ScriptedServerTest, HeaderNamesKeepTheirCase) {
  server.Enqueue({});
  cloud.Get(server.Url("/"), nullptr, {{"X-MiXeD-cAsE", "v"}});
  auto request = OnlyRequest();
  EXPECT_EQ(request.Header("x-mixed-case"), "v");
  EXPECT_TRUE(std::any_of(request.Headers.begin(), request.Headers.end(),
                          [](const auto& h) { return h.first == "X-MiXeD-cAsE"; }));
}

// Stopping must not wait for a client that is connected and being held.
TEST(ScriptedServerLifetime, StopsWhileHoldingAClient) {
  auto server = std::make_unique<TScriptedServer>();
  server->Enqueue({.Behaviour = TBehaviour::NeverAnswer});
  std::atomic<bool> failed{false};
  // The CA path and URL are copied before the thread starts, so the thread never touches the
  // server object that is destroyed below.
  std::thread client([&, ca = server->CaFile(), url = server->Url("/held")] {
    TQDCloud cloud;
    cloud.SetCaFile(ca);
    try {
      cloud.Get(url, nullptr, {});
    } catch (const EQDCloudException&) {
      failed = true;
    }
  });
  while (server->Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  server.reset();  // the client still waits, with the default 60 s time-out
  // Joining first makes the value of failed final before it is checked.
  client.join();
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace QD::Test
