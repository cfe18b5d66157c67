// asaas: the payment service's API from the command line, for operators'
// scripts and exports. Exit status: 0 done, 1 the service refused, 2 usage,
// 3 the service could not be reached or its reply read, 4 a local file could
// not be written.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CliRecords.h"
#include "CliSettings.h"
#include "CliStream.h"
#include "CmdFinance.h"
#include "CmdLinks.h"
#include "CmdImport.h"
#include "CmdWebhooks.h"
#include "CmdInstallments.h"
#include "QDAsaas.h"
#include "QDDateTime.h"

#ifdef QD_CLI_WITH_PNG
#include "QDAsaasAux.h"
#endif
#ifdef QD_CLI_WITH_KEYSTORE
#include <QCoreApplication>

#include "KeyStore.h"
#endif

namespace QD::Cli {
namespace {

// A request the tool refuses before sending anything.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A local file that could not be written.
class ELocalFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Values of the options that apply to every command, filled by app.parse() through the references
// DefineGlobal binds. Only Production is read when Run picks the environment; Sandbox lets a
// script spell out the default and makes the pair conflict when both are given.
struct TGlobal {
  bool Sandbox = false;
  bool Production = false;
  std::string ConfigFile;
  std::string ApiRoot;
  std::string CaFile;
  bool Json = false;
  bool Csv = false;
  std::string CsvSep = ";";
  bool All = false;
  int Connections = TQDAsaas::kDefaultPageConnections;
  // Optional rather than 0, so that an explicit --offset 0 still goes out as "offset=0" while an
  // absent option adds nothing to the query.
  std::optional<int> Limit;
  std::optional<int> Offset;
  std::vector<std::string> Filters;

