// End to end: the windows against the local sandbox, reached through a
// config.ini as the operator's application reaches it.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "DataGrid.h"
#include "SandboxHarness.h"
#include "uFrmAsaas.h"
#include "uFrmClientes.h"
#include "uFrmClientesCreate.h"
#include "uFrmClientesNotification.h"

namespace QD::Test {
namespace {

// Starts a sandbox process with demo data for each test and writes a config.ini that points at it.
// The tests then build the main window from that file and work through its buttons, reading
// results from the windows and from the messages, questions and errors that FSeam records.
class SandboxEndToEndTest : public TAppTest {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so no window is opened against a
  // service that did not start.
  void SetUp() override {
    TAppTest::SetUp();
    ASSERT_TRUE(FDir.isValid());
    // The demo data, on an ephemeral loopback port; its start-up lines
    // (API_ROOT=..., CA_FILE=..., API_KEY=...) make the config.ini.
    FSandbox = std::make_unique<Sandbox::Testing::TChildSandbox>(std::vector<std::string>{
        "--port", "0", "--dir", Std(FDir.filePath(QStringLiteral("sandbox"))), "--seed"});
    // With port 0 the address is known only once the process is running, so its start-up lines
    // have to be read before the file can be written.
    auto values = FSandbox->ReadStart();
    ASSERT_FALSE(values["API_ROOT"].empty()) << "asaas-sandbox did not start";
    // Closed, and so flushed to disk, when SetUp returns; the main window reads it after that.
    QFile ini(FDir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[LOCAL]\nAPI_KEY=" + values["API_KEY"] + "\nSANDBOX_ROOT=" + values["API_ROOT"] +
               "\nCA_FILE=" + values["CA_FILE"] + "\n")
                  .c_str());
  }

