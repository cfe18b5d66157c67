// A reply text through the frame's reply reading (parse, object check, error envelope) and then
// through every record reader and every typed read of each member, under both null rules.
// Failures must come out as the exceptions the frame's catch-all expects, with the message form
// of the operation; a value read as text or number must agree with the JSON it came from.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "AsaasFrame.h"
#include "AsaasRecords.h"
#include "QDDateTime.h"

namespace {

using QD::detail::EJsonConversion;
using QD::detail::TJson;
using QD::detail::TJsonReader;
using QD::detail::TOperation;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "json_reply_fuzz: %s %s\n", what, detail.substr(0, 300).c_str());
  std::abort();
}

// Runs one read; only the reader's own conversion error may come out.
template <class F>
void Quietly(F&& read) {
  try {
    read();
  } catch (const EJsonConversion&) {
  }
}

void CheckValue(const TJsonReader& r, const std::string& key, const TJson& v) {
  Quietly([&] {
    const std::string text = r.Text(key);
    if (v.is_string() && text != v.get_ref<const std::string&>()) Fail("text changed", key);
    if (v.is_boolean() && text != (v.get<bool>() ? "true" : "false")) Fail("boolean text", key);
    if (v.is_null() && !text.empty()) Fail("null read as text", key);
  });
  Quietly([&] {
    const int i = r.Integer(key);
    if (v.is_number_integer() && v.get<std::int64_t>() != i) Fail("integer changed", key);
    if (v.is_number_float() && static_cast<double>(i) != std::trunc(v.get<double>()))
      Fail("float not truncated", key);
  });
  Quietly([&] {
    const double d = r.Double(key);
    if (v.is_number_float() && d != v.get<double>()) Fail("double changed", key);
    if (v.is_string() && !std::isfinite(d)) Fail("text read as a non-finite double", key);
  });
  Quietly([&] { r.Boolean(key); });
  Quietly([&] {
    const QD::TDateTime date = r.Date(key);
    if (!std::isfinite(date)) Fail("non-finite date", key);
    // A date read from text is a real moment: its calendar day can be written back.
    if (v.is_string() && date != 0) {
      const std::string iso = QD::FormatIsoDate(date);
      if (iso.size() != 10) Fail("date from text does not format", key);
    }
  });
  Quietly([&] { r.Object(key); });
  Quietly([&] { r.Objects(key); });
  Quietly([&] { r.Array(key); });
}

void ReadEverything(const TJsonReader& r, int depth) {
  for (auto it = r.Json().begin(); it != r.Json().end(); ++it) {
    CheckValue(r, it.key(), it.value());
    if (depth < 3 && it.value().is_object())
      ReadEverything(TJsonReader(it.value(), r.NullRule()), depth + 1);
  }
  // Absent keys read as empty values.
  const std::string absent =
      "\x01"
      "absent";
  if (r.Has(absent)) return;
  if (!r.Text(absent).empty() || r.Integer(absent) != 0 || r.Double(absent) != 0 ||
      r.Boolean(absent) || r.Date(absent) != 0 || !r.Objects(absent).empty() ||
      !r.Array(absent).empty() || !r.Object(absent).Json().empty())
    Fail("an absent key read as a value");
}

void ReadRecords(const TJsonReader& r) {
  Quietly([&] {
    QD::TPayment p;
    QD::detail::ReadPayment(r, p);
  });
  Quietly([&] { QD::detail::ReadPaymentList(r); });
  Quietly([&] {
    QD::TSubscription s;
    QD::detail::ReadSubscription(r, s);
  });
  Quietly([&] {
    QD::TSubscriptionPayment p;
    QD::detail::ReadSubscriptionPayment(r, p);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Dates are read in local time: a fixed zone keeps runs repeatable.
  setenv("TZ", "UTC", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr TOperation kOperations[] = {TOperation::Write, TOperation::Read,
                                               TOperation::ReadStrict, TOperation::Delete};
  // The first byte picks the operation and the reply's status; 0-3 keep a 200.
  static constexpr int kStatuses[] = {200, 201, 204, 400, 404, 429, 503, 302};
  const TOperation op = kOperations[data[0] & 3];
  const int status = kStatuses[(data[0] >> 2) & 7];
  const bool refused = status < 200 || status > 299;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::optional<QD::detail::TReply> reply;
  try {
    reply = QD::detail::ReadReply(text, op, status);
  } catch (const QD::EAsaasException& e) {
    // The envelope or the refusal, in the operation's own message form (an envelope that
    // breaks the null rule keeps the reader's message).
    const std::string what = e.what();
    const std::string form =
        op == TOperation::Write ? "Error API Asaas | " : "Error API Asaas ->  ";
    if (what.rfind("Error API Asaas", 0) == 0 && what.rfind(form, 0) != 0)
      Fail("service message in the wrong form:", what);
    if (e.Failure() != QD::TAsaasFailure::Service || e.HttpStatus() != status)
      Fail("a service failure without its kind or status:", what);
    return 0;
  } catch (const TJson::exception&) {
    if (refused) Fail("a refusal read as a parser error");
    return 0;  // not JSON
  } catch (const EJsonConversion&) {
    if (refused) Fail("a refusal read as a conversion error");
    return 0;  // JSON, but not an object
  }
  if (refused) Fail("a refused reply was accepted");
  if (!reply) {
    if (!text.empty()) Fail("a non-empty reply read as nothing");
    return 0;
  }
  if (!reply->Json.is_object()) Fail("a reply that is not an object was accepted");
  if (const auto it = reply->Json.find("errors"); it != reply->Json.end() && it->is_array())
    Fail("an error envelope was accepted");
  const bool nullRule = op == TOperation::Write || op == TOperation::Read;
  if (reply->NullRule != nullRule) Fail("wrong null rule for the operation");

  ReadEverything(reply->Reader(), 0);
  ReadEverything(TJsonReader(reply->Json, !nullRule), 0);
  ReadRecords(reply->Reader());
  return 0;
}
