// A day of use: the application's windows, drawn off screen, against a child
// asaas-sandbox holding a large account. After one warm-up round the
// resident memory is read; then every window is opened and closed round after
// round (kRounds times each), with kSearches searches of the list screens and
// kLoadAlls "Carregar todos" spread over the rounds, and the memory is read
// again. The ratio is the growth over kBudgetMb.
//
// The sandbox runs as a process of its own, over a store seeded beforehand
// through its service, so that only the application's memory is measured.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CobrancasActions.h"
#include "DataGrid.h"
#include "PagingBar.h"
#include "SandboxHarness.h"
#include "SandboxService.h"
#include "ScreenKit.h"
#include "TaxId.h"
#include "uFrmAsaas.h"
#include "uFrmAssinaturas.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmAssinaturasUpdate.h"
#include "uFrmClientes.h"
#include "uFrmClientesCreate.h"
#include "uFrmClientesNotification.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmCobrancasFiltro.h"
#include "uFrmCobrancasPix.h"
#include "uFrmExtrato.h"
#include "uFrmImportacao.h"
#include "uFrmLinks.h"
#include "uFrmPainel.h"
#include "uFrmParcelamento.h"
#include "uFrmPixLoja.h"

namespace {

using namespace QD;

constexpr int kCharges = 6000;  // half PIX, half boleto
constexpr int kCustomers = 300;
// Must not exceed kCustomers: Seed() gives subscription i to customers[i] with no wrap-around.
constexpr int kSubscriptions = 30;
// Counts the warm-up round too, so 199 rounds are measured.
constexpr int kRounds = 200;
constexpr int kSearches = 1000;
constexpr int kLoadAlls = 50;
constexpr double kBudgetMb = 20;

// Message boxes counted, questions answered No, modal windows shown and
// closed at once, the sample spreadsheet picked.
class TDaySeam : public TScreenSeam {
 public:
  // Never reset: Round() fails as soon as this is above zero, so an error shown at any earlier
  // moment of the run also ends the day.
  int Errors = 0;
  std::string FirstError;
  QString FileToOpen;
  void ShowError(QWidget*, const QString& message) override {
    // The count is tested before it is raised, so only the first message is kept; later errors are
    // often mere consequences of it.
    if (Errors++ == 0) FirstError = message.toStdString();
  }
  void ShowMessage(QWidget*, const QString&) override {}
  bool Confirm(QWidget*, const QString&) override { return false; }
  void ShowModal(QWidget* window) override {
    // Returns without waiting for the user, unlike a real modal window. The events processed
    // between show and close let the window lay out and paint, so its drawing cost is part of the
    // measurement.
    ShowScreen(window);
    QCoreApplication::processEvents();
    window->close();
  }
  void OpenUrl(const QString&) override {}
  QString ChooseOpenFile(QWidget*, const QString&, const QString&) override { return FileToOpen; }
};

// The account, written through the sandbox's service into `dir` before any
// server serves it; returns the id of the plan's customer.
class TSeeder {
 public:
  explicit TSeeder(const std::string& dir) {
    Sandbox::TServiceOptions options;
    options.ApiKey = Sandbox::kDemoApiKey;
    options.StorePath = dir + "/sandbox.db";
    FService = std::make_unique<Sandbox::TSandboxService>(options);
  }

  // Handles one request inside this process, with no network. A null body is sent as no body at
  // all, and any status but 200 throws, so a half-seeded account is never measured.
  Sandbox::TJson Send(const std::string& method, const std::string& path,
                      const Sandbox::TJson& body = nullptr) {
    Sandbox::TApiRequest request;
    request.Method = method;
    request.Path = path;
    request.AccessToken = Sandbox::kDemoApiKey;
    if (!body.is_null()) {
      request.Body = body.dump();
      request.HasBody = true;
    }
    const Sandbox::TApiResponse r = FService->Handle(request);
    if (r.Status != 200) throw std::runtime_error(method + " " + path + ": " + r.Body);
    return Sandbox::TJson::parse(r.Body);
  }

