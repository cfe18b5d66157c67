// Test doubles and helpers shared by the application tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ScreenKit.h"
#include "ScriptedServer.h"

namespace QD::Test {

// Records every call of the seam and answers questions from a script.
class TFakeSeam : public TScreenSeam {
 public:
  std::vector<QString> Errors;
  std::vector<QString> Messages;
  std::vector<QString> Questions;
  std::vector<QString> Urls;
  std::vector<QWidget*> Modals;
  // Answers for Confirm, in order; a question without an answer fails the test.
  std::deque<bool> Answers;
  // Runs while a window is "shown modally" (the window is visible meanwhile).
  std::function<void(QWidget*)> OnModal;

  void ShowError(QWidget*, const QString& message) override { Errors.push_back(message); }
  void ShowMessage(QWidget*, const QString& text) override { Messages.push_back(text); }
  bool Confirm(QWidget*, const QString& question) override;
  void ShowModal(QWidget* window) override;
  void OpenUrl(const QString& url) override { Urls.push_back(url); }
};

// The payment service played by the scripted server: canned replies chosen by
// verb and path. Production answers under /v3/, the sandbox under /api/v3/,
// so a request's path shows the environment it was sent to.
class TFakeService {
 public:
  TFakeService();

  // Replies with `body` (status 200) to requests whose "VERB /target" starts
  // with `prefix`; the longest matching prefix wins. Others get a 404 with the
  // service's error envelope.
  void Reply(const std::string& prefix, std::string body);
  // Endpoints that point both environments at this server.
  TEndpoints Endpoints() const;

  std::vector<TRecordedRequest> Requests() const { return FServer.Requests(); }
  // The requests whose "VERB /target" starts with prefix.
  std::vector<TRecordedRequest> Requests(const std::string& prefix) const;

 private:
  TScriptedServer FServer;
  mutable std::mutex FMutex;
  std::map<std::string, std::string> FRoutes;
};

// Every application test: a fake seam installed, no configured endpoints.
class TAppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TFakeSeam FSeam;

 private:
  std::unique_ptr<TScopedSeam> FScoped;
};

// The child named `name` of kind T; fails the test when absent.
template <class T>
T* Control(QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << "no control " << name;
  return found;
}

// Visible top-level windows of class T (newest last among the windows of
// one owner: topLevelWidgets() itself has no defined order).
template <class T>
std::vector<T*> Windows() {
  std::vector<T*> out;
  auto take = [&out](QWidget* w) {
    if (auto* t = dynamic_cast<T*>(w); t && t->isWindow() && t->isVisible()) out.push_back(t);
  };
  for (QWidget* root : QApplication::topLevelWidgets()) {
    if (root->parentWidget()) continue;
    take(root);
    // Children come in the order they were created.
    for (QWidget* w : root->findChildren<QWidget*>()) take(w);
  }
  return out;
}

inline std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace QD::Test