  // Call it only after parsing, since before that it sees the defaults. JSON would win over CSV,
  // but the two flags exclude each other, and with neither the result is a table.
  TOutputOptions Output() const {
    TOutputOptions o;
    o.Format = Json ? TFormat::Json : Csv ? TFormat::Csv : TFormat::Table;
    // front() needs a non-empty string: the default is ";" and the IsMember check on --csv-sep
    // admits only ";" or ",".
    o.CsvSeparator = CsvSep.front();
    return o;
  }
};

// A query value: unreserved characters as they are, every other byte escaped.
std::string Escape(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The filters of a list: the named options, then each --filter key=value.
class TFilters {
 public:
  // An empty value means the option was not given, so nothing is added and callers can pass each
  // option without testing it. The key is written as it stands; only the value is escaped, so a
  // key that comes from the user must be escaped first, as AddRaw does.
  void Add(const std::string& key, const std::string& value) {
    if (value.empty()) return;
    if (!FText.empty()) FText += '&';
    FText += key + '=' + Escape(value);
  }
  // Splits at the first '=', so the value may contain more of them: "a=b=c" gives "a=b%3Dc". A
  // pair with no '=' or with nothing before it is refused; "a=" passes the check but Add then
  // drops it for its empty value.
  void AddRaw(const std::vector<std::string>& pairs) {
    for (const std::string& p : pairs) {
      const auto eq = p.find('=');
      if (eq == std::string::npos || eq == 0)
        throw EUsage("--filter espera chave=valor, recebeu \"" + p + "\"");
      Add(Escape(p.substr(0, eq)), p.substr(eq + 1));
    }
  }
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
};

// The option's name is passed in only for the message. The EUsage thrown here ends in exit status
// 2; called from a subcommand's callback, it leaves through app.parse() before any key is looked
// up or request sent.
double ParseMoney(const std::string& text, const char* option) {
  if (const auto value = MoneyOf(text)) return *value;
  throw EUsage(std::string(option) + " espera um valor como 150,50; recebeu \"" + text + "\"");
}

// Same contract as ParseMoney: a day or an EUsage naming the option, so callers never handle a
// missing date themselves.
TDate ParseDate(const std::string& text, const char* option) {
  if (const auto day = DayOf(text)) return *day;
  throw EUsage(std::string(option) + " espera uma data AAAA-MM-DD ou DD/MM/AAAA; recebeu \"" +
               text + "\"");
}

// The list of accepted names in the message is joined from the enum's own identifier table, so a
// new enumerator listed there shows up in the error without a change here.
template <class E>
TEnumValue<E> ParseEnum(const std::string& text, const char* option) {
  if (auto e = EnumFromIdentifier<E>(text)) return *e;
  std::string names;
  for (auto n : TEnumIdentifiers<E>::Names) names += (names.empty() ? "" : ", ") + std::string(n);
  throw EUsage(std::string(option) + " espera um de: " + names + "; recebeu \"" + text + "\"");
}

// A bar on standard error while --all fetches pages, only when someone watches it.
class TProgress {
 public:
  // The terminal test is on standard error, not standard output, so the bar still shows when the
  // records are redirected to a file and disappears when the errors are.
  TProgress() : FShow(isatty(STDERR_FILENO) == 1) {}
  void Update(std::size_t done, int total) {
    if (!FShow) return;
    constexpr int kWidth = 30;
    // The ratio is capped at 1, because a larger one would make kWidth - filled negative and,
    // converted to a size, a huge string. 50 of 200 gives 7.5, cut to 7 marks and 23 dots; a total
    // of 0 or less draws an empty bar instead of dividing by it.
    const int filled =
        total > 0 ? static_cast<int>(kWidth * std::min<double>(1, double(done) / total)) : 0;
    // The carriage return redraws over the same line, and the flush shows it at once as no newline
    // follows.
    std::cerr << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
              << done << " de " << total << " registros" << std::flush;
  }
  // Ends the bar's line even when a fetch throws, so that the error message printed by Fail starts
  // on a line of its own.
  ~TProgress() {
    if (FShow) std::cerr << '\n';
  }

 private:
  bool FShow;
};

// Shared by the list commands of customers, payments, subscriptions and a subscription's payments.
// `get` fetches one page for a query text, and `fields` decides both the columns and how a record
// becomes a row, so headings and values stay in step.
template <class T>
void RunList(TQDAsaas& asaas, const TGlobal& g,
             const std::function<TPage<T>(const std::string&)>& get, const TFilters& filters,
             const std::vector<TField<T>>& fields) {
  if (g.All) {
    // Each page is written as soon as the pages before it are in.
    TListStream stream(std::cout, ColumnsOf(fields), g.Output());
    TProgress progress;
    // Counts the records already handed to the stream. It lives outside the callback because each
    // call receives all records so far, not just the new ones: after a first call with 100
    // records, a second with 200 writes only indexes 100 to 199.
    std::size_t written = 0;
    // The filters stay the same for each page and only the offset changes. If a fetch throws,
    // Finish is skipped and the rows already written stay on standard output, so a script must
    // look at the exit status to know whether the export is complete.
    asaas.FetchAllPagesParallel<T>(
        [&](int offset) { return get(TQDAsaas::PageFilters(filters.Text(), offset)); },
        [&](const std::vector<T>& soFar, int total) {
          std::vector<TRow> rows;
          rows.reserve(soFar.size() - written);
          for (; written < soFar.size(); ++written) rows.push_back(RowOf(fields, soFar[written]));
          stream.Add(rows);
          progress.Update(soFar.size(), total);
          return true;
        });
    // Closes the output once the last rows are in; it must come after the fetch has returned.
    stream.Finish();
    return;
  }
  // Works on a copy because the caller's filters are const. Without --limit or --offset neither is
  // sent, and the page size is left to the service.
  TFilters paged = filters;
  if (g.Limit) paged.Add("limit", std::to_string(*g.Limit));
  if (g.Offset) paged.Add("offset", std::to_string(*g.Offset));
  TPage<T> page = get(paged.Text());
  // The hint that more records exist goes to standard error, so it never mixes with the JSON or
  // CSV a script reads from standard output.
  if (page.HasMore)
    std::cerr << "asaas: " << page.Records.size() << " de " << page.TotalCount
              << " registros; --all busca todos, --offset a partir de outro\n";
  WriteList(std::cout, ColumnsOf(fields), RowsOf(fields, page.Records), g.Output());
}

// Prints a single record with the same field table the lists use, so `get`, `create` and `list`
// show the same columns for a type.
template <class T>
void PrintRecord(const TGlobal& g, const std::vector<TField<T>>& fields, const T& record) {
  WriteRecord(std::cout, ColumnsOf(fields), RowOf(fields, record), g.Output());
}

// One text result (payload, digitable line) with the charge it belongs to.
void PrintValue(const TGlobal& g, const std::string& id, const char* name, const std::string& v) {
  TColumns columns{{"id", name}, {false, true}};
  TRow row{{TValue{TValueKind::Text, id, 0, false}, TValue{TValueKind::Text, v, 0, false}}};
  // As a table the bare value is printed alone, ready to be copied or piped; the id is included
  // only in JSON and CSV.
  if (g.Json || g.Csv)
    WriteRecord(std::cout, columns, row, g.Output());
  else
    std::cout << v << '\n';
}

// Call it only after the delete call has returned: it reports deleted = true without asking the
// service, and a refusal reaches Run as an exception before this point.
void PrintDeleted(const TGlobal& g, const std::string& id) {
  TColumns columns{{"id", "deleted"}, {true, true}};
  TRow row{{TValue{TValueKind::Text, id, 0, false}, TValue{TValueKind::Boolean, {}, 0, true}}};
  if (g.Json || g.Csv)
    WriteRecord(std::cout, columns, row, g.Output());
  else
    std::cout << "excluído: " << id << '\n';
}

// CLI11's help in Portuguese.
class TFormatter : public CLI::Formatter {
 public:
  // CLI11 looks its headings up by these English words, so the first argument of each label must
  // match the library's text exactly; a misspelled one would leave the English heading in the
  // help.
  TFormatter() {
    label("Usage", "Uso");
    label("OPTIONS", "OPÇÕES");
    label("SUBCOMMAND", "SUBCOMANDO");
    label("SUBCOMMANDS", "SUBCOMANDOS");
    label("Positionals", "Argumentos");
    label("REQUIRED", "EXIGIDO");
    label("Env", "Variável");
    label("Needs", "Requer");
    label("Excludes", "Exclui");
    column_width(34);
  }
};

// A name without dashes makes this a positional argument: `customers get cus_1`, not `--id cus_1`.
// CLI11 keeps a reference to `id`, so the string must outlive the parse.
void AddId(CLI::App* sub, std::string& id, const std::string& what) {
  sub->add_option("id", id, what)->required()->type_name("ID");
}

// The state shared by all commands defined in this file. Options and callbacks hold references
// into it, so it must stay in place from the Define calls until the action has run; Run keeps it
// as a local. Several subcommands bind the same string, such as Id or Customer, which works
// because require_subcommand(1) lets just one of them be chosen per run.
struct TCommandLine {
  TGlobal G;
  // What the chosen subcommand does with a ready client.
  std::function<void(TQDAsaas&)> Action;
  // The exit status of an action that finished without an exception.
  int ExitStatus = 0;

  // Option values of the subcommands.
  std::string Id, Name, CpfCnpj, Email, Phone, MobilePhone, Address, AddressNumber, Complement,
      Province, PostalCode, ExternalReference, Observations, Customer, BillingType, Value, DueDate,
      Description, Status, Cycle, EndDate, RemoteIp, Subscription, Png;
  bool NotificationDisabled = false;
  // Stays 0 when --max-payments is not given, and is copied to the subscription as it is.
  int MaxPayments = 0;
};

// Sets the pattern the other Define functions follow: a callback runs inside app.parse() and only
// stores an Action; Run calls that Action later, once the client has its key and roots. No request
// can therefore be sent from a callback.
void DefineCustomers(CLI::App& app, TCommandLine& c) {
  CLI::App* customers = Command(app, "customers", "Clientes");
  customers->require_subcommand(1);

  CLI::App* list = Command(*customers, "list", "Lista clientes");
  list->add_option("--name", c.Name, "Filtra pelo nome")->type_name("TEXTO");
  list->add_option("--cpf-cnpj", c.CpfCnpj, "Filtra pelo CPF ou CNPJ")->type_name("TEXTO");
  list->add_option("--email", c.Email, "Filtra pelo e-mail")->type_name("TEXTO");
  list->callback([&c] {
    // The strings are read when the action runs, through the reference to c. The named options
    // come first and --filter after them, so a key given both ways appears twice in the query.
    c.Action = [&c](TQDAsaas& a) {
      TFilters f;
      f.Add("name", c.Name);
      f.Add("cpfCnpj", c.CpfCnpj);
      f.Add("email", c.Email);
      f.AddRaw(c.G.Filters);
      RunList<TCustomer>(
          a, c.G, [&a](const std::string& q) { return a.GetPageCustomers(q); }, f,
          CustomerFields());
    };
  });

  CLI::App* get = Command(*customers, "get", "Mostra um cliente");
  AddId(get, c.Id, "Identificador do cliente (cus_…)");
  get->callback([&c] {
    c.Action = [&c](TQDAsaas& a) { PrintRecord(c.G, CustomerFields(), a.GetCustomer(c.Id)); };
  });

  CLI::App* create = Command(*customers, "create", "Cadastra um cliente");
  create->add_option("--name", c.Name, "Nome")->required()->type_name("TEXTO");
  create->add_option("--cpf-cnpj", c.CpfCnpj, "CPF ou CNPJ, só dígitos")
      ->required()
      ->type_name("TEXTO");
  create->add_option("--email", c.Email, "E-mail")->type_name("TEXTO");
  create->add_option("--phone", c.Phone, "Telefone fixo")->type_name("TEXTO");
  create->add_option("--mobile-phone", c.MobilePhone, "Celular")->type_name("TEXTO");
  create->add_option("--address", c.Address, "Logradouro")->type_name("TEXTO");
  create->add_option("--address-number", c.AddressNumber, "Número")->type_name("TEXTO");
  create->add_option("--complement", c.Complement, "Complemento")->type_name("TEXTO");
  create->add_option("--province", c.Province, "Bairro")->type_name("TEXTO");
  create->add_option("--postal-code", c.PostalCode, "CEP")->type_name("TEXTO");
  create->add_option("--external-reference", c.ExternalReference, "Referência externa")
      ->type_name("TEXTO");
  create->add_option("--observations", c.Observations, "Observações")->type_name("TEXTO");
  create->add_flag("--notification-disabled", c.NotificationDisabled,
                   "Desativa as notificações do cliente");
  create->callback([&c] {
    // Unlike a payment, a customer has no amount, date or enum to convert, so the record can be
    // built when the action runs. CreateCustomer takes the record itself, and the same object is
    // printed after the call.
    c.Action = [&c](TQDAsaas& a) {
      TCustomer r;
      r.Name = c.Name;
      r.CpfCnpj = c.CpfCnpj;
      r.Email = c.Email;
      r.Phone = c.Phone;
      r.MobilePhone = c.MobilePhone;
      r.Address = c.Address;
      r.AddressNumber = c.AddressNumber;
      r.Complement = c.Complement;
      r.Province = c.Province;
      r.PostalCode = c.PostalCode;
      r.ExternalReference = c.ExternalReference;
      r.Observations = c.Observations;
      r.NotificationDisabled = c.NotificationDisabled;
      a.CreateCustomer(r);
      PrintRecord(c.G, CustomerFields(), r);
    };
  });

  CLI::App* del = Command(*customers, "delete", "Exclui um cliente");
  AddId(del, c.Id, "Identificador do cliente (cus_…)");
  del->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      a.DeleteCustomer(c.Id);
      PrintDeleted(c.G, c.Id);
    };
  });
}