  // Declared before FSandbox so that it is destroyed after it: the sandbox works in a folder
  // inside this directory.
  QTemporaryDir FDir;
  std::unique_ptr<Sandbox::Testing::TChildSandbox> FSandbox;
};

TEST_F(SandboxEndToEndTest, RegisterFindChangeNotificationsAndDeleteACustomer) {
  TfrmAsaas main(FDir.filePath(QStringLiteral("config.ini")));
  main.show();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  QTest::mouseClick(Control<QPushButton>(&main, "btnClientes"), Qt::LeftButton);
  ASSERT_EQ(Windows<TfrmClientes>().size(), 1u);
  TfrmClientes* list = Windows<TfrmClientes>()[0];
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  auto* grid = Control<TDataGrid>(list, "dbg");
  const int seeded = grid->Table().RowCount();
  // Rows must be there before anything is registered, which shows that the window reached the
  // seeded service.
  EXPECT_GT(seeded, 0) << "the demo data holds customers";

  // Register one through the form.
  QTest::mouseClick(Control<QPushButton>(list, "btnNovo"), Qt::LeftButton);
  TfrmClientesCreate* form = Windows<TfrmClientesCreate>().at(0);
  Control<QLineEdit>(form, "edtName")->setText(QStringLiteral("Cliente de Teste Ponta a Ponta"));
  Control<QLineEdit>(form, "edtEmail")->setText(QStringLiteral("ponta@example.com"));
  QTest::mouseClick(Control<QPushButton>(form, "btnAdicionar"), Qt::LeftButton);
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  const QString prefix = QStringLiteral("Cliente cadastrado com sucesso!\r\rId: ");
  ASSERT_TRUE(FSeam.Messages[0].startsWith(prefix)) << Std(FSeam.Messages[0]);
  // The new id is whatever follows the fixed prefix; the fatal check above ensures the prefix is
  // really there before it is cut off.
  const QString id = FSeam.Messages[0].mid(prefix.size());

  // Find it by its e-mail.
  Control<QLineEdit>(list, "edtvalue")->setText(QStringLiteral("ponta@example.com"));
  QTest::mouseClick(Control<QPushButton>(list, "btnPesquisar"), Qt::LeftButton);
  ASSERT_EQ(grid->Table().RowCount(), 1);
  EXPECT_EQ(grid->Table().Text(0, QStringLiteral("Id")), id);
  EXPECT_EQ(Std(grid->Table().Text(0, QStringLiteral("Name"))), "Cliente de Teste Ponta a Ponta");
  // The form was given just a name and an e-mail, so this value was not typed by the test.
  EXPECT_EQ(Std(grid->Table().Text(0, QStringLiteral("PersonType"))), "FISICA");

  // Flip one tick of group 1 and save; a new screen reads it back.
  grid->ClickCell(0, QStringLiteral("Notification"));
  TfrmClientesNotification* first = Windows<TfrmClientesNotification>().at(0);
  ASSERT_TRUE(first->ListCustomerNotification().has_value());
  ASSERT_GE(first->ListCustomerNotification()->size(), 3u);
  auto* tick = Control<QCheckBox>(first, "chk1MSMS");
  // The tick is flipped from whatever it was, so the test does not depend on the default the
  // service gives it.
  const bool before = tick->isChecked();
  tick->setChecked(!before);
  QTest::mouseClick(Control<QPushButton>(first, "btnSalvar"), Qt::LeftButton);
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  EXPECT_EQ(Std(FSeam.Messages.back()), "Notificações atualizada com sucesso!");
  // Closed before the second click so that index 0 below is the new window, whose tick comes from
  // what was saved and not from the old screen's state.
  first->close();
  grid->ClickCell(0, QStringLiteral("Notification"));
  TfrmClientesNotification* second = Windows<TfrmClientesNotification>().at(0);
  ASSERT_NE(second, first);
  EXPECT_EQ(Control<QCheckBox>(second, "chk1MSMS")->isChecked(), !before);

  // Delete it: the list is searched again and it is gone.
  FSeam.Answers = {true};
  grid->ClickCell(0, QStringLiteral("Delete"));
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  EXPECT_EQ(Std(FSeam.Questions.back()),
            "Tem certeza que deseja remover este cliente? \rCliente de Teste Ponta a Ponta");
  // The e-mail typed earlier is still the filter, and its one match has just been deleted, so the
  // repeated search finds nothing although the seeded customers remain.
  EXPECT_EQ(grid->Table().RowCount(), 0);
  EXPECT_EQ(Std(list->findChild<TStatusBar*>(QStringLiteral("StatusBar"))->PanelText()),
            "[0] Registro(s) retornado da consulta");
}

TEST_F(SandboxEndToEndTest, TheServiceRefusalReachesTheErrorDisplay) {
  TfrmAsaas main(FDir.filePath(QStringLiteral("config.ini")));
  QTest::mouseClick(Control<QPushButton>(&main, "btnClientes"), Qt::LeftButton);
  TfrmClientes* list = Windows<TfrmClientes>().at(0);
  QTest::mouseClick(Control<QPushButton>(list, "btnNovo"), Qt::LeftButton);
  TfrmClientesCreate* form = Windows<TfrmClientesCreate>().at(0);
  // Eleven digits, but with the wrong check digits: 123456789 calls for 09, not 00. The refusal is
  // therefore about the number's validity and not its length.
  Control<QLineEdit>(form, "edtCpfCnpj")->setText(QStringLiteral("12345678900"));
  QTest::mouseClick(Control<QPushButton>(form, "btnAdicionar"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  // Only the start is compared, up to the error code; the full text is printed if the check fails.
  EXPECT_TRUE(FSeam.Errors[0].startsWith(QStringLiteral("Error API Asaas | code: invalid_cpfCnpj")))
      << Std(FSeam.Errors[0]);
  EXPECT_TRUE(FSeam.Messages.empty());
  // The form stays open after a refusal, so what was typed is not lost.
  EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace QD::Test
