/*
 * Stands in for the operator and for the payment service in the application tests. TAppTest
 * installs the seam before a test's body runs and clears the endpoints and the settings file at
 * both ends. The service looks its routes up on each request, so a test can change a reply between
 * two steps.
 */
#include "AppTestSupport.h"

#include <QApplication>
#include <QFile>

#include "Settings.h"

namespace QD::Test {

bool TFakeSeam::Confirm(QWidget*, const QString& question) {
  Questions.push_back(question);
  if (Answers.empty()) {
    ADD_FAILURE() << "unexpected question: " << question.toStdString();
    return false;
  }
  const bool answer = Answers.front();
  Answers.pop_front();
  return answer;
}

void TFakeSeam::ShowModal(QWidget* window) {
  Modals.push_back(window);
  // Returns without waiting for the operator, so whatever should happen in the window has to be
  // done by OnModal.
  window->show();
  if (OnModal) OnModal(window);
  window->hide();
}

TFakeService::TFakeService() {
  FServer.SetHandler([this](const TRecordedRequest& request) {
    const std::string key = request.Method + " " + request.Target;
    // Reply changes FRoutes under the same lock.
    std::lock_guard lock(FMutex);
    const std::string* best = nullptr;
    size_t bestLength = 0;
    // Two different prefixes of equal length cannot both match, so no tie arises; ">=" only
    // matters for an empty prefix, which then serves as a catch-all.
    for (const auto& [prefix, body] : FRoutes)
      if (key.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= bestLength) {
        best = &body;
        bestLength = prefix.size();
      }
    TCannedReply reply;
    reply.Headers = {{"Content-Type", "application/json"}};
    if (best) {
      reply.Body = *best;
    } else {
      reply.Status = 404;
      reply.Body = R"({"errors":[{"code":"not_found","description":"Não encontrado."}]})";
    }
    return reply;
  });
}

void TFakeService::Reply(const std::string& prefix, std::string body) {
  std::lock_guard lock(FMutex);
  FRoutes[prefix] = std::move(body);
}

TEndpoints TFakeService::Endpoints() const {
  return {FServer.Url("/v3/"), FServer.Url("/api/v3/"), FServer.CaFile()};
}

std::vector<TRecordedRequest> TFakeService::Requests(const std::string& prefix) const {
  std::vector<TRecordedRequest> out;
  for (const TRecordedRequest& r : FServer.Requests())
    if ((r.Method + " " + r.Target).compare(0, prefix.size(), prefix) == 0) out.push_back(r);
  return out;
}

void TAppTest::SetUp() {
  FScoped = std::make_unique<TScopedSeam>(FSeam);
  SetEndpoints({});
  QFile::remove(UserSettingsPath());  // each test starts as on a first run
}

void TAppTest::TearDown() {
  SetEndpoints({});
  QFile::remove(UserSettingsPath());
  FScoped.reset();
}

}  // namespace QD::Test