// The charge commands. `list` passes --billing-type and --status on as typed, leaving unknown
// names to the service, while `create` checks its billing type against the enum.
void DefinePayments(CLI::App& app, TCommandLine& c) {
  CLI::App* payments = Command(app, "payments", "Cobranças");
  payments->require_subcommand(1);

  CLI::App* list = Command(*payments, "list", "Lista cobranças");
  list->add_option("--customer", c.Customer, "Filtra pelo cliente (cus_…)")->type_name("ID");
  list->add_option("--subscription", c.Subscription, "Filtra pela assinatura (sub_…)")
      ->type_name("ID");
  list->add_option("--billing-type", c.BillingType, "Filtra pela forma de pagamento")
      ->type_name("TIPO");
  list->add_option("--status", c.Status, "Filtra pela situação (PENDING, RECEIVED, …)")
      ->type_name("SITUAÇÃO");
  list->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      TFilters f;
      f.Add("customer", c.Customer);
      f.Add("subscription", c.Subscription);
      f.Add("billingType", c.BillingType);
      f.Add("status", c.Status);
      f.AddRaw(c.G.Filters);
      RunList<TPayment>(
          a, c.G, [&a](const std::string& q) { return a.GetPagePayments(q); }, f, PaymentFields());
    };
  });

  CLI::App* get = Command(*payments, "get", "Mostra uma cobrança");
  AddId(get, c.Id, "Identificador da cobrança (pay_…)");
  get->callback([&c] {
    c.Action = [&c](TQDAsaas& a) { PrintRecord(c.G, PaymentFields(), a.GetPayment(c.Id)); };
  });

  CLI::App* create = Command(*payments, "create", "Gera uma cobrança");
  create->add_option("--customer", c.Customer, "Cliente (cus_…)")->required()->type_name("ID");
  create->add_option("--billing-type", c.BillingType, "BOLETO, PIX, CREDIT_CARD ou UNDEFINED")
      ->required()
      ->type_name("TIPO");
  create->add_option("--value", c.Value, "Valor em reais (150,50)")->required()->type_name("VALOR");
  create->add_option("--due-date", c.DueDate, "Vencimento (AAAA-MM-DD)")
      ->required()
      ->type_name("DATA");
  create->add_option("--description", c.Description, "Descrição")->type_name("TEXTO");
  create->add_option("--external-reference", c.ExternalReference, "Referência externa")
      ->type_name("TEXTO");
  create->add_option("--remote-ip", c.RemoteIp, "IP do pagador (cartão)")->type_name("IP");
  create->callback([&c] {
    // The record is built in the callback, not in the action, so a bad amount, date or type is
    // refused with status 2 while parsing, before the key is looked up.
    TPayment r;
    r.Customer = c.Customer;
    r.BillingType = ParseEnum<TBillingType>(c.BillingType, "--billing-type");
    r.Value = ParseMoney(c.Value, "--value");
    r.DueDate = ParseDate(c.DueDate, "--due-date");
    r.Description = c.Description;
    r.ExternalReference = c.ExternalReference;
    r.RemoteIp = c.RemoteIp;
    // The record is captured by value because the callback's local is gone when the action runs;
    // `mutable` lets CreatePayment change that copy, which is then printed.
    c.Action = [&c, r](TQDAsaas& a) mutable {
      a.CreatePayment(r);
      PrintRecord(c.G, PaymentFields(), r);
    };
  });

  CLI::App* del = Command(*payments, "delete", "Exclui uma cobrança");
  AddId(del, c.Id, "Identificador da cobrança (pay_…)");
  del->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      a.DeletePayment(c.Id);
      PrintDeleted(c.G, c.Id);
    };
  });

  CLI::App* pix = Command(*payments, "pix", "Mostra o PIX copia-e-cola de uma cobrança");
  AddId(pix, c.Id, "Identificador da cobrança (pay_…)");
  pix->add_option("--png", c.Png, "Grava também o QR Code em PNG neste arquivo")
      ->type_name("ARQUIVO");
  pix->callback([&c] {
#ifndef QD_CLI_WITH_PNG
    // Refused while parsing, so a build without image support fails before any request rather than
    // printing the payload and silently leaving out the file.
    if (!c.Png.empty()) throw EUsage("--png: esta compilação não gera imagens");
#endif
    c.Action = [&c](TQDAsaas& a) {
      // The image is saved before the payload is printed, so a run that fails on the file leaves
      // standard output empty.
      const std::string payload = a.GetPixPayload(c.Id);
#ifdef QD_CLI_WITH_PNG
      if (!c.Png.empty()) {
        // Thrown while the action runs, after a successful request; Run still turns it into status
        // 2.
        if (payload.empty()) throw EUsage("a cobrança " + c.Id + " não tem PIX copia-e-cola");
        auto image = TQDAsaasAux::GetPixPayloaodImage(payload);
        // Both tests end in the same error and exit status 4; save() is only tried when the first
        // one passes.
        if (!image->SymbolDisped() || !image->save(QString::fromStdString(c.Png), "PNG"))
          throw ELocalFile("não foi possível gravar " + c.Png);
      }
#endif
      PrintValue(c.G, c.Id, "payload", payload);
    };
  });

  CLI::App* boleto = Command(*payments, "boleto", "Mostra a linha digitável de um boleto");
  AddId(boleto, c.Id, "Identificador da cobrança (pay_…)");
  boleto->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      PrintValue(c.G, c.Id, "identificationField", a.GetBoletoIdentificationField(c.Id));
    };
  });
}

