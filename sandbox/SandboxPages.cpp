// The payer's side (invoice, boleto, receipt pages) and the demo data set.
#include "SandboxService.h"
#include "ServiceSupport.h"
#include "TaxId.h"

namespace QD::Sandbox {

namespace {

// Draws the HTML pages a payer opens and fills an empty store with demo data. PayerPage turns a
// path into a charge and hands it to PayerPageOf, which writes the charge's fields through the
// escaping and money helpers and asks the service for the PIX code or boleto line. SeedDemoData
// builds its history with the service's own operations, moving FDayOffset back and then forward to
// the present. Both entry points take FMutex, which is not recursive, and do their work inside one
// transaction, so what they call under the lock must not take it again.
std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Dots go in from the right, so an insertion does not shift the positions still to come: 123456789
// cents gives "1234567", then "1234.567", then "1.234.567", and the result is "R$ 1.234.567,89".
// The loop stops at 0, so "123" gets no leading dot. Expects an amount that is not negative, since
// the remainder is cast to unsigned.
std::string Reais(std::int64_t cents) {
  std::string whole = std::to_string(cents / 100);
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) {
    whole.insert(static_cast<std::size_t>(i), ".");
  }
  return "R$ " + whole + "," + ZeroPadded(static_cast<std::uint64_t>(cents % 100), 2);
}

}  // namespace

// Answers nullopt for a path that is no payer page as well as for a charge that is unknown or has
// no such page.
std::optional<std::string> TSandboxService::PayerPage(const std::string& path) {
  std::string code;
  std::string kind;
  for (const char* prefix : {"/i/", "/b/preview/", "/b/pdf/", "/comprovantes/"}) {
    const std::string p(prefix);
    // A bare prefix such as "/i/" has no code after it and does not count as a match.
    if (path.rfind(p, 0) == 0 && path.size() > p.size()) {
      kind = p;
      code = path.substr(p.size());
    }
  }
  if (kind.empty()) return std::nullopt;

  // Taken after the path test, so a path that is not a payer page does not wait for the lock.
  std::lock_guard<std::mutex> lock(FMutex);
  std::optional<std::string> html;
  InTransaction([&] {
    // Runs before the lookup, so the page shows the charge as Tick leaves it.
    Tick();
    const TPayment* found = nullptr;
    if (kind == "/comprovantes/") {
      // A receipt is found by its own random code, not by the charge's id.
      const auto paid = FPayments.Where("receipt_code = ?", {code}, "id");
      if (!paid.empty()) found = paid.front();
    } else {
      // The link carries the id without "pay_", as ToJson cuts it: "/i/abc" looks up "pay_abc".
      // Find is used rather than FindPayment because a removed charge still has a page and an
      // unknown one must give null, not an error.
      found = FPayments.Find("pay_" + code);
    }
    // The boleto pages exist for BOLETO and UNDEFINED; a PIX or card charge asked for under "/b/"
    // leaves `html` empty.
    if (found && (kind.rfind("/b/", 0) != 0 || found->BillingType == "BOLETO" ||
                  found->BillingType == "UNDEFINED")) {
      html = PayerPageOf(*found, kind);
    }
  });
  return html;
}

std::string TSandboxService::PayerPageOf(const TPayment& p, const std::string& kind) {
  const char* title = kind == "/i/"              ? "Fatura"
                      : kind == "/comprovantes/" ? "Comprovante de pagamento"
                                                 : "Boleto";
  std::string html =
      "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>" +
      std::string(title) + " " + Html(p.Id) +
      "</title></head><body style=\"font-family:sans-serif;max-width:40em;margin:2em auto\">"
      "<p style=\"background:#fff3cd;padding:.5em\">Sandbox local: documento de demonstração, "
      "sem valor de pagamento.</p><h1>" +
      std::string(title) + "</h1><table>";
  // Escapes the value but not the label, so labels must stay literals of the code.
  auto row = [&](const char* label, const std::string& value) {
    html += "<tr><th style=\"text-align:left\">" + std::string(label) + "</th><td>" + Html(value) +
            "</td></tr>";
  };
  row("Cobrança", p.Id);
  row("Fatura nº", p.InvoiceNumber);
  row("Valor", Reais(p.ValueCents));
  row("Vencimento", FormatIsoDate(p.DueDate));
  row("Forma de pagamento", p.BillingType);
  // DeletePayment leaves Status as it was, so the removal has to be shown from the flag.
  row("Situação", p.Deleted ? "REMOVIDA" : p.Status);
  if (p.Description) row("Descrição", *p.Description);
  html += "</table>";
  // The first two tests keep out what PixQrCode refuses; without them its error would replace the
  // whole page. The image goes in unescaped because base64 has no character that Html changes.
  if (!p.Deleted && p.BillingType != "CREDIT_CARD" && kind == "/i/") {
    const TJson pix = PixQrCode(p.Id);
    html += "<h2>Pix copia e cola</h2><p><code style=\"word-break:break-all\">" +
            Html(pix["payload"].get<std::string>()) +
            "</code></p><img alt=\"QR Code Pix\" src=\"data:image/png;base64," +
            pix["encodedImage"].get<std::string>() + "\">";
  }
  // PayerPage has let only boleto kinds reach here under "/b/"; a removed charge is skipped
  // because IdentificationField would refuse it.
  if (!p.Deleted && kind.rfind("/b/", 0) == 0) {
    const TJson line = IdentificationField(p.Id);
    html += "<h2>Linha digitável</h2><p><code>" +
            Html(line["identificationField"].get<std::string>()) + "</code></p>";
  }
  html += "</body></html>";
  return html;
}

