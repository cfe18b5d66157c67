// The ledger: entries posted from the charges' events, and the statement.
#include "SandboxLedger.h"

#include <algorithm>
#include <cmath>

#include "ServiceSupport.h"

namespace QD::Sandbox {

namespace {

// Keeps the account's money movements as rows of ledger_entries and serves them as a paged
// statement. Record reads a charge's state from an event, compares it with what is already posted
// for that charge, and posts the difference. Post appends each row with a running balance built on
// the newest one, so seq order carries the balance; BalanceCents just reads the last row.
std::int64_t CentsOf(const TJson& money) {
  // Rounds instead of truncating: 0.29 times 100 falls just under 29 in binary floating point and
  // would otherwise lose a cent.
  return money.is_number() ? std::llround(money.get<double>() * 100.0) : 0;
}

// A missing key, a null and a non-text value all give an empty string, which lets Record fall back
// to today when paymentDate is null.
std::string TextOf(const TJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// 42 becomes 000000000042; a number longer than 12 digits is kept whole.
std::string ZeroPadded12(std::int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
  return digits;
}

}  // namespace

std::int64_t TSandboxLedger::BalanceCents() {
  // Stays 0 for an empty ledger, where the callback does not run.
  std::int64_t balance = 0;
  FStore.Exec("SELECT balance_cents FROM ledger_entries ORDER BY seq DESC LIMIT 1", {},
              [&](const TSqlRow& row) { balance = row.Int(0); });
  return balance;
}

// The sum keeps the sign of the entries, so reversals come out negative; with no entries it is 0.
std::int64_t TSandboxLedger::SumFor(const std::string& paymentId, const char* type) {
  std::int64_t sum = 0;
  FStore.Exec(
      "SELECT COALESCE(SUM(value_cents), 0) FROM ledger_entries "
      "WHERE payment_id = ? AND type = ?",
      {paymentId, std::string(type)}, [&](const TSqlRow& row) { sum = row.Int(0); });
  return sum;
}

// cents is signed: on a balance of 100.00, posting -1.99 stores 98.01. No other entry may slip in
// between the read and the insert, or both would build on the same balance.
void TSandboxLedger::Post(TDay date, const char* type, std::int64_t cents,
                          const std::string& description, const std::string& paymentId) {
  // Entries follow each other in time: a payment dated in the past is
  // entered on the day of the newest entry, never before it.
  std::int64_t balance = 0;
  TDay lastDate = date;
  FStore.Exec("SELECT balance_cents, date FROM ledger_entries ORDER BY seq DESC LIMIT 1", {},
              [&](const TSqlRow& row) {
                balance = row.Int(0);
                lastDate = row.Int(1);
              });
  FStore.Exec(
      "INSERT INTO ledger_entries(date, type, value_cents, balance_cents, description, "
      "payment_id) VALUES(?, ?, ?, ?, ?, ?)",
      {std::max(date, lastDate), std::string(type), cents, balance + cents, description,
       paymentId});
}

void TSandboxLedger::Record(const TServiceEvent& event) {
  if (event.EntityKey != "payment") return;
  const TJson& charge = event.Entity;
  const std::string id = TextOf(charge, "id");
  const std::string status = TextOf(charge, "status");
  const TDay today = ParseIsoDate(event.DateCreated.substr(0, 10)).value_or(LocalToday());
  const std::string invoice = TextOf(charge, "invoiceNumber");

  // Whatever the event's name, the charge's state says what is due: so a
  // repeated event, or one that carries no news, posts nothing.
  bool credited = SumFor(id, "PAYMENT_RECEIVED") > 0;
  if (!credited && status == "RECEIVED") {
    const std::int64_t value = CentsOf(charge.value("value", TJson()));
    const std::int64_t net = CentsOf(charge.value("netValue", TJson()));
    const TDay paid = ParseIsoDate(TextOf(charge, "paymentDate")).value_or(today);
    // A payment date later than the event's day is brought back to that day.
    const TDay day = std::min(paid, today);
    Post(day, "PAYMENT_RECEIVED", value, "Cobrança recebida - fatura nr. " + invoice, id);
    // The gross value and the fee are separate entries: 100.00 with a net of 98.01 posts +100.00
    // and then -1.99.
    if (value > net) {
      Post(day, "PAYMENT_FEE", net - value, "Taxa da cobrança - fatura nr. " + invoice, id);
    }
    // Lets refunds carried by this same event be debited below.
    credited = true;
  }
  // Money never credited (a card refunded before its credit date) is not debited.
  if (!credited) return;
  std::int64_t refunded = 0;
  if (const auto refunds = charge.find("refunds"); refunds != charge.end() && refunds->is_array()) {
    for (const TJson& refund : *refunds) refunded += CentsOf(refund.value("value", TJson()));
  }
  // Reversals are stored negative, so the sign is flipped to compare with the refunds. With 50.00
  // refunded and 20.00 already debited, -30.00 is posted; a repeat of the event then finds 50.00
  // against 50.00 and posts nothing.
  const std::int64_t debited = -SumFor(id, "PAYMENT_REVERSAL");
  if (refunded > debited) {
    Post(today, "PAYMENT_REVERSAL", debited - refunded,
         "Estorno da cobrança - fatura nr. " + invoice, id);
  }
}

TJson TSandboxLedger::Statement(const std::vector<std::pair<std::string, std::string>>& query) {
  const TPage page = ReadPage(query);
  TErrors errors;
  TSqlValues params;
  // An always-true condition, so each date clause can be appended with AND whether or not another
  // came before it.
  std::string where = "1";
  for (const auto& [key, clause] :
       {std::pair{"startDate", " AND date >= ?"}, std::pair{"finishDate", " AND date <= ?"}}) {
    const auto text = QueryValue(query, key);
    if (!text) continue;
    const auto day = ParseIsoDate(*text);
    if (!day) {
      errors.Add(std::string("invalid_") + key, std::string("A data informada em ") + key +
                                                    " é inválida. Use o formato AAAA-MM-DD.");
      continue;
    }
    where += clause;
    // Values must be added in the same order as their clauses, since the placeholders are matched
    // by position.
    params.emplace_back(static_cast<std::int64_t>(*day));
  }
  const std::string order = QueryValue(query, "order").value_or("desc");
  if (order != "asc" && order != "desc") {
    errors.Add("invalid_order", "O parâmetro order deve ser asc ou desc.");
  }
  errors.ThrowIfAny();

  const std::int64_t total =
      FStore.Count("SELECT COUNT(*) FROM ledger_entries WHERE " + where, params);
  // The count takes the filter values alone; the page query needs the limit and offset after them.
  TSqlValues bounded = params;
  bounded.emplace_back(page.Limit);
  bounded.emplace_back(page.Offset);
  std::vector<TJson> data;
  FStore.Exec(
      "SELECT seq, date, type, value_cents, balance_cents, description, payment_id "
      "FROM ledger_entries WHERE " +
          where + (order == "asc" ? " ORDER BY seq ASC" : " ORDER BY seq DESC") +
          " LIMIT ? OFFSET ?",
      bounded, [&](const TSqlRow& row) {
        TJson j = TJson::object();
        j["object"] = "financialTransaction";
        j["id"] = "ftn_" + ZeroPadded12(row.Int(0));
        j["value"] = MoneyJson(row.Int(3));
        // The balance stored with the entry, so a date filter or page does not change it.
        j["balance"] = MoneyJson(row.Int(4));
        j["type"] = row.Text(2);
        j["date"] = FormatIsoDate(row.Int(1));
        j["description"] = row.Text(5);
        j["paymentId"] = row.IsNull(6) ? TJson(nullptr) : TJson(row.Text(6));
        for (const char* key : {"splitId", "transferId", "anticipationId", "billId", "invoiceId",
                                "paymentDunningId", "creditBureauReportId"}) {
          j[key] = nullptr;
        }
        data.push_back(std::move(j));
      });
  return ListEnvelope(std::move(data), total, page);
}

}  // namespace QD::Sandbox