void DefineSubscriptions(CLI::App& app, TCommandLine& c) {
  CLI::App* subscriptions = Command(app, "subscriptions", "Assinaturas");
  subscriptions->require_subcommand(1);

  CLI::App* list = Command(*subscriptions, "list", "Lista assinaturas");
  list->add_option("--customer", c.Customer, "Filtra pelo cliente (cus_…)")->type_name("ID");
  list->add_option("--billing-type", c.BillingType, "Filtra pela forma de pagamento")
      ->type_name("TIPO");
  list->add_option("--status", c.Status, "Filtra pela situação (ACTIVE, EXPIRED)")
      ->type_name("SITUAÇÃO");
  list->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      TFilters f;
      f.Add("customer", c.Customer);
      f.Add("billingType", c.BillingType);
      f.Add("status", c.Status);
      f.AddRaw(c.G.Filters);
      RunList<TSubscription>(
          a, c.G, [&a](const std::string& q) { return a.GetPageSubscriptions(q); }, f,
          SubscriptionFields());
    };
  });

  CLI::App* get = Command(*subscriptions, "get", "Mostra uma assinatura");
  AddId(get, c.Id, "Identificador da assinatura (sub_…)");
  get->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      PrintRecord(c.G, SubscriptionFields(), a.GetSubscription(c.Id));
    };
  });

  CLI::App* create = Command(*subscriptions, "create", "Cria uma assinatura");
  create->add_option("--customer", c.Customer, "Cliente (cus_…)")->required()->type_name("ID");
  create->add_option("--billing-type", c.BillingType, "BOLETO, PIX, CREDIT_CARD ou UNDEFINED")
      ->required()
      ->type_name("TIPO");
  create->add_option("--value", c.Value, "Valor de cada cobrança (150,50)")
      ->required()
      ->type_name("VALOR");
  create->add_option("--next-due-date", c.DueDate, "Primeiro vencimento (AAAA-MM-DD)")
      ->required()
      ->type_name("DATA");
  create->add_option("--cycle", c.Cycle, "WEEKLY, BIWEEKLY, MONTHLY, … (padrão MONTHLY)")
      ->type_name("CICLO");
  create->add_option("--description", c.Description, "Descrição")->type_name("TEXTO");
  create->add_option("--external-reference", c.ExternalReference, "Referência externa")
      ->type_name("TEXTO");
  create->add_option("--end-date", c.EndDate, "Fim (AAAA-MM-DD)")->type_name("DATA");
  create->add_option("--max-payments", c.MaxPayments, "Número máximo de cobranças")->type_name("N");
  // Converts and checks the values while parsing, as for a charge. Only the cycle and the end date
  // may be missing: no cycle means MONTHLY, and without --end-date the record keeps its own
  // default for EndDate.
  create->callback([&c] {
    TSubscription r;
    r.Customer = c.Customer;
    r.BillingType = ParseEnum<TBillingType>(c.BillingType, "--billing-type");
    r.Value = ParseMoney(c.Value, "--value");
    r.NextDueDate = ParseDate(c.DueDate, "--next-due-date");
    r.Cycle = c.Cycle.empty() ? TEnumValue<TCicle>(TCicle::MONTHLY)
                              : ParseEnum<TCicle>(c.Cycle, "--cycle");
    r.Description = c.Description;
    r.ExternalReference = c.ExternalReference;
    if (!c.EndDate.empty()) r.EndDate = ParseDate(c.EndDate, "--end-date");
    r.MaxPayments = c.MaxPayments;
    c.Action = [&c, r](TQDAsaas& a) mutable {
      a.CreateSubscription(r);
      PrintRecord(c.G, SubscriptionFields(), r);
    };
  });

  CLI::App* del = Command(*subscriptions, "delete", "Exclui uma assinatura");
  AddId(del, c.Id, "Identificador da assinatura (sub_…)");
  del->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      a.DeleteSubscription(c.Id);
      PrintDeleted(c.G, c.Id);
    };
  });

  CLI::App* payments = Command(*subscriptions, "payments", "Lista as cobranças de uma assinatura");
  AddId(payments, c.Id, "Identificador da assinatura (sub_…)");
  payments->callback([&c] {
    // The subscription's id travels as its own argument of the call, not as a filter, so the query
    // holds only the --filter pairs and the paging.
    c.Action = [&c](TQDAsaas& a) {
      TFilters f;
      f.AddRaw(c.G.Filters);
      RunList<TSubscriptionPayment>(
          a, c.G, [&a, &c](const std::string& q) { return a.GetPageSubscriptionsPayment(c.Id, q); },
          f, SubscriptionPaymentFields());
    };
  });
}

