// Walks through the application's windows as an operator would, against the
// service that config.ini (beside this executable) points at, and saves one
// screenshot per window into the folder given as the only argument.
// Message boxes are not shown: their texts go to stderr, every question is
// answered No (but the ones the walk expects to answer Yes), and any error
// shown makes the walk fail (exit status 1). File dialogs pick the walk's own
// sample spreadsheet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "CobrancasActions.h"
#include "DataGrid.h"
#include "PagingBar.h"
#include "RequestRunner.h"
#include "ScreenKit.h"
#include "uFrmAsaas.h"
#include "uFrmAssinaturas.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmAssinaturasUpdate.h"
#include "uFrmClientes.h"
#include "uFrmClientesCreate.h"
#include "uFrmClientesNotification.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmCobrancasPix.h"
#include "uFrmImportacao.h"
#include "uFrmExtrato.h"
#include "uFrmPainel.h"
#include "uFrmParcelamento.h"
#include "uFrmLinks.h"
#include "uFrmPixLoja.h"

namespace {

using namespace QD;

class TWalkSeam : public TScreenSeam {
 public:
  int Errors = 0;
  void ShowError(QWidget*, const QString& message) override {
    ++Errors;
    std::fprintf(stderr, "error shown: %s\n", qPrintable(DisplayText(message)));
  }
  void ShowMessage(QWidget*, const QString& text) override {
    std::fprintf(stderr, "message shown: %s\n", qPrintable(DisplayText(text)));
  }
  bool Confirm(QWidget*, const QString& question) override {
    const bool yes = YesAnswers > 0;
    if (yes) --YesAnswers;
    std::fprintf(stderr, "question answered %s: %s\n", yes ? "Yes" : "No",
                 qPrintable(DisplayText(question)));
    return yes;
  }
  QString ChooseOpenFile(QWidget*, const QString&, const QString&) override { return FileToOpen; }
  int YesAnswers = 0;
  QString FileToOpen;
  void ShowModal(QWidget* window) override { ShowScreen(window); }
  void OpenUrl(const QString& url) override {
    std::fprintf(stderr, "page not opened: %s\n", qPrintable(url));
  }
};

void Settle(int ms = 300) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The newest visible top-level window of class T.
template <class T>
T* Newest() {
  T* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) found = t;
  return found;
}

// Closes every window of class T, so that the next click makes a new one
// instead of bringing an open one forward.
template <class T>
void CloseAll() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) t->close();
}

// The window of class T that `action` opens (the walk opens several of a kind).
template <class T>
T* Opened(const std::function<void()>& action) {
  std::vector<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<T*>(w)) before.push_back(w);
  action();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<T*>(w);
        t && t->isVisible() && std::find(before.begin(), before.end(), w) == before.end())
      return t;
  throw std::runtime_error("no new window opened");
}

template <class B>
void Click(QWidget* window, const char* button) {
  auto* b = window->findChild<B*>(QLatin1String(button));
  if (!b) throw std::runtime_error(std::string("no control ") + button);
  b->click();
}

template <class T>
T* Child(QWidget* window, const char* name) {
  if (!window) throw std::runtime_error(std::string("no open window holds ") + name);
  auto* child = window->findChild<T*>(QLatin1String(name));
  if (!child) throw std::runtime_error(std::string("no control ") + name);
  return child;
}

// Brings the page control's tab `tab` to the front.
QWidget* ShowTab(QWidget* window, const char* tab) {
  Child<QTabWidget>(window, "pgcMaster")->setCurrentWidget(Child<QWidget>(window, tab));
  return window;
}

struct TStep {
  const char* File;
  std::function<QWidget*()> Open;  // returns the window to photograph
  int ExpectedErrors = 0;          // errors the step shows on purpose
};

// A picture a step took itself (of a moment inside the step); when set, it is
// saved instead of the window returned.
std::optional<QPixmap> gShot;  // (a QPixmap needs the application first)

