// The spreadsheet import window against the local sandbox: the preview names
// each row's problem by its line, the rows without problems are sent once,
// the report grid and file tell what happened to each row.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <optional>

#include "CobrancasTestSupport.h"
#include "uFrmImportacao.h"

namespace QD::Test {
namespace {

// The open-file dialog picks FileToOpen.
class TImportSeam : public TFakeSeam {
 public:
  // Set before the open button is clicked. The dialog's caption and filter arguments are ignored.
  QString FileToOpen;
  QString ChooseOpenFile(QWidget*, const QString&, const QString&) override { return FileToOpen; }
};

// Installs the import seam after the base fixture is set up and removes it before the base is torn
// down, so the two nest. The optional lets the installation begin in SetUp and end in TearDown,
// not with the fixture object's own lifetime.
class ImportacaoTest : public ChargeSandboxTest {
 protected:
  void SetUp() override {
    ChargeSandboxTest::SetUp();
    FScopedImportSeam.emplace(FImportSeam);
  }
  void TearDown() override {
    FScopedImportSeam.reset();
    ChargeSandboxTest::TearDown();
  }
  TImportSeam FImportSeam;
  std::optional<TScopedSeam> FScopedImportSeam;
};

// Reads cells by column name, so the expected rows hold just the fields asked for, in the order
// asked for, whatever else the grid has.
std::vector<std::vector<QString>> GridRows(TDataGrid* grid, const std::vector<QString>& fields) {
  std::vector<std::vector<QString>> rows;
  for (int r = 0; r < grid->Table().RowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (const QString& f : fields) row.push_back(grid->Table().Text(r, f));
  }
  return rows;
}

TEST_F(ImportacaoTest, PreviewThenSendOnceThenReport) {
  QTemporaryDir dir;
  const std::string cpf = NewCpf();
  // Fifteen days ahead of today, so the due date lies in the future whenever the test runs.
  const QString day = QDate::currentDate().addDays(15).toString(QStringLiteral("dd/MM/yyyy"));
  QFile file(dir.filePath(QStringLiteral("marco.csv")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral("CPF/CNPJ;Nome;Valor;Vencimento;Forma de pagamento;Descrição\r\n"
                            "%1;Joana Conceição;150,00;%2;boleto;Aula de março\r\n"
                            "529.982.247-24;Bia;10,00;%2;pix;CPF errado\r\n"
                            "%1;Joana Conceição;1.234,56;%2;pix;Material\r\n")
                 .arg(QString::fromStdString(cpf), day)
                 .toUtf8());
  // Closing flushes the text to disk before the window opens the file.
  file.close();

  auto window = Open<TfrmImportacao>();
  FImportSeam.FileToOpen = file.fileName();
  Click(window.get(), "btnAbrir");
  ASSERT_TRUE(FImportSeam.Errors.empty()) << Std(FImportSeam.Errors.front());
  auto* preview = Control<TDataGrid>(window.get(), "dbgPrevia");
  EXPECT_EQ(GridRows(preview, {"Linha", "Valor", "Problema"}),
            (std::vector<std::vector<QString>>{
                {"2", "R$ 150,00", ""},
                {"3", "R$ 10,00", "linha 3: CPF inválido"},
                {"4", "R$ 1.234,56", ""},
            }));
  // One bad row does not block the rest from being sent.
  EXPECT_TRUE(Control<QPushButton>(window.get(), "btnEnviar")->isEnabled());

  // Sent twice: the second time every charge is already there.
  for (const char* status : {"criada", "já importada"}) {
    SCOPED_TRACE(status);
    // Answers yes to the confirmation for this send. It is set again on each pass.
    FImportSeam.Answers = {true};
    Click(window.get(), "btnEnviar");
    ASSERT_TRUE(FImportSeam.Errors.empty()) << Std(FImportSeam.Errors.front());
    auto* results = Control<TDataGrid>(window.get(), "dbgResultado");
    const auto rows = GridRows(results, {"Linha", "Situação", "Cobrança", "Mensagem"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], QString::fromUtf8(status));
    // The bad row is reported the same way on both passes, with no charge id.
    EXPECT_EQ(rows[1], (std::vector<QString>{"3", "erro", "", "CPF inválido"}));
    EXPECT_EQ(rows[2][1], QString::fromUtf8(status));
    EXPECT_EQ(Control<QTabWidget>(window.get(), "pgcMaster")->currentIndex(), 1);

    // The report lands beside the source file: marco.csv gives marco-resultado.csv.
    EXPECT_EQ(window->ReportPath(), dir.filePath(QStringLiteral("marco-resultado.csv")));
    QFile report(window->ReportPath());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // The leading line break ties the match to the start of a line. On the first pass it looks for
    // "2;criada;" followed by the charge id from the grid.
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n2;%1;%2;").arg(QString::fromUtf8(status), rows[0][2])))
        << Std(text);
  }
  // Two sends of two good rows leave two charges, not four, and one customer for both rows.
  const auto charges =
      FClient.GetListPayments("customer=" + CustomersWithCpf(cpf).at(0).Id + "&limit=100");
  EXPECT_EQ(charges.size(), 2u);
  EXPECT_EQ(CustomersWithCpf(cpf).size(), 1u);
}

}  // namespace
}  // namespace QD::Test