void DefineNotifications(CLI::App& app, TCommandLine& c) {
  CLI::App* notifications = Command(app, "notifications", "Notificações de clientes");
  notifications->require_subcommand(1);
  CLI::App* list = Command(*notifications, "list", "Lista as notificações de um cliente");
  list->add_option("customer", c.Customer, "Identificador do cliente (cus_…)")
      ->required()
      ->type_name("ID");
  list->callback([&c] {
    c.Action = [&c](TQDAsaas& a) {
      // One call returns the whole list, so this writes it directly instead of going through
      // RunList, and the paging and --filter options play no part.
      const auto records = a.GetListNotificationCustomer(c.Customer);
      WriteList(std::cout, ColumnsOf(NotificationFields()), RowsOf(NotificationFields(), records),
                c.G.Output());
    };
  });
}

// Must run before any subcommand is defined: CLI11 copies the formatter and the option defaults to
// a subcommand when it is created, so later ones would otherwise keep the English help.
void DefineGlobal(CLI::App& app, TGlobal& g) {
  app.formatter(std::make_shared<TFormatter>());
  // Applies only to options added after it, the help flag included, hence its place near the top.
  app.option_defaults()->group("Opções");
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  app.require_subcommand(1);
  app.footer(
      "A chave de API vem da variável de ambiente ASAAS_API_KEY (nunca da linha de comando).\n"
      "Saída: 0 feito, 1 recusa do serviço, 2 uso incorreto, 3 falha de comunicação,\n"
      "4 arquivo local não gravado.");

  auto* sandbox = app.add_flag("--sandbox", g.Sandbox, "Ambiente sandbox (padrão)");
  auto* production = app.add_flag("--production", g.Production, "Ambiente de produção");
  sandbox->excludes(production);
  // For the options with an envname, CLI11 uses the variable only when the option is absent from
  // the command line.
  app.add_option("--config", g.ConfigFile,
                 "config.ini do aplicativo: [LOCAL] PRODUCTION_ROOT, SANDBOX_ROOT, CA_FILE, …")
      ->envname("ASAAS_CONFIG")
      ->type_name("ARQUIVO");
  app.add_option("--api-root", g.ApiRoot, "Raiz da API do ambiente escolhido")
      ->envname("ASAAS_API_ROOT")
      ->type_name("URL");
  app.add_option("--ca-file", g.CaFile, "Certificado de AC (PEM) aceito além dos do sistema")
      ->envname("ASAAS_CA_FILE")
      ->type_name("ARQUIVO");
  auto* json = app.add_flag("--json", g.Json, "Saída em JSON, com os nomes de campo do serviço");
  auto* csv =
      app.add_flag("--csv", g.Csv, "Saída em CSV (UTF-8, cabeçalho, ';' e decimais com ',')");
  json->excludes(csv);
  // The empty description here and on the checks below keeps CLI11's English text for the accepted
  // values out of the help; the check itself still applies.
  app.add_option("--csv-sep", g.CsvSep, "Separador do CSV: ';' (padrão) ou ','")
      ->check(CLI::IsMember({";", ","}).description(""))
      ->type_name("SEP");
  auto* all = app.add_flag("--all", g.All, "Busca todas as páginas (progresso na saída de erro)");
  auto* limit = app.add_option("--limit", g.Limit, "Registros por página (1 a 100)")
                    ->check(CLI::Range(1, 100).description(""))
                    ->type_name("N");
  // The validator is copied before its description is cleared, leaving the library's shared object
  // as it was.
  auto* offset = app.add_option("--offset", g.Offset, "Primeiro registro da página")
                     ->check(CLI::Validator(CLI::NonNegativeNumber).description(""))
                     ->type_name("N");
  // --all works out its own offsets, so a page size or start given by the user would contradict
  // it.
  all->excludes(limit)->excludes(offset);
  app.add_option("--connections", g.Connections, "Conexões simultâneas de --all (1 a 50, padrão 8)")
      ->check(CLI::Range(1, TQDAsaas::kMaxPageConnections).description(""))
      ->type_name("N");
  app.add_option("--filter", g.Filters, "Filtro adicional da listagem, chave=valor (repetível)")
      ->type_name("CHAVE=VALOR");
}

