/*
 * Defines the payment link and PIX commands around one `TLinkCommands` record, which holds both
 * the option texts and the chosen `Action`. Callbacks run during the parse: they turn texts into
 * typed values where a bad one must be refused, then store an `Action` that later calls the
 * service and prints the outcome. Callbacks and actions refer to the record by reference, so it
 * must outlive them. `View` must be set before an action that prints records runs.
 */
#include "CmdLinks.h"

#include <iostream>

#include "AsaasUrl.h"
#include "QDDateTime.h"

namespace QD::Cli {

namespace {

// Built once and returned by reference, like the other field tables here; the lambdas capture
// nothing, so the table depends on no particular record.
const std::vector<TField<TPaymentLink>>& LinkFields() {
  using R = TPaymentLink;
  static const std::vector<TField<R>> fields{
      {"id", true, [](const R& r) { return Text(r.Id); }},
      {"name", true, [](const R& r) { return Text(r.Name); }},
      {"value", true, [](const R& r) { return Money(r.Value); }},
      {"billingType", true, [](const R& r) { return Text(r.BillingType.Identifier()); }},
      {"chargeType", true, [](const R& r) { return Text(r.ChargeType.Identifier()); }},
      {"active", true, [](const R& r) { return Flag(r.Active); }},
      {"url", true, [](const R& r) { return Text(r.Url); }},
      {"description", false, [](const R& r) { return Text(r.Description); }},
      {"subscriptionCycle", false,
       [](const R& r) {
         // The cycle matters only to a subscription link. For other charge types the cell is left
         // blank, even if the record holds a cycle value.
         return Text(r.ChargeType == TPaymentLinkChargeType::RECURRENT
                         ? r.SubscriptionCycle.Identifier()
                         : std::string());
       }},
      {"maxInstallmentCount", false, [](const R& r) { return Integer(r.MaxInstallmentCount); }},
      {"dueDateLimitDays", false, [](const R& r) { return Integer(r.DueDateLimitDays); }},
      {"endDate", false, [](const R& r) { return Date(r.EndDate); }},
      {"externalReference", false, [](const R& r) { return Text(r.ExternalReference); }},
      {"notificationEnabled", false, [](const R& r) { return Flag(r.NotificationEnabled); }},
      {"viewCount", false, [](const R& r) { return Integer(r.ViewCount); }},
      {"deleted", false, [](const R& r) { return Flag(r.Deleted); }},
  };
  return fields;
}

const std::vector<TField<TPixAddressKey>>& KeyFields() {
  using R = TPixAddressKey;
  static const std::vector<TField<R>> fields{
      {"id", false, [](const R& r) { return Text(r.Id); }},
      {"key", true, [](const R& r) { return Text(r.Key); }},
      {"type", true, [](const R& r) { return Text(r.Type.Identifier()); }},
      {"status", true, [](const R& r) { return Text(r.Status.Identifier()); }},
      {"dateCreated", true, [](const R& r) { return DateTime(r.DateCreated); }},
  };
  return fields;
}

// There is no image column, because `pix qr` asks for the PAYLOAD format, the text form of the
// code.
const std::vector<TField<TPixStaticQrCode>>& QrFields() {
  using R = TPixStaticQrCode;
  static const std::vector<TField<R>> fields{
      {"id", true, [](const R& r) { return Text(r.Id); }},
      {"payload", true, [](const R& r) { return Text(r.Payload); }},
      {"expirationDate", false, [](const R& r) { return DateTime(r.ExpirationDate); }},
  };
  return fields;
}

// Asks for the view only at this point, after the service call that produced the record has
// succeeded.
template <class R>
void Print(const TLinkCommands& l, const std::vector<TField<R>>& fields, const R& record) {
  WriteRecord(std::cout, fields, record, l.View().Output);
}

void AddId(CLI::App* sub, std::string& id) {
  sub->add_option("id", id, "Identificador do link")->required()->type_name("ID");
}

// Turns an identifier typed by the user into its enum value, or refuses it with the list of
// accepted names. `option` only labels the error, so it must match the option the text came from.
template <class E>
TEnumValue<E> ReadEnum(const std::string& option, const std::string& text) {
  if (auto e = EnumFromIdentifier<E>(text)) return *e;
  std::string names;
  // The separator is added only once the list has text, so names A and B give "A, B".
  for (auto n : TEnumIdentifiers<E>::Names) names += (names.empty() ? "" : ", ") + std::string(n);
  throw CLI::ValidationError(option, "espera " + names + "; recebeu \"" + text + "\"");
}

TDate ReadDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The result counts the conversions made, and the last one exists to catch trailing text.
  // "2030-01-31" gives 3 and is accepted, "2030-01-31x" gives 4 and "2030-01" gives 2, both
  // refused. "2030-02-30" also gives 3, so the calendar check is left to EncodeDate.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
    try {
      return EncodeDate(y, m, d);
    } catch (const std::exception&) {
      // an impossible day falls to the refusal below
    }
  }
  throw CLI::ValidationError("--end-date", "espera AAAA-MM-DD; recebeu \"" + text + "\"");
}