  // Customers, charges, subscriptions, a boleto plan, a payment link and a
  // PIX key; returns the id of the plan's customer.
  std::string Seed() {
    const Sandbox::TDay today = FService->CurrentDay();
    std::vector<std::string> customers;
    // The nine-digit bases run from 100000000 to 102367781 and are all different; a CPF is nine
    // such digits followed by two check digits. LoadAll() on the customer list needs more
    // customers than one page holds.
    for (int i = 0; i < kCustomers; ++i)
      customers.push_back(Send(
          "POST", "/v3/customers",
          {{"name", "Cliente do Dia " + std::to_string(i)},
           {"email", "cliente" + std::to_string(i) + "@example.com"},
           {"cpfCnpj", Sandbox::CompleteCpfCnpj(std::to_string(100000000 + i * 7919))}})["id"]);
    // Charge 301, for example, goes to customers[1] as PIX, with value 311, due in two days. Each
    // customer gets 20 charges, all of one billing type because kCustomers is even. Due dates run
    // from 1 to 60 days ahead.
    for (int i = 0; i < kCharges; ++i)
      Send("POST", "/v3/payments",
           {{"customer", customers[static_cast<size_t>(i % kCustomers)]},
            {"billingType", i % 2 ? "PIX" : "BOLETO"},
            {"value", 10 + i % 500},
            {"dueDate", Sandbox::FormatIsoDate(today + 1 + i % 60)},
            {"description", "Pedido " + std::to_string(i)}});
    for (int i = 0; i < kSubscriptions; ++i)
      Send("POST", "/v3/subscriptions",
           {{"customer", customers[static_cast<size_t>(i)]},
            {"billingType", "BOLETO"},
            {"value", 49.9},
            {"nextDueDate", Sandbox::FormatIsoDate(today + 5)},
            {"cycle", "MONTHLY"},
            {"description", "Plano " + std::to_string(i)}});
    // This customer gets no other charge, so a search by its id lists the plan's charges alone.
    // Round() relies on that when it takes row 0 as a charge with an Installment.
    const std::string planCustomer = Send(
        "POST", "/v3/customers",
        {{"name", "Cliente do Carnê"}, {"cpfCnpj", Sandbox::CompleteCpfCnpj("529982247")}})["id"];
    Send("POST", "/v3/payments",
         {{"customer", planCustomer},
          {"billingType", "BOLETO"},
          {"installmentCount", 6},
          {"installmentValue", 75},
          {"dueDate", Sandbox::FormatIsoDate(today + 10)},
          {"description", "Carnê"}});
    Send("POST", "/v3/paymentLinks",
         {{"name", "Bolo de aniversário"},
          {"billingType", "UNDEFINED"},
          {"chargeType", "DETACHED"},
          {"dueDateLimitDays", 10},
          {"value", 89.9}});
    // Round() clicks btnGerar without creating a key first, and the seam answers No to questions,
    // so the key has to exist beforehand.
    Send("POST", "/v3/pix/addressKeys", {{"type", "EVP"}});
    return planCustomer;
  }