// CLI11's own messages are English; the usual ones get a Portuguese lead.
std::string ParseErrorText(const CLI::ParseError& e, const std::vector<std::string>& unknown) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    // CLI11 uses RequiredError for a missing option and for a missing subcommand alike, so only
    // the wording tells them apart; leaving out the first letter matches both "Subcommand" and
    // "subcommand".
    if (what.find("ubcommand") == std::string::npos) return "falta uma opção exigida: " + what;
    std::string text = "falta o subcomando";
    // A mistyped command is reported by CLI11 as a missing one, so the first leftover word is
    // added: `asaas custmers` ends with "desconhecido: custmers".
    if (!unknown.empty()) text += "; desconhecido: " + unknown.front();
    return text;
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) return "argumentos inesperados: " + what;
  if (dynamic_cast<const CLI::ExcludesError*>(&e)) return "opções incompatíveis: " + what;
  if (dynamic_cast<const CLI::ConversionError*>(&e) ||
      dynamic_cast<const CLI::ValidationError*>(&e))
    return "valor inválido: " + what;
  return "uso incorreto: " + what;
}

// Returns the status it is given, so a caller can report and leave in one statement: return
// Fail(2, ...).
int Fail(int status, const std::string& message) {
  std::cerr << "asaas: " << message << '\n';
  return status;
}