// Reads the amount for both `links` and `pix qr`; the error names --value, the option they share.
double ReadMoney(const std::string& text) {
  if (const auto value = MoneyOf(text)) return *value;
  throw CLI::ValidationError("--value", "espera um valor como 150,50; recebeu \"" + text + "\"");
}

// The options given, written over `r`; checked at parse time.
void Apply(const TLinkCommands& l, TPaymentLink& r) {
  // Empty text counts as not given, here and for the other text options, so the field keeps the
  // value `r` came with. That is what lets one function serve both a new record and one read from
  // the service.
  if (!l.Name.empty()) r.Name = l.Name;
  if (!l.BillingType.empty())
    r.BillingType = ReadEnum<TBillingType>("--billing-type", l.BillingType);
  if (!l.ChargeType.empty())
    r.ChargeType = ReadEnum<TPaymentLinkChargeType>("--charge-type", l.ChargeType);
  if (!l.Cycle.empty()) r.SubscriptionCycle = ReadEnum<TCicle>("--cycle", l.Cycle);
  if (!l.Value.empty()) r.Value = ReadMoney(l.Value);
  if (!l.Description.empty()) r.Description = l.Description;
  if (!l.EndDate.empty()) r.EndDate = ReadDate(l.EndDate);
  // The optional tells an absent option from a typed 0, which is a valid limit and must be
  // written.
  if (l.DueDays) r.DueDateLimitDays = *l.DueDays;
  if (l.MaxInstallments) r.MaxInstallmentCount = *l.MaxInstallments;
  if (!l.Reference.empty()) r.ExternalReference = l.Reference;
  // The flag can only turn notifications off; without it the record's own setting stays.
  if (l.NoNotification) r.NotificationEnabled = false;
  // The option's check admits just "true" and "false", so other than "true" means false. The test
  // for empty text matters: without it, an update that leaves out --active would deactivate the
  // link.
  if (!l.Active.empty()) r.Active = l.Active == "true";
}

}  // namespace

