// Cost of turning a page of 100 charges into records, against the cost of
// only parsing the same text. The reply is built here in the shape the
// service sends: every key, nulls included, whole values without decimals,
// plain dates and date-times with a blank.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "AsaasJson.h"
#include "AsaasRecords.h"

namespace {

using QD::detail::TJson;

// The comma fold appends the parts left to right, each seen as a string_view, so a number has to
// go through std::to_string first and a char array ends at its terminating zero. Temporaries
// passed as parts live until the whole call ends, so their views stay valid.
template <class... Parts>
void Append(std::string& s, const Parts&... parts) {
  (s.append(std::string_view(parts)), ...);
}

// Nothing is escaped: a quote, backslash or control character in the text would make the reply
// invalid JSON.
std::string Quoted(std::string_view text) {
  std::string q = "\"";
  Append(q, text, "\"");
  return q;
}

// The result depends on i alone, so every run parses the same bytes. For i = 2 the type is
// CREDIT_CARD, the status CONFIRMED, the value 102.9, the id ends in 0000000000009423, the date is
// 2026-03-03 and the later one 2026-04-03.
std::string Charge(int i) {
  static const char* kTypes[] = {"BOLETO", "PIX", "CREDIT_CARD", "UNDEFINED"};
  static const char* kStatus[] = {"PENDING", "RECEIVED", "CONFIRMED", "OVERDUE",
                                  "REFUND_REQUESTED"};
  // Types repeat every 4 charges and statuses every 5, so a pairing returns after 20. Bank slip
  // fields are filled for remainder 0 and card fields for remainder 2; elsewhere they are null.
  const bool boleto = i % 4 == 0;
  const bool card = i % 4 == 2;
  // Sized for 16 digits and for a 10-character date, plus the terminating zero.
  char code[17], date[11], later[11];
  std::snprintf(code, sizeof code, "%016d", 4711 * i + 1);
  // Days stop at 28, so the date exists in every month, February included.
  std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + i % 12, 1 + i % 28);
  std::snprintf(later, sizeof later, "2026-%02d-%02d", 1 + (i + 1) % 12, 1 + i % 28);
  // Every third value is whole (100, 103), the rest carry a decimal (101.9), so both integer and
  // floating-point JSON numbers are read.
  const std::string value = std::to_string(100 + i) + (i % 3 == 0 ? "" : ".9");
  const std::string cardDate = card ? Quoted(date) : "null";
  const std::string cardLater = card ? Quoted(later) : "null";
  const std::string number = std::to_string(56984 + i);

  std::string s;
  s.reserve(1500);
  Append(s, R"({"object":"payment","id":"pay_)", code, R"(","dateCreated":")", date,
         R"(","customer":"cus_000005401844","subscription":)",
         i % 5 == 0 ? R"("sub_VXJBYgP2u0eO")" : "null",
         R"(,"installment":null,"checkoutSession":null,"paymentLink":null,"value":)", value,
         R"(,"netValue":)", std::to_string(97 + i), R"(.35,"originalValue":null,)",
         R"("interestValue":null,"description":"Pedido )", number, R"( - mensalidade",)",
         R"("billingType":")", kTypes[i % 4], R"(","confirmedDate":)", cardDate,
         R"(,"creditCard":)",
         card ? R"({"creditCardNumber":"4444","creditCardBrand":"VISA",)"
                R"("creditCardToken":"76496073-536f-4835-80db-c45d00f33695"})"
              : "null",
         R"(,"canBePaidAfterDueDate":true,"pixTransaction":null,"pixQrCodeId":null,"status":")",
         kStatus[i % 5], R"(","dueDate":")", later, R"(","originalDueDate":")", later,
         R"(","paymentDate":null,"clientPaymentDate":)", cardDate,
         R"(,"installmentNumber":null,"invoiceUrl":"https://sandbox.asaas.com/i/)", code,
         R"(","invoiceNumber":")", std::to_string(10005101 + i), R"(","externalReference":")",
         number, R"(","deleted":)", i % 17 == 0 ? "true" : "false",
         R"(,"anticipated":false,"anticipable":false,"creditDate":)", cardLater,
         R"(,"estimatedCreditDate":)", cardLater, R"(,"transactionReceiptUrl":)",
         card ? Quoted(std::string("https://sandbox.asaas.com/comprovantes/") + code) : "null",
         R"(,"nossoNumero":)", boleto ? Quoted(std::to_string(6453 + i)) : "null",
         R"(,"bankSlipUrl":)",
         boleto ? Quoted(std::string("https://sandbox.asaas.com/b/pdf/") + code) : "null",
         R"(,"lastInvoiceViewedDate":"2026-03-05 10:19:06","lastBankSlipViewedDate":null,)",
         R"("discount":{"value":0,"limitDate":null,"dueDateLimitDays":0,"type":"FIXED"},)",
         R"("fine":{"value":0,"type":"FIXED"},"interest":{"value":0,"type":"PERCENTAGE"},)",
         R"("postalService":false,"daysAfterDueDateToRegistrationCancellation":null,)",
         R"("escrow":null,"refunds":null})");
  return s;
}

// Built on the first call and kept until exit, so the returned reference stays valid. Benchmarks
// call it before their loops, which keeps the building out of the timings.
const std::string& ListReply() {
  static const std::string text = [] {
    std::string t =
        R"({"object":"list","hasMore":true,"totalCount":1342,"limit":100,"offset":0,"data":[)";
    // The comma goes before every element but the first, as JSON allows no trailing one.
    for (int i = 0; i < 100; ++i) Append(t, i ? "," : "", Charge(i));
    return t + "]}";
  }();
  return text;
}

// GetListPayments's reading path after the transport: parse as the request
// frame does, look for the error envelope, map every element.
void MapPaymentList(benchmark::State& state) {
  const std::string& text = ListReply();
  for (auto _ : state) {
    // The document and the records are destroyed within each iteration, so the time includes
    // freeing them.
    const TJson doc = TJson::parse(text);
    // The reply holds no such envelope, so the search runs through the whole text, as for any
    // successful reply.
    benchmark::DoNotOptimize(text.find(R"({"errors":)"));
    const std::vector<QD::TPayment> payments =
        QD::detail::ReadPaymentList(QD::detail::TJsonReader(doc, true));
    if (payments.size() != 100) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(payments.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["reply_bytes"] = static_cast<double>(text.size());
}

// The mapping alone, on an already parsed reply: what the reading path adds.
void MapOnly(benchmark::State& state) {
  // Parsed once outside the loop and const, so each iteration maps the same document.
  const TJson doc = TJson::parse(ListReply());
  for (auto _ : state) {
    const std::vector<QD::TPayment> payments =
        QD::detail::ReadPaymentList(QD::detail::TJsonReader(doc, true));
    benchmark::DoNotOptimize(payments.data());
  }
}

// Baseline with nlohmann's default object type, which keeps keys sorted in a std::map.
void BareParse(benchmark::State& state) {
  const std::string& text = ListReply();
  for (auto _ : state) {
    const nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The same baseline with objects that keep keys in the order of the text, stored in a vector, so
// the container's share of the cost shows.
void BareParseOrdered(benchmark::State& state) {
  const std::string& text = ListReply();
  for (auto _ : state) {
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Only the aggregates of the 15 repetitions are printed, such as mean, median and deviation; all
// four benchmarks share the unit, so their figures compare directly.
BENCHMARK(MapPaymentList)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MapOnly)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareParse)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareParseOrdered)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