// Goes through fixed stages: define the commands, parse, find the key, set up the client, run the
// action. Each stage has its own error handling because the same kind of failure maps to a
// different exit status depending on where it happens.
int Run(int argc, char** argv) {
  TCommandLine c;
  CLI::App app("asaas: clientes, cobranças e assinaturas do Asaas pela linha de comando", "asaas");
  DefineGlobal(app, c.G);
  app.set_version_flag("--version", "asaas " QD_VERSION, "Mostra a versão e sai");
  DefineCustomers(app, c);
  DefinePayments(app, c);
  DefineSubscriptions(app, c);
  DefineNotifications(app, c);
  TWebhookCommands hooks;
  // A function, not a value, because the global options are still at their defaults here; the
  // commands call it once parsing has filled them in. It refers to c, as do the copies given to
  // the other command groups.
  hooks.View = [&c] { return TListView{c.G.Output(), c.G.All, c.G.Limit, c.G.Offset}; };
  DefineWebhookCommands(app, hooks);
  TFinanceCommands finance;
  finance.View = hooks.View;
  DefineFinanceCommands(app, finance);
  TLinkCommands links;
  links.View = hooks.View;
  DefineLinkCommands(app, links);
  // These two groups write straight into c.Action and c.ExitStatus through references, while the
  // webhook, finance and link groups keep an Action of their own that is copied over after the
  // parse.
  DefineImport(app, c.Action, c.ExitStatus);
  DefineInstallmentCommands(app, hooks.View, c.Action, c.ExitStatus);

  // Help and version requests are exceptions derived from ParseError, so their handlers must come
  // before it or they would end as usage errors with status 2. EUsage arrives here too, thrown by
  // the callbacks that check values.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    return Fail(2, ParseErrorText(e, app.remaining(true)) + "\n(asaas --help mostra as opções)");
  } catch (const EUsage& e) {
    return Fail(2, e.what());
  }
  // Comes before the key lookup, because `listen` must work without an API key.
  if (hooks.Standalone) return hooks.Standalone();
  // Since one command is chosen per run, at most one of these groups has an Action; the order of
  // the three lines does not matter.
  if (hooks.Action) c.Action = hooks.Action;
  if (finance.Action) c.Action = finance.Action;
  if (links.Action) c.Action = links.Action;
  if (!c.Action) return Fail(2, "nenhum comando (asaas --help mostra os comandos)");

  const TAmbiente ambiente = c.G.Production ? TAmbiente::Producao : TAmbiente::Sandbox;
  // The variable is used for whichever environment was chosen and comes before the keyring, which
  // is asked only when it is empty.
  std::string key = ApiKeyFromEnvironment();