// Several subcommands bind their options to the same fields of `l`. This works because exactly one
// subcommand is chosen per run.
void DefineLinkCommands(CLI::App& app, TLinkCommands& l) {
  CLI::App* links = Command(app, "links", "Links de pagamento");
  links->require_subcommand(1);

  CLI::App* list = Command(*links, "list", "Lista os links de pagamento");
  list->add_option("--name", l.Name, "Filtra pelo nome")->type_name("TEXTO");
  list->add_option("--active", l.Active, "true ou false: só os ativos ou só os desativados")
      ->check(CLI::IsMember({"true", "false"}).description(""))
      ->type_name("SIM");
  list->add_flag("--include-deleted", l.IncludeDeleted, "Inclui os links excluídos");
  list->callback([&l] {
    std::string filters;
    // Joins the parts with "&" only between them: the name abc with --active true gives
    // "name=abc&active=true", and no options give an empty filter.
    auto add = [&](const std::string& p) { filters += (filters.empty() ? "" : "&") + p; };
    // The name is free text and goes through QueryValue first; the active text needs no such step,
    // being limited to true or false.
    if (!l.Name.empty()) add("name=" + detail::QueryValue(l.Name));
    if (!l.Active.empty()) add("active=" + l.Active);
    if (l.IncludeDeleted) add("includeDeleted=true");
    // `filters` is a local of the callback, so the action takes a copy; a reference would dangle
    // by the time it runs.
    l.Action = [&l, filters](TQDAsaas& a) {
      const TListView view = l.View();
      const auto records = ListRecords<TPaymentLink>(
          view, filters, [&a](const std::string& q) { return a.GetPagePaymentLinks(q); });
      WriteList(std::cout, LinkFields(), records, view.Output);
    };
  });

  CLI::App* get = Command(*links, "get", "Mostra um link de pagamento");
  AddId(get, l.Id);
  get->callback(
      [&l] { l.Action = [&l](TQDAsaas& a) { Print(l, LinkFields(), a.GetPaymentLink(l.Id)); }; });

  // Declares the fields that create and update share. Creating makes name, billing type and charge
  // type mandatory, while an update leaves all of them optional.
  const auto addFields = [&l](CLI::App* sub, bool creating) {
    auto* name = sub->add_option("--name", l.Name, "Nome do link")->type_name("TEXTO");
    auto* billing = sub->add_option("--billing-type", l.BillingType,
                                    "UNDEFINED (o pagador escolhe), BOLETO, CREDIT_CARD ou PIX")
                        ->type_name("FORMA");
    auto* charge = sub->add_option("--charge-type", l.ChargeType,
                                   "DETACHED (avulsa), RECURRENT (assinatura) ou INSTALLMENT")
                       ->type_name("TIPO");
    sub->add_option("--value", l.Value, "Valor (150,50); sem ele o pagador informa o valor")
        ->type_name("VALOR");
    sub->add_option("--description", l.Description, "Descrição")->type_name("TEXTO");
    sub->add_option("--end-date", l.EndDate, "Último dia do link (AAAA-MM-DD)")->type_name("DATA");
    // The blank validator description keeps CLI11 from adding its own range text to the help.
    sub->add_option("--due-date-limit-days", l.DueDays, "Dias úteis para pagar o boleto")
        ->check(CLI::Range(0, 365).description(""))
        ->type_name("N");
    sub->add_option("--max-installments", l.MaxInstallments, "Máximo de parcelas (INSTALLMENT)")
        ->check(CLI::Range(1, 21).description(""))
        ->type_name("N");
    sub->add_option("--cycle", l.Cycle, "Periodicidade da assinatura (RECURRENT): MONTHLY, …")
        ->type_name("CICLO");
    sub->add_option("--external-reference", l.Reference, "Referência do seu sistema")
        ->type_name("TEXTO");
    sub->add_flag("--no-notification", l.NoNotification,
                  "Não notifica os clientes criados pelo link");
    if (creating) {
      name->required();
      billing->required();
      charge->required();
    } else {
      // Offered only when updating, so a new link keeps the record's default for `Active`.
      sub->add_option("--active", l.Active, "true ou false: ativa ou desativa o link")
          ->check(CLI::IsMember({"true", "false"}).description(""))
          ->type_name("SIM");
    }
  };

  CLI::App* create = Command(*links, "create", "Cria um link de pagamento");
  addFields(create, true);
  create->callback([&l] {
    // The record is filled during the parse, so a bad date, amount or identifier is refused before
    // a request is made.
    TPaymentLink r;
    Apply(l, r);
    // The action owns a copy of the record, and `mutable` lets the create call receive it as a
    // non-const object. The same copy is then printed.
    l.Action = [&l, r](TQDAsaas& a) mutable {
      a.CreatePaymentLink(r);
      Print(l, LinkFields(), r);
    };
  });

  CLI::App* update = Command(*links, "update", "Altera um link (só o que for informado)");
  AddId(update, l.Id);
  addFields(update, false);
  update->callback([&l] {
    // A throwaway record: applying the options to it serves only to raise their errors at parse
    // time, since the real record is not available until the action runs.
    TPaymentLink check;
    Apply(l, check);
    l.Action = [&l](TQDAsaas& a) {
      // Reads the current link first and then lays the options over it, so fields not given go
      // back as they were. With only --value 150,50, `Value` is the one field changed. Applying
      // before reading would lose the options.
      TPaymentLink r = a.GetPaymentLink(l.Id);
      Apply(l, r);
      a.UpdatePaymentLink(r);
      Print(l, LinkFields(), r);
    };
  });

  CLI::App* del = Command(*links, "delete", "Exclui um link de pagamento");
  AddId(del, l.Id);
  del->callback([&l] {
    l.Action = [&l](TQDAsaas& a) {
      a.DeletePaymentLink(l.Id);
      std::cout << "excluído: " << l.Id << '\n';
    };
  });

  CLI::App* restore = Command(*links, "restore", "Restaura um link excluído");
  AddId(restore, l.Id);
  restore->callback([&l] {
    l.Action = [&l](TQDAsaas& a) { Print(l, LinkFields(), a.RestorePaymentLink(l.Id)); };
  });

  CLI::App* pix = Command(app, "pix", "Chaves PIX da conta e QR Codes estáticos");
  pix->require_subcommand(1);

  CLI::App* keys = Command(*pix, "keys", "Lista as chaves PIX da conta");
  keys->callback([&l] {
    l.Action = [&l](TQDAsaas& a) {
      const TListView view = l.View();
      // Makes a single page request, with its query built from the view, where `links list` goes
      // through ListRecords.
      const auto records = a.GetPagePixAddressKeys(PagedQuery(view, "")).Records;
      WriteList(std::cout, KeyFields(), records, view.Output);
    };
  });

  CLI::App* createKey = Command(*pix, "create-key", "Cria uma chave PIX aleatória");
  createKey->callback(
      [&l] { l.Action = [&l](TQDAsaas& a) { Print(l, KeyFields(), a.CreatePixAddressKey()); }; });

  CLI::App* qr = Command(*pix, "qr", "Cria um QR Code PIX estático (para o balcão)");
  qr->add_option("--key", l.Key, "Chave PIX que recebe")->required()->type_name("CHAVE");
  qr->add_option("--value", l.Value, "Valor (150,50); sem ele o pagador informa o valor")
      ->type_name("VALOR");
  qr->add_option("--description", l.Description, "Descrição mostrada ao pagador")
      ->type_name("TEXTO");
  qr->callback([&l] {
    // Parsed here rather than in the action, so that a bad amount is a parse error. No --value
    // gives 0, which leaves the amount to the payer.
    const double value = l.Value.empty() ? 0 : ReadMoney(l.Value);
    l.Action = [&l, value](TQDAsaas& a) {
      TPixStaticQrCode r;
      r.AddressKey = l.Key;
      r.Value = value;
      r.Description = l.Description;
      r.Format = TPixQrCodeFormat::PAYLOAD;
      a.CreatePixStaticQrCode(r);
      Print(l, QrFields(), r);
    };
  });
}

}  // namespace QD::Cli
