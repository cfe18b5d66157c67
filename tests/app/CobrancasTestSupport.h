// Shared by the charge screens' tests: the local sandbox served in-process
// over real HTTPS (LocalSandbox.h), fresh CPFs, and a client to look at what
// the screens did.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <random>
#include <string>

#include "AppTestSupport.h"
#include "DataGrid.h"
#include "LocalSandbox.h"
#include "QDAsaas.h"
#include "TaxId.h"

namespace QD::Test {

// A valid CPF not used before in this process.
inline std::string NewCpf() {
  static std::mt19937 random(std::random_device{}());
  static std::uniform_int_distribution<int> digits(100000000, 999999999);
  return Sandbox::CompleteCpfCnpj(std::to_string(digits(random)));
}

// Charge-screen tests against the local sandbox: a client of their own looks
// at the service's state.
class ChargeSandboxTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FSandbox.Endpoints());
    ApplyEndpoints(FClient);
    FClient.SetAmbiente(TAmbiente::Sandbox);
    FClient.SetApiKey(Std(TLocalSandbox::Key()));
  }

  // A screen opened in the sandbox environment as the main window opens it.
  template <class T>
  std::unique_ptr<T> Open() {
    auto screen = std::make_unique<T>();
    screen->SetAmbiente(TAmbiente::Sandbox);
    screen->SetAPIKey(TLocalSandbox::Key());
    ShowScreen(screen.get());
    return screen;
  }

  // Live customers with this CPF.
  std::vector<TCustomer> CustomersWithCpf(const std::string& cpf) {
    return FClient.GetListCustomers("cpfCnpj=" + cpf);
  }

  TLocalSandbox FSandbox;
  TQDAsaas FClient;
};

inline void Click(QWidget* window, const char* button) {
  QTest::mouseClick(Control<QPushButton>(window, button), Qt::LeftButton);
}
inline std::string EditText(QWidget* window, const char* name) {
  return Std(Control<QLineEdit>(window, name)->text());
}
inline void SetEdit(QWidget* window, const char* name, const QString& text) {
  Control<QLineEdit>(window, name)->setText(text);
}
inline QColor TextColour(QLabel* label) { return label->palette().color(QPalette::WindowText); }

// The text after "Id: " of a success message.
inline std::string IdOfMessage(const QString& message) {
  const qsizetype at = message.indexOf(QStringLiteral("Id: "));
  return at < 0 ? std::string() : Std(message.mid(at + 4));
}

}  // namespace QD::Test