#ifdef QD_CLI_WITH_KEYSTORE
  // The application's keyring entry for the environment; the keyring answers
  // through an event loop, hence the application object for this call only.
  if (key.empty()) {
    // QCoreApplication keeps a reference to the count and the pointer to the array, so both are
    // locals declared before it and outlive it.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication qt(qtArgc, qtArgv);
    const TKeyStoreResult stored = TKeyStore().Read(
        ambiente == TAmbiente::Producao ? KeyStoreNames::kProducao : KeyStoreNames::kSandbox);
    // A missing entry is an ordinary case and stays silent; other keyring failures are reported,
    // and then the empty key leads to the message below and status 2.
    if (stored.Ok())
      key = stored.Key;
    else if (stored.Status != TKeyStoreStatus::NotFound)
      std::cerr << "asaas: chaveiro: " << stored.Message.toStdString() << '\n';
  }
  if (key.empty())
    return Fail(2,
                "chave de API ausente: defina ASAAS_API_KEY ou guarde a chave no chaveiro pelo "
                "aplicativo");
#else
  if (key.empty())
    return Fail(2, "chave de API ausente: defina a variável de ambiente ASAAS_API_KEY");
#endif

  TQDAsaas asaas;
  // A configuration file that cannot be used counts as a usage error, status 2, so it is caught
  // here instead of reaching main, which would answer 3.
  try {
    if (!c.G.ConfigFile.empty()) {
      const TSettings s = ReadEndpointSettings(c.G.ConfigFile);
      // Both roots are set if present, but the CA file is taken only for the chosen environment.
      // Empty entries are skipped, leaving the client's own defaults.
      if (!s.ProductionRoot.empty()) asaas.SetApiRoot(TAmbiente::Producao, s.ProductionRoot);
      if (!s.SandboxRoot.empty()) asaas.SetApiRoot(TAmbiente::Sandbox, s.SandboxRoot);
      const std::string& ca =
          ambiente == TAmbiente::Producao ? s.ProductionCaFile : s.SandboxCaFile;
      if (!ca.empty()) asaas.SetCaFile(ca);
    }
  } catch (const std::runtime_error& e) {
    return Fail(2, e.what());
  }
  // Comes after the configuration file, so the root from the command line or its variable is the
  // last one set. It applies to the chosen environment only.
  if (!c.G.ApiRoot.empty()) asaas.SetApiRoot(ambiente, c.G.ApiRoot);
  if (!c.G.CaFile.empty()) asaas.SetCaFile(c.G.CaFile);
  asaas.SetAmbiente(ambiente);
  asaas.SetApiKey(key);
  asaas.SetPageConnections(c.G.Connections);

  // Maps failures to the exit statuses scripts rely on: a refusal by the service is 1, a request
  // refused as wrong usage 2, a file not written 4. The default branch sends the remaining client
  // failures to 3.
  try {
    c.Action(asaas);
  } catch (const EAsaasException& e) {
    switch (e.Failure()) {
      case TAsaasFailure::Service:
        return Fail(1, e.what());
      case TAsaasFailure::Usage:
        return Fail(2, e.what());
      default:
        return Fail(3, e.what());
    }
  } catch (const EUsage& e) {
    return Fail(2, e.what());
  } catch (const ELocalFile& e) {
    return Fail(4, e.what());
  }
  // Buffered output may only fail when it is flushed, for example on a full disk, so the stream is
  // tested after the flush; otherwise a cut-off export would report success.
  std::cout.flush();
  if (!std::cout) return Fail(4, "não foi possível escrever a saída");
  // 0 unless the action set another value, which lets a command that finished without an exception
  // still report a problem.
  return c.ExitStatus;
}

}  // namespace
}  // namespace QD::Cli

// Last resort for exceptions Run does not map, including those from the key lookup and from
// `listen`: they are printed and end with status 3 instead of terminating the process.
int main(int argc, char** argv) {
  try {
    return QD::Cli::Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "asaas: " << e.what() << '\n';
    return 3;
  }
}