 private:
  std::unique_ptr<Sandbox::TSandboxService> FService;
};

double ResidentMb() {
  // Gives freed heap memory back to the system first; otherwise blocks the allocator merely keeps
  // for reuse would count as growth.
  malloc_trim(0);
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The first two numbers of statm are the total and the resident size, both in pages. With
    // 4096-byte pages, 25600 resident pages come out as 100 MB.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Lets queued work run, deferred deletes included.
void Settle() {
  // processEvents() alone leaves deferred deletes waiting, as this program never enters the
  // application's main loop, so they are sent by hand. Handlers and destructors may queue further
  // work, hence several passes.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The newest visible top-level window of class T.
template <class T>
T* Newest() {
  // Keeps the last match in Qt's list. A round closes its windows before the next one starts, so
  // normally just one window of each class is visible and the order does not matter.
  T* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) found = t;
  // Never returns null, so a call whose result is ignored still checks that the click before it
  // opened the window.
  if (!found) throw std::runtime_error(std::string("window not open: ") + typeid(T).name());
  return found;
}

template <class T = QWidget>
T* Child(QWidget* window, const char* name) {
  // Searches the whole tree below the window, which must not be null. The default T suits a
  // container that is only searched further, like the paging bar in LoadAll().
  auto* child = window->findChild<T*>(QLatin1String(name));
  if (!child) throw std::runtime_error(std::string("no control ") + name);
  return child;
}

// The button's handler runs inside click(), and callers read the resulting tables straight
// afterwards. Qt ignores click() on a disabled button without any error, so callers check the
// outcome where it matters.
void Click(QWidget* window, const char* button) { Child<QPushButton>(window, button)->click(); }

TChargeActions* ActionsOf(QWidget* window) {
  // Looks at direct children only, so the actions object must be parented to the screen itself.
  for (QObject* child : window->children())
    if (auto* actions = dynamic_cast<TChargeActions*>(child)) return actions;
  throw std::runtime_error("the screen has no charge actions");
}

// Searches a charge screen's list by one parameter.
void SearchCharges(QWidget* screen, const QString& parameter, const QString& value) {
  // On a combo box that is not editable, a text missing from its items leaves the previous choice
  // in place, so the parameter must match an item exactly.
  Child<QComboBox>(screen, "cmbParameter")->setCurrentText(parameter);
  Child<QLineEdit>(screen, "edtvalue")->setText(value);
  Click(screen, "btnPesquisar");
}

// "Carregar todos" of the list shown in `grid`; more than one page must come.
void LoadAll(QWidget* screen, const char* grid) {
  Click(Child(screen, "PagingBar"), "btnCarregarTodos");
  if (Child<TDataGrid>(screen, grid)->Table().RowCount() <= TQDAsaas::kMaxPageSize)
    throw std::runtime_error(std::string("\"Carregar todos\" left one page in ") + grid);
}

// Looks up the first charge of the screen's list on its lookup tab.
void LookUpFirst(QWidget* screen) {
  // Reads what the last search left in the grid, so a search that finds something must come first.
  const TTableModel& table = Child<TDataGrid>(screen, "dbgMaster")->Table();
  if (table.RowCount() == 0) throw std::runtime_error("empty charge list");
  Child<QLineEdit>(screen, "edtId")->setText(table.Text(0, QStringLiteral("Id")));
  Click(screen, "btnPesquisaCobranca");
}

class TDay {
 public:
  TDay(TfrmAsaas& main, TDaySeam& seam, QString planCustomer)
      : FMain(main), FSeam(seam), FPlanCustomer(std::move(planCustomer)) {}

  // These totals run on across rounds. Round() also uses Searches and LoadAlls to pick the next
  // step, so resetting them would change which kinds get run. Only steps from its two lists count,
  // not the searches made while opening windows.
  int Searches = 0;
  int LoadAlls = 0;
  int Opened = 0;

  // Every window opened and closed once; `searches` searches and
  // `loadAlls` "Carregar todos" while they are open (each kind once when
  // negative).
  void Round(int searches, int loadAlls) {
    // The steps hold pointers to this round's windows, so the lists are rebuilt each round and
    // must run before the windows are closed.
    std::vector<std::function<void()>> searchSteps;
    std::vector<std::function<void()>> loadSteps;

    Click(&FMain, "btnClientes");
    auto* clientes = Newest<TfrmClientes>();
    Click(clientes, "btnNovo");
    Newest<TfrmClientesCreate>();
    Child<TDataGrid>(clientes, "dbg")->ClickCell(0, QStringLiteral("Notification"));
    Newest<TfrmClientesNotification>();
    Opened += 3;
    searchSteps.push_back([clientes] { Click(clientes, "btnPesquisar"); });
    loadSteps.push_back([clientes] { LoadAll(clientes, "dbg"); });

    Click(&FMain, "btnCobrancasPix");
    auto* pix = Newest<TfrmCobrancasPix>();
    SearchCharges(pix, QStringLiteral("status"), QStringLiteral("PENDING"));
    LookUpFirst(pix);
    Click(&FMain, "btnCobrancasCartaoCredito");
    auto* cartao = Newest<TfrmCobrancasCartao>();
    Click(&FMain, "btnCobrancasBoleto");
    auto* boleto = Newest<TfrmCobrancasBoleto>();
    SearchCharges(boleto, QStringLiteral("customer"), FPlanCustomer);
    // Row 0 belongs to the plan only because the search just above filtered by its customer. The
    // record is used at once, before a later search step refills this list.
    const TPayment* plan = Child<TDataGrid>(boleto, "dbgMaster")->Table().Record<TPayment>(0);
    if (!plan || plan->Installment.empty()) throw std::runtime_error("no plan charge listed");
    ActionsOf(boleto)->Run(TChargeAction::ViewInstallment, *plan);
    Newest<TfrmParcelamento>();
    Opened += 4;
    searchSteps.push_back(
        [pix] { SearchCharges(pix, QStringLiteral("status"), QStringLiteral("PENDING")); });
    searchSteps.push_back(
        [boleto] { SearchCharges(boleto, QStringLiteral("status"), QStringLiteral("PENDING")); });
    searchSteps.push_back(
        [cartao] { SearchCharges(cartao, QStringLiteral("status"), QStringLiteral("PENDING")); });
    // Searches again first, because the list may show something else by now: the boleto grid, for
    // one, starts with the plan's few charges, too few for LoadAll().
    loadSteps.push_back([pix] {
      SearchCharges(pix, QStringLiteral("status"), QStringLiteral("PENDING"));
      LoadAll(pix, "dbgMaster");
    });
    loadSteps.push_back([boleto] {
      SearchCharges(boleto, QStringLiteral("status"), QStringLiteral("PENDING"));
      LoadAll(boleto, "dbgMaster");
    });

    Click(&FMain, "btnAssinaturas");
    auto* assinaturas = Newest<TfrmAssinaturas>();
    Click(assinaturas, "btnNovo");
    Newest<TfrmAssinaturasCreate>();
    Child<TDataGrid>(assinaturas, "dbg")->ClickCell(0, QStringLiteral("Update"));
    Newest<TfrmAssinaturasUpdate>();
    Opened += 3;
    searchSteps.push_back([assinaturas] { Click(assinaturas, "btnPesquisar"); });

    Click(&FMain, "btnImportarCobrancas");
    // Reads the sample sheet through the seam's FileToOpen. The rows are never sent, so the
    // account does not grow from round to round.
    Click(Newest<TfrmImportacao>(), "btnAbrir");
    Click(&FMain, "btnPainel");
    auto* painel = Newest<TfrmPainel>();
    Click(painel, "btnExtrato");
    auto* extrato = Newest<TfrmExtrato>();
    painel->sliceClick(TBillingType::BOLETO);
    Newest<TfrmCobrancasFiltro>();
    Opened += 4;
    searchSteps.push_back([extrato] {
      extrato->SetPeriod(QDate::currentDate().addMonths(-3), QDate::currentDate());
      Click(extrato, "btnPesquisar");
    });

    Click(&FMain, "btnLinks");
    auto* links = Newest<TfrmLinks>();
    Click(&FMain, "btnPixLoja");
    auto* pixLoja = Newest<TfrmPixLoja>();
    Child<QLineEdit>(pixLoja, "edtValor")->setText(QStringLiteral("25,00"));
    Child<QLineEdit>(pixLoja, "edtDescricao")->setText(QStringLiteral("Balcão"));
    Click(pixLoja, "btnGerar");
    Click(&FMain, "btnConfiguracoes");
    Opened += 3;
    searchSteps.push_back([links] { Click(links, "btnPesquisar"); });

    // The warm-up passes -1 and so runs all seven kinds of search and all three kinds of load.
    if (searches < 0) searches = static_cast<int>(searchSteps.size());
    if (loadAlls < 0) loadAlls = static_cast<int>(loadSteps.size());
    for (int i = 0; i < searches; ++i) {
      // The running total picks the step, so the kinds take turns across rounds. After the
      // warm-up's 7 searches, round 1 runs steps 0 to 3, and round 2 goes on with 4, 5, 6, 0 and
      // 1.
      searchSteps[static_cast<size_t>(Searches % static_cast<int>(searchSteps.size()))]();
      ++Searches;
    }
    for (int i = 0; i < loadAlls; ++i) {
      loadSteps[static_cast<size_t>(LoadAlls % static_cast<int>(loadSteps.size()))]();
      ++LoadAlls;
    }
    // Queued work runs before the check, so that an error it shows is blamed on this round.
    Settle();
    if (FSeam.Errors > 0) throw std::runtime_error("error shown: " + FSeam.FirstError);
    // The loop walks a copy of Qt's list, and Qt's delete-on-close only queues the deletion, so
    // the pointers stay valid until Settle() below carries it out.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != &FMain && w->isVisible()) w->close();
    Settle();
  }

  // Windows other than the main one that still exist.
  static int Remaining(const QWidget* main) {
    // Hidden windows count as well: a screen that was closed but never deleted is exactly what
    // this figure reveals.
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != main && dynamic_cast<TScreenForm*>(w)) ++n;
    return n;
  }

 private:
  TfrmAsaas& FMain;
  TDaySeam& FSeam;
  QString FPlanCustomer;
};

// The whole day, its figures into the state's counters.
void RunDay(benchmark::State& state) {
  // Declared first so that it is removed last, after the windows and the child process that use
  // its files are gone.
  QTemporaryDir dir;
  // The seeder is a temporary, destroyed at the end of this statement, so its service has let go
  // of the store before the child process starts on the same folder.
  const std::string planCustomer = TSeeder(dir.path().toStdString()).Seed();
  malloc_trim(0);
  // A process of its own, so that the sandbox's memory is not counted as the
  // application's. A day's requests stay far below the service's real quota;
  // the bench measures memory, not the quota.
  Sandbox::Testing::TChildSandbox sandbox(
      {"--port", "0", "--dir", dir.path().toStdString(), "--api-key", Sandbox::kDemoApiKey,
       "--quota", "1000000000"},
      Sandbox::Testing::TChildSandbox::TLog::Discard);
  // Port 0 leaves the choice of port to the system, so the address is known only once the child
  // has reported it.
  const std::map<std::string, std::string> started = sandbox.ReadStart(std::chrono::seconds(60));
  const auto value = [&started](const std::string& name) {
    const auto it = started.find(name);
    if (it == started.end() || it->second.empty())
      throw std::runtime_error("asaas-sandbox did not start (" SANDBOX_PROGRAM ")");
    return it->second;
  };

  QFile ini(dir.filePath(QStringLiteral("config.ini")));
  if (!ini.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write config.ini");
  ini.write(("[LOCAL]\nAPI_KEY=" + std::string(Sandbox::kDemoApiKey) +
             "\nAMBIENTE=Sandbox\nSANDBOX_ROOT=" + value("API_ROOT") +
             "\nCA_FILE=" + value("CA_FILE") + "\n")
                .c_str());
  ini.close();
  // A date in the past would make the import refuse the rows, so it is worked out from today.
  const QDate due = QDate::currentDate().addDays(30);
  QFile sheet(dir.filePath(QStringLiteral("dia.csv")));
  if (!sheet.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write dia.csv");
  sheet.write(QStringLiteral("CPF/CNPJ;Nome;E-mail;Valor;Vencimento;Forma de pagamento;"
                             "Descrição\r\n"
                             "529.982.247-25;João Conceição;joao@exemplo.com.br;150,00;%1;"
                             "boleto;Mensalidade\r\n"
                             "11.222.333/0001-81;Padaria Pão Quente Ltda;;1.234,56;%1;pix;"
                             "Fornecimento\r\n")
                  .arg(due.toString(QStringLiteral("dd/MM/yyyy")))
                  .toUtf8());
  sheet.close();

  TDaySeam seam;
  seam.FileToOpen = sheet.fileName();
  // Installed before the main window is built and, by reverse destruction order, removed after it
  // is gone, so no real message box can block the run.
  TScopedSeam scoped(seam);
  TfrmAsaas main(ini.fileName(), nullptr, dir.filePath(QStringLiteral("user.ini")));
  main.show();
  TDay day(main, seam, QString::fromStdString(planCustomer));

  // The warm-up round does each kind of search and load once; the rest are
  // spread evenly over the measured rounds.
  day.Round(-1, -1);
  // The warm-up's own steps are taken off: 1000 - 7 leaves 993 searches, and 50 - 3 leaves 47
  // loads.
  const int searches = kSearches - day.Searches;
  const int loads = kLoadAlls - day.LoadAlls;
  // The difference of two rounded-down running totals, so the shares add up to exactly `total`.
  // For 993 searches over 199 rounds, round 1 gets 4 and round 2 gets 9 - 4 = 5; for 47 loads, the
  // first falls in round 5.
  const auto share = [](int total, int round) {
    return total * round / (kRounds - 1) - total * (round - 1) / (kRounds - 1);
  };
  // Read after the warm-up, so caches and libraries loaded on first use are not taken for growth.
  const double before = ResidentMb();
  double middle = before;
  for (int r = 1; r < kRounds; ++r) {
    day.Round(share(searches, r), share(loads, r));
    // Splits the growth: memory that levels off shows little in the second half, while a steady
    // leak keeps adding to it.
    if (r == kRounds / 2) middle = ResidentMb();
  }
  const double after = ResidentMb();
  // Growth of 10 MB gives 0.5; above 1 the budget is exceeded.
  state.counters["ratio"] = (after - before) / kBudgetMb;
  state.counters["goal"] = 1;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_after_mb"] = after;
  state.counters["growth_second_half_mb"] = after - middle;
  state.counters["windows_opened"] = day.Opened;
  state.counters["searches"] = day.Searches;
  state.counters["load_alls"] = day.LoadAlls;
  // Counted while the main window is still alive, since it is the one left out.
  state.counters["windows_left"] = TDay::Remaining(&main);
}

void BM_DayOfUse(benchmark::State& state) {
  for (auto _ : state) {
    try {
      RunDay(state);
    } catch (const std::exception& e) {
      // Reports the failure as this benchmark's error, so an exception does not end the program.
      state.SkipWithError(e.what());
    }
  }
}
// One iteration is already a whole day; without the fixed count the library would choose how often
// to repeat it.
BENCHMARK(BM_DayOfUse)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is built, which loads the platform plugin. A value already in
  // the environment wins, so the windows can be watched on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never the operator's keyring or settings.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qd-no-session-bus");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  // Amounts such as "25,00" are typed with a decimal comma. Widgets take the default locale when
  // they are created, so it is set before any exist.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