// A loopback port that takes connections and never answers: a request to it
// waits until it is cancelled.
class TSilentPort {
 public:
  TSilentPort() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(FSocket, 8) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot open a silent loopback port");
    FPort = ntohs(address.sin_port);
  }
  ~TSilentPort() { close(FSocket); }
  TSilentPort(const TSilentPort&) = delete;
  TSilentPort& operator=(const TSilentPort&) = delete;
  int Port() const { return FPort; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

// The window with the waiting dialog drawn over it where it stands.
QPixmap WithDialog(QWidget* window, QWidget* dialog) {
  QPixmap shot = window->grab();
  QPainter painter(&shot);
  painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
  return shot;
}

// A charge screen's list tab (charges in `status`) and lookup tab (the charge
// the generate step just made).
void AddChargeTabs(std::vector<TStep>& steps, const char* listFile, const char* lookupFile,
                   const char* status, std::function<QWidget*()> screen) {
  steps.push_back({listFile, [screen, status]() -> QWidget* {
                     QWidget* window = screen();
                     Child<QComboBox>(window, "cmbParameter")->setCurrentText("status");
                     Child<QLineEdit>(window, "edtvalue")->setText(QLatin1String(status));
                     Click<QPushButton>(window, "btnPesquisar");
                     return ShowTab(window, "tabConsultarLista");
                   }});
  steps.push_back({lookupFile, [screen]() -> QWidget* {
                     QWidget* window = screen();
                     Click<QPushButton>(window, "btnPesquisaCobranca");
                     return ShowTab(window, "tabConsultaUnica");
                   }});
}

// A charge screen's lookup tab showing the first charge its list holds in
// `status`.
QWidget* LookUpFirstWithStatus(QWidget* window, const char* status) {
  Child<QComboBox>(window, "cmbParameter")->setCurrentText("status");
  Child<QLineEdit>(window, "edtvalue")->setText(QLatin1String(status));
  Click<QPushButton>(window, "btnPesquisar");
  auto* grid = Child<TDataGrid>(window, "dbgMaster");
  if (grid->Table().RowCount() == 0)
    throw std::runtime_error(std::string("no charge is ") + status);
  Child<QLineEdit>(window, "edtId")->setText(grid->Table().Text(0, QStringLiteral("Id")));
  Click<QPushButton>(window, "btnPesquisaCobranca");
  return ShowTab(window, "tabConsultaUnica");
}

TChargeActions* ActionsOf(QWidget* window) {
  for (QObject* child : window->children())
    if (auto* actions = dynamic_cast<TChargeActions*>(child)) return actions;
  throw std::runtime_error("the screen has no charge actions");
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Asaas Desktop"));
  QApplication::setQuitOnLastWindowClosed(false);
  const auto translations = InstallQtTranslations();
  // The walk plays a Brazilian operator: the screens' sample amounts ("150,00")
  // are read with a decimal comma whatever the machine's locale is.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <screenshot folder>\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }

  TWalkSeam seam;
  TScopedSeam scoped(seam);
  TfrmAsaas main;

  // Later screens add their steps here, in the order an operator visits them.
  std::vector<TStep> steps = {
      {"01-main-window.png", [&]() -> QWidget* { return &main; }},
      {"02-customer-list.png",
       [&]() -> QWidget* {
         Click<QPushButton>(&main, "btnClientes");
         return Newest<TfrmClientes>();
       }},
      {"03-customer-form.png",
       [&]() -> QWidget* {
         Click<QPushButton>(Newest<TfrmClientes>(), "btnNovo");
         return Newest<TfrmClientesCreate>();
       }},
      {"04-customer-notifications.png",
       [&]() -> QWidget* {
         auto* list = Newest<TfrmClientes>();
         auto* grid = list->findChild<TDataGrid*>(QStringLiteral("dbg"));
         if (!grid || grid->Table().RowCount() == 0)
           throw std::runtime_error("the customer list is empty");
         grid->ClickCell(0, QStringLiteral("Notification"));
         return Newest<TfrmClientesNotification>();
       }},
      {"05-pix-generate.png",
       [&]() -> QWidget* {
         Click<QPushButton>(&main, "btnCobrancasPix");
         auto* pix = Newest<TfrmCobrancasPix>();
         Click<QPushButton>(pix, "btnAdicionar");
         return pix;
       }},
  };
  AddChargeTabs(steps, "06-pix-list.png", "07-pix-lookup.png", "PENDING",
                [] { return Newest<TfrmCobrancasPix>(); });
  steps.push_back({"08-boleto-generate.png", [&]() -> QWidget* {
                     Click<QPushButton>(&main, "btnCobrancasBoleto");
                     auto* boleto = Newest<TfrmCobrancasBoleto>();
                     Click<QPushButton>(boleto, "btnAdicionar");
                     return boleto;
                   }});
  AddChargeTabs(steps, "09-boleto-list.png", "10-boleto-lookup.png", "PENDING",
                [] { return Newest<TfrmCobrancasBoleto>(); });
  steps.push_back({"11-card-generate.png", [&]() -> QWidget* {
                     Click<QPushButton>(&main, "btnCobrancasCartaoCredito");
                     auto* card = Newest<TfrmCobrancasCartao>();
                     // What the operator types besides the selected customer's data.
                     Child<QLineEdit>(card, "edtCVV")->setText("123");
                     auto* phone = Child<QLineEdit>(card, "edtInfoTelefone");
                     if (phone->text().isEmpty()) phone->setText("4733334444");
                     Child<QComboBox>(card, "cmbParcelas")->setCurrentText("3");
                     Click<QPushButton>(card, "btnAdicionar");
                     return card;
                   }});
  AddChargeTabs(steps, "12-card-list.png", "13-card-lookup.png", "CONFIRMED",
                [] { return Newest<TfrmCobrancasCartao>(); });

  // A PIX subscription made through the form, then the list with its
  // charges and the update form of it.
  steps.push_back({"14-subscription-form.png", [&]() -> QWidget* {
                     Click<QPushButton>(&main, "btnAssinaturas");
                     Click<QPushButton>(Newest<TfrmAssinaturas>(), "btnNovo");
                     auto* form = Newest<TfrmAssinaturasCreate>();
                     Child<QComboBox>(form, "cmbFormaPagamento")->setCurrentText("Pix");
                     Click<QPushButton>(form, "btnAssinar");
                     return form;
                   }});
  steps.push_back({"15-subscription-list.png", [&]() -> QWidget* {
                     auto* list = Newest<TfrmAssinaturas>();
                     Click<QPushButton>(list, "btnPesquisar");
                     auto* grid = Child<TDataGrid>(list, "dbg");
                     if (grid->Table().RowCount() == 0)
                       throw std::runtime_error("the subscription list is empty");
                     grid->ClickCell(0, QStringLiteral("Description"));
                     return list;
                   }});
  steps.push_back(
      {"16-subscription-update.png", [&]() -> QWidget* {
         Child<TDataGrid>(Newest<TfrmAssinaturas>(), "dbg")->ClickCell(0, QStringLiteral("Update"));
         return Newest<TfrmAssinaturasUpdate>();
       }});

  // What follows a charge: the context menu of a card charge's row, then a
  // refunded and an overdue charge of the demo data on their lookup tabs.
  steps.push_back({"17-charge-context-menu.png", []() -> QWidget* {
                     QWidget* card = ShowTab(Newest<TfrmCobrancasCartao>(), "tabConsultarLista");
                     auto* grid = Child<TDataGrid>(card, "dbgMaster");
                     if (grid->Table().RowCount() == 0)
                       throw std::runtime_error("the card list is empty");
                     QMenu* menu = ActionsOf(card)->RowMenu(0).release();  // owned by the screen
                     menu->popup(grid->viewport()->mapToGlobal(QPoint(40, 30)));
                     return menu;
                   }});
  steps.push_back({"18-refunded-charge.png", []() -> QWidget* {
                     return LookUpFirstWithStatus(Newest<TfrmCobrancasCartao>(), "REFUNDED");
                   }});
  steps.push_back({"19-overdue-charge.png", []() -> QWidget* {
                     return LookUpFirstWithStatus(Newest<TfrmCobrancasBoleto>(), "OVERDUE");
                   }});
  QWidget* cancelledList = nullptr;
  // Enough customers for several pages, then the list on its second page.
  steps.push_back({"20-customer-list-paged.png", [&]() -> QWidget* {
                     TQDAsaas client;
                     ApplyEndpoints(client);
                     client.SetAmbiente(TAmbiente::Sandbox);
                     client.SetApiKey(ToStd(Child<QLineEdit>(&main, "edtApiKey")->text()));
                     for (int i = 1; i <= 247; ++i) {
                       TCustomer c;
                       c.Name = "Cliente de Demonstração " + std::to_string(i);
                       c.CpfCnpj = "52998224725";
                       client.CreateCustomer(c);
                     }
                     CloseAll<TfrmClientes>();
                     auto* list =
                         Opened<TfrmClientes>([&] { Click<QPushButton>(&main, "btnClientes"); });
                     Click<QPushButton>(Child<TPagingBar>(list, "PagingBar"), "btnProxima");
                     return list;
                   }});
  // A service that does not answer: the list shows its waiting dialog, the
  // operator cancels, and the list says the search was cancelled.
  steps.push_back({"21-waiting-dialog.png",
                   [&]() -> QWidget* {
                     TSilentPort silent;
                     const TEndpoints saved = Endpoints();
                     TEndpoints stalled = saved;
                     stalled.SandboxRoot =
                         "https://127.0.0.1:" + std::to_string(silent.Port()) + "/api/v3/";
                     SetEndpoints(stalled);
                     QTimer::singleShot(1500, [] {
                       QWidget* dialog = WaitDialog();
                       if (!dialog) return;
                       gShot.emplace(WithDialog(dialog->parentWidget(), dialog));
                       Click<QPushButton>(dialog, "btnCancelar");
                     });
                     CloseAll<TfrmClientes>();
                     cancelledList =
                         Opened<TfrmClientes>([&] { Click<QPushButton>(&main, "btnClientes"); });
                     SetEndpoints(saved);
                     if (!gShot) throw std::runtime_error("no waiting dialog was shown");
                     return cancelledList;
                   },
                   1});
  steps.push_back({"22-customer-list-cancelled.png", [&]() -> QWidget* { return cancelledList; }});

  // A month's spreadsheet: its preview with two rows refused, then the report
  // of sending the others.
  QTemporaryDir sheets;
  steps.push_back(
      {"23-import-preview.png", [&]() -> QWidget* {
         const QDate due = QDate::currentDate().addDays(30);
         const QString day = due.toString(QStringLiteral("dd/MM/yyyy"));
         const QString past =
             QDate::currentDate().addDays(-3).toString(QStringLiteral("dd/MM/yyyy"));
         QFile file(sheets.filePath(QStringLiteral("marco.csv")));
         if (!file.open(QIODevice::WriteOnly))
           throw std::runtime_error("cannot write the sample spreadsheet");
         file.write(QStringLiteral("CPF/CNPJ;Nome;E-mail;Valor;Vencimento;Forma de pagamento;"
                                   "Descrição\r\n"
                                   "529.982.247-25;João Conceição;joao@exemplo.com.br;150,00;%1;"
                                   "boleto;Mensalidade de março\r\n"
                                   "11.222.333/0001-81;Padaria Pão Quente Ltda;;1.234,56;%1;pix;"
                                   "Fornecimento de março\r\n"
                                   "529.982.247-24;Márcia Ávila;;89,90;%1;pix;Aulas de março\r\n"
                                   "168.995.350-09;Ana Souza;ana@exemplo.com.br;89,90;%2;boleto;"
                                   "Aulas de março\r\n"
                                   "168.995.350-09;Ana Souza;ana@exemplo.com.br;89,90;%1;"
                                   "a definir;Aulas de março\r\n")
                        .arg(day, past)
                        .toUtf8());
         file.close();
         seam.FileToOpen = file.fileName();
         Click<QPushButton>(&main, "btnImportarCobrancas");
         auto* window = Newest<TfrmImportacao>();
         Click<QPushButton>(window, "btnAbrir");
         return window;
       }});
  steps.push_back({"24-import-report.png", [&]() -> QWidget* {
                     auto* window = Newest<TfrmImportacao>();
                     seam.YesAnswers = 1;
                     Click<QPushButton>(window, "btnEnviar");
                     if (window->ReportPath().isEmpty())
                       throw std::runtime_error("the import wrote no report");
                     return window;
                   }});

  // The plan of the card charge made in three instalments above.
  steps.push_back({"25-installment-plan.png", []() -> QWidget* {
                     QWidget* card = Newest<TfrmCobrancasCartao>();
                     Child<QComboBox>(card, "cmbParameter")->setCurrentText("status");
                     Child<QLineEdit>(card, "edtvalue")->setText(QStringLiteral("CONFIRMED"));
                     Click<QPushButton>(card, "btnPesquisar");
                     const TTableModel& table = Child<TDataGrid>(card, "dbgMaster")->Table();
                     for (int row = 0; row < table.RowCount(); ++row) {
                       const TPayment* charge = table.Record<TPayment>(row);
                       if (!charge || charge->Installment.empty()) continue;
                       ActionsOf(card)->Run(TChargeAction::ViewInstallment, *charge);
                       return Newest<TfrmParcelamento>();
                     }
                     throw std::runtime_error("no card charge belongs to a plan");
                   }});
  // Money in view: the "Painel", then its statement over the last months.
  steps.push_back({"26-painel.png", [&]() -> QWidget* {
                     Click<QPushButton>(&main, "btnPainel");
                     return Newest<TfrmPainel>();
                   }});
  steps.push_back({"27-extrato.png", [&]() -> QWidget* {
                     Click<QPushButton>(Newest<TfrmPainel>(), "btnExtrato");
                     auto* extrato = Newest<TfrmExtrato>();
                     extrato->SetPeriod(QDate::currentDate().addMonths(-3), QDate::currentDate());
                     Click<QPushButton>(extrato, "btnPesquisar");
                     return extrato;
                   }});
  // A payment link made through its form, shown with its address and QR
  // Code; then the counter's PIX QR Code on a key the walk creates when the
  // account has none.
  steps.push_back(
      {"28-payment-links.png", [&]() -> QWidget* {
         Click<QPushButton>(&main, "btnLinks");
         auto* window = Newest<TfrmLinks>();
         Child<QLineEdit>(window, "edtNome")->setText("Bolo de aniversário (encomenda)");
         Child<QLineEdit>(window, "edtDescricao")->setText("Retirada na loja");
         Child<QLineEdit>(window, "edtValor")->setText("89,90");
         Click<QPushButton>(window, "btnSalvar");
         if (window->EditingId().empty()) throw std::runtime_error("the link was not created");
         return window;
       }});
  steps.push_back({"29-counter-pix-qr.png", [&]() -> QWidget* {
                     Click<QPushButton>(&main, "btnPixLoja");
                     auto* window = Newest<TfrmPixLoja>();
                     if (Child<QComboBox>(window, "cmbChave")->count() == 0) {
                       seam.YesAnswers = 1;
                       Click<QPushButton>(window, "btnNovaChave");
                     }
                     Child<QLineEdit>(window, "edtValor")->setText("25,00");
                     Child<QLineEdit>(window, "edtDescricao")->setText("Balcão");
                     Click<QPushButton>(window, "btnGerar");
                     return window;
                   }});

  ShowScreen(&main);
  int failures = 0;
  for (const TStep& step : steps) {
    QWidget* window = nullptr;
    const int errorsBefore = seam.Errors;
    try {
      window = step.Open();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", step.File, e.what());
    }
    Settle();
    if (!window || seam.Errors != errorsBefore + step.ExpectedErrors) {
      std::fprintf(stderr, "%s: the window did not open cleanly\n", step.File);
      ++failures;
      continue;
    }
    const QString path = out.filePath(QLatin1String(step.File));
    const QPixmap shot = gShot ? *gShot : window->grab();
    gShot.reset();
    if (!shot.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ++failures;
      continue;
    }
    std::printf("%s\n", qPrintable(path));
  }
  return failures == 0 ? 0 : 1;
}