bool TSandboxService::SeedDemoData() {
  std::lock_guard<std::mutex> lock(FMutex);
  bool seeded = false;
  InTransaction([&] {
    // Counted in the same transaction as the seeding; a single customer row is enough to leave the
    // store alone.
    if (FStore->Count("SELECT COUNT(*) FROM customers", {}) == 0) {
      SeedInto();
      seeded = true;
    }
  });
  return seeded;
}

void TSandboxService::SeedInto() {
  // Read before the clock is moved, so inTenDays and nextYear count from the present, not from the
  // start of the demo history.
  const TDay today = Today();
  const std::string inTenDays = FormatIsoDate(today + 10);
  const std::string nextYear = std::to_string([&] {
    int y = 0;
    unsigned m = 0, d = 0;
    CivilFromDay(today, y, m, d);
    return y + 1;
  }());

  struct TPerson {
    const char* Name;
    const char* Base;  // the number without its check digits
    const char* Email;
    const char* Reference;
  };
  const TPerson people[] = {
      {"Maria Aparecida Souza", "529982247", "maria.souza@exemplo.com.br", "CLI-0001"},
      {"João Carlos Pereira", "111444777", "joao.pereira@exemplo.com.br", "CLI-0002"},
      {"Padaria Pão Quente Ltda", "112223330001", "contato@paoquente.exemplo.com.br", "CLI-0003"},
  };
  // The demo account has a history: customers and older charges were made
  // 20 days ago, and the clock ran from there to today.
  const int now = FDayOffset;
  // Each move counts from the saved `now`, not from the last move: daysAgo(20) followed by
  // daysAgo(18) advances two days. The calls below go from older to newer, and Tick runs at each
  // stop.
  auto daysAgo = [&](int days) {
    FDayOffset = now - days;
    Tick();
  };
  daysAgo(20);
  std::vector<std::string> ids;
  for (const auto& person : people) {
    TJson body = TJson::object();
    body["name"] = person.Name;
    body["cpfCnpj"] = CompleteCpfCnpj(person.Base);
    body["email"] = person.Email;
    body["postalCode"] = "89201000";
    body["addressNumber"] = "100";
    body["externalReference"] = person.Reference;
    ids.push_back(CreateCustomer(body)["id"].get<std::string>());
  }

  auto charge = [&](const std::string& customer, const char* billingType, double value,
                    const char* description, std::string due = "") {
    TJson body = TJson::object();
    body["customer"] = customer;
    body["billingType"] = billingType;
    body["dueDate"] = due.empty() ? inTenDays : due;
    body["value"] = value;
    body["description"] = description;
    body["externalReference"] = "DEMO";
    return body;
  };
  auto withCard = [&](TJson body, const std::string& holder, const char* base) {
    body["creditCard"] = {{"holderName", holder},
                          {"number", "4444444444444444"},
                          {"expiryMonth", "12"},
                          {"expiryYear", nextYear},
                          {"ccv", "123"}};
    body["creditCardHolderInfo"] = {{"name", holder},
                                    {"email", "cartao@exemplo.com.br"},
                                    {"cpfCnpj", CompleteCpfCnpj(base)},
                                    {"postalCode", "89201000"},
                                    {"addressNumber", "100"},
                                    {"phone", "4738010919"}};
    body["remoteIp"] = "127.0.0.1";
    return body;
  };
  auto idOf = [](const TJson& reply) { return reply["id"].get<std::string>(); };

  // A charge of each state the account can reach, made through the same
  // operations a client or a payer would use.
  const std::string dueInFive = FormatIsoDate(Today() + 5);
  // dueInFive was worked out with the clock 20 days back, so it lies 15 days before the present.
  // This charge is left unpaid past it.
  CreatePayment(charge(ids[0], "BOLETO", 210.0, "Boleto vencido", dueInFive));  // -> OVERDUE
  const std::string paidPix =
      idOf(CreatePayment(charge(ids[1], "PIX", 45.5, "Pedido pago por PIX", dueInFive)));
  const std::string cash =
      idOf(CreatePayment(charge(ids[2], "BOLETO", 75.0, "Recebido no balcão", dueInFive)));
  TJson expiring = withCard(charge(ids[2], "CREDIT_CARD", 99.0, "Pré-autorização não capturada"),
                            "PADARIA PAO QUENTE", "112223330001");
  expiring["authorizeOnly"] = true;
  CreatePayment(expiring);  // reversed after 3 days
  const std::string refunded = idOf(CreatePayment(withCard(
      charge(ids[1], "CREDIT_CARD", 320.0, "Venda cancelada"), "JOAO C PEREIRA", "111444777")));
  const std::string partly = idOf(CreatePayment(withCard(
      charge(ids[0], "CREDIT_CARD", 500.0, "Devolução parcial"), "MARIA A SOUZA", "529982247")));
  const std::string removed =
      idOf(CreatePayment(charge(ids[2], "UNDEFINED", 60.0, "Cobrança removida", dueInFive)));
  const std::string settled =
      idOf(CreatePayment(withCard(charge(ids[2], "CREDIT_CARD", 180.0, "Venda no cartão"),
                                  "PADARIA PAO QUENTE", "112223330001")));
  // Two days after creation and three before dueInFive, so these charges are acted on before they
  // fall due.
  daysAgo(18);
  ConfirmAsSandbox(settled);  // its money credited: the account's history has a card sale
  PayAsPayer(paidPix, TJson::object());
  // Today() follows the moved clock, so the receipt is dated 18 days ago.
  ReceiveInCash(cash, {{"paymentDate", FormatIsoDate(Today())}, {"value", 75.0}});
  RefundPayment(refunded, TJson::object());
  RefundPayment(partly, {{"value", 120.0}, {"description", "Um item devolvido"}});
  DeletePayment(removed);
  // Puts FDayOffset back where it was; what follows is dated in the present.
  daysAgo(0);

  TJson gone = TJson::object();
  gone["name"] = "Cliente Removido Exemplo";
  gone["cpfCnpj"] = CompleteCpfCnpj("390533447");
  gone["externalReference"] = "CLI-0004";
  DeleteCustomer(idOf(CreateCustomer(gone)));  // restorable

  TJson held = withCard(charge(ids[0], "CREDIT_CARD", 150.0, "Reserva pré-autorizada"),
                        "MARIA A SOUZA", "529982247");
  held["authorizeOnly"] = true;
  CreatePayment(held);  // AUTHORIZED until captured
  CreatePayment(charge(ids[0], "BOLETO", 150.0, "Mensalidade de demonstração"));
  CreatePayment(charge(ids[1], "PIX", 89.9, "Pedido 1001"));
  CreatePayment(charge(ids[2], "UNDEFINED", 1250.5, "Encomenda de pães"));

  TJson card = charge(ids[1], "CREDIT_CARD", 0, "Compra parcelada");
  // The charge helper writes a value, but an installment purchase is read from totalValue. 100.00
  // over 3 charges does not divide evenly: 3 × 33.33 leaves one cent to place.
  card.erase("value");
  card["installmentCount"] = 3;
  card["totalValue"] = 100.0;
  card["creditCard"] = {{"holderName", "JOAO C PEREIRA"},
                        {"number", "4444444444444444"},
                        {"expiryMonth", "12"},
                        {"expiryYear", nextYear},
                        {"ccv", "123"}};
  card["creditCardHolderInfo"] = {{"name", "João Carlos Pereira"},
                                  {"email", "joao.pereira@exemplo.com.br"},
                                  {"cpfCnpj", CompleteCpfCnpj("111444777")},
                                  {"postalCode", "89201000"},
                                  {"addressNumber", "100"},
                                  {"phone", "4738010919"}};
  card["remoteIp"] = "127.0.0.1";
  CreatePayment(card);

  TJson subscription = TJson::object();
  subscription["customer"] = ids[0];
  subscription["billingType"] = "BOLETO";
  subscription["nextDueDate"] = inTenDays;
  subscription["value"] = 49.9;
  subscription["cycle"] = "MONTHLY";
  subscription["description"] = "Plano mensal de demonstração";
  subscription["externalReference"] = "DEMO";
  CreateSubscription(subscription);
}

}  // namespace QD::Sandbox
