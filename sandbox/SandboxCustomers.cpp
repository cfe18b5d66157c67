// Customers: create, update, soft delete, list.
#include <algorithm>

#include "SandboxService.h"
#include "ServiceSupport.h"
#include "TaxId.h"

namespace QD::Sandbox {

// A removed customer gives the same 404 as an unknown one unless allowDeleted is set, so only
// callers that pass true can tell that it was removed.
TSandboxService::TCustomer& TSandboxService::FindCustomer(const std::string& id,
                                                          bool allowDeleted) {
  TCustomer* c = FCustomers.Find(id);
  if (!c || (!allowDeleted && c->Deleted)) {
    Fail(404, "not_found", "Cliente não encontrado: " + id);
  }
  return *c;
}

TJson TSandboxService::ToJson(const TCustomer& c) const {
  TJson j = TJson::object();
  j["object"] = "customer";
  j["id"] = c.Id;
  j["dateCreated"] = FormatIsoDate(c.DateCreated);
  j["name"] = c.Name;
  j["email"] = TextJson(c.Email);
  j["company"] = TextJson(c.Company);
  j["phone"] = TextJson(c.Phone);
  j["mobilePhone"] = TextJson(c.MobilePhone);
  j["address"] = TextJson(c.Address);
  j["addressNumber"] = TextJson(c.AddressNumber);
  j["complement"] = TextJson(c.Complement);
  j["province"] = TextJson(c.Province);
  j["postalCode"] = TextJson(c.PostalCode);
  j["cpfCnpj"] = c.CpfCnpj;
  // The type is not stored but follows from the length: a CNPJ has 14 digits and a CPF has 11.
  // This relies on CpfCnpj being kept in the normalised form that ApplyCustomerBody writes.
  j["personType"] = c.CpfCnpj.size() == 14 ? "JURIDICA" : "FISICA";
  j["deleted"] = c.Deleted;
  j["additionalEmails"] = TextJson(c.AdditionalEmails);
  j["externalReference"] = TextJson(c.ExternalReference);
  j["notificationDisabled"] = c.NotificationDisabled;
  j["observations"] = TextJson(c.Observations);
  j["municipalInscription"] = TextJson(c.MunicipalInscription);
  j["stateInscription"] = TextJson(c.StateInscription);
  // The edit and delete permissions and their reasons depend on nothing but the Deleted flag.
  j["canDelete"] = !c.Deleted;
  j["cannotBeDeletedReason"] = c.Deleted ? TJson("Cliente já removido.") : TJson(nullptr);
  j["canEdit"] = !c.Deleted;
  j["cannotEditReason"] = c.Deleted ? TJson("Cliente removido.") : TJson(nullptr);
  // No CEP directory here: the city is never resolved.
  j["city"] = nullptr;
  j["cityName"] = nullptr;
  j["state"] = nullptr;
  j["country"] = "Brasil";
  return j;
}

namespace {

// The service documents no length for most customer fields; these caps are
// the sandbox's own, so that no field can hold a megabyte.
constexpr std::size_t kMaxCustomerText = 255;
// Applies to observations and additionalEmails, the two fields that may hold longer text.
constexpr std::size_t kMaxCustomerLongText = 1000;

// Validates and applies a customer body. On creation every required key must
// be there; on update only the keys present change, and a present empty
// optional key clears the field.
void ApplyCustomerBody(TCustomerRecord& c, const TJson& body, bool creating) {
  TErrors errors;
  TBodyReader r(body, errors);
  // Changes go into a copy that replaces the customer only at the end, so a body with an error
  // leaves the record untouched.
  TCustomerRecord next = c;

  // A required key that is missing, null or empty; a wrong type is reported by the reader.
  auto requiredText = [&](const char* key) -> std::optional<std::string> {
    // Tells a wrong type from a missing value, so that one mistake does not produce two errors.
    const bool wrongType = r.Present(key) && !body[key].is_null() && !body[key].is_string();
    auto value = r.Text(key);
    if (!value && !wrongType) {
      errors.Add(std::string("invalid_") + key,
                 std::string("O campo ") + key + " deve ser informado.");
    }
    return value;
  };
  if (creating || r.Present("name")) {
    if (auto name = requiredText("name")) next.Name = *name;
  }
  if (creating || r.Present("cpfCnpj")) {
    if (auto document = requiredText("cpfCnpj")) {
      if (auto digits = NormaliseCpfCnpj(*document)) {
        // The normalised result is stored, not the text as sent; ListCustomers depends on this
        // when it compares digits only.
        next.CpfCnpj = *digits;
      } else {
        errors.Add("invalid_cpfCnpj", "O CPF/CNPJ informado é inválido.");
      }
    }
  }
  // An absent key leaves the field alone, while a present null or empty one clears it. A wrong
  // type clears it as well, but only in the copy, which is discarded because the reader has
  // recorded an error.
  auto optionalText = [&](const char* key, TText& field) {
    if (!r.Present(key)) return;
    field = r.Text(key);
  };
  optionalText("email", next.Email);
  // The check is tied to the key being present, so an update of other fields does not judge the
  // stored address again.
  if (next.Email && r.Present("email") && !LooksLikeEmail(*next.Email)) {
    errors.Add("invalid_email", "O email informado é inválido.");
  }
  optionalText("company", next.Company);
  optionalText("phone", next.Phone);
  optionalText("mobilePhone", next.MobilePhone);
  optionalText("address", next.Address);
  optionalText("addressNumber", next.AddressNumber);
  optionalText("complement", next.Complement);
  if (next.Complement && Utf8Length(*next.Complement) > 255) {
    errors.Add("invalid_complement", "O complemento não pode ter mais de 255 caracteres.");
  }
  optionalText("province", next.Province);
  if (r.Present("postalCode")) {
    if (auto cep = r.Text("postalCode")) {
      std::string digits;
      bool ok = true;
      // Hyphens and dots are dropped and any other character that is not a digit spoils the code:
      // 12345-678 is stored as 12345678, while a code with a space is refused.
      for (char ch : *cep) {
        if (ch >= '0' && ch <= '9') {
          digits += ch;
        } else if (ch != '-' && ch != '.') {
          ok = false;
        }
      }
      if (!ok || digits.size() != 8) {
        errors.Add("invalid_postalCode", "O CEP informado é inválido.");
      } else {
        next.PostalCode = digits;
      }
    } else {
      next.PostalCode.reset();
    }
  }
  optionalText("additionalEmails", next.AdditionalEmails);
  if (next.AdditionalEmails && r.Present("additionalEmails")) {
    // The added comma closes the last item, so the loop needs no special case after it: "a, b"
    // becomes "a, b," and yields "a" and "b".
    std::string list = *next.AdditionalEmails + ",";
    std::size_t from = 0;
    for (std::size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
      std::string item = list.substr(from, comma - from);
      // For an item of blanks only, the search returns npos: this line empties the item, and on
      // the next one npos + 1 wraps to 0, which is harmless on an empty string.
      item.erase(0, item.find_first_not_of(' '));
      item.erase(item.find_last_not_of(' ') + 1);
      if (!LooksLikeEmail(item)) {
        // Only the first bad item is reported. Trimming affects the check alone; the field keeps
        // the list as it was sent.
        errors.Add("invalid_additionalEmails", "O email adicional informado é inválido: " + item);
        break;
      }
    }
  }
  optionalText("externalReference", next.ExternalReference);
  optionalText("observations", next.Observations);
  optionalText("municipalInscription", next.MunicipalInscription);
  optionalText("stateInscription", next.StateInscription);
  optionalText("groupName", next.GroupName);
  // These flags cannot be cleared like the texts: without a readable value the present setting
  // stays.
  if (auto flag = r.Bool("notificationDisabled")) next.NotificationDisabled = *flag;
  if (auto flag = r.Bool("foreignCustomer")) next.ForeignCustomer = *flag;

  // Complement's 255 is the service's; the others are the sandbox's own cap.
  const std::pair<const char*, const TText*> texts[] = {
      {"email", &next.Email},
      {"company", &next.Company},
      {"phone", &next.Phone},
      {"mobilePhone", &next.MobilePhone},
      {"address", &next.Address},
      {"addressNumber", &next.AddressNumber},
      {"province", &next.Province},
      {"externalReference", &next.ExternalReference},
      {"municipalInscription", &next.MunicipalInscription},
      {"stateInscription", &next.StateInscription},
      {"groupName", &next.GroupName},
  };
  // The name is a plain string and not an optional text, so it cannot join the table above.
  // Lengths are counted in characters, so accented letters do not use up the cap faster.
  if (r.Present("name") && Utf8Length(next.Name) > kMaxCustomerText) {
    errors.Add("invalid_name", "O campo name não pode ter mais de " +
                                   std::to_string(kMaxCustomerText) + " caracteres.");
  }
  // The table points into next, so it sees the values after all the assignments above. Fields
  // missing from the body are skipped, and so are cleared ones, which have no text to measure.
  for (const auto& [key, value] : texts) {
    if (r.Present(key) && *value && Utf8Length(**value) > kMaxCustomerText) {
      errors.Add(std::string("invalid_") + key,
                 std::string("O campo ") + key + " não pode ter mais de " +
                     std::to_string(kMaxCustomerText) + " caracteres.");
    }
  }
  for (const auto& [key, value] :
       {std::pair<const char*, const TText*>{"observations", &next.Observations},
        {"additionalEmails", &next.AdditionalEmails}}) {
    if (r.Present(key) && *value && Utf8Length(**value) > kMaxCustomerLongText) {
      errors.Add(std::string("invalid_") + key,
                 std::string("O campo ") + key + " não pode ter mais de " +
                     std::to_string(kMaxCustomerLongText) + " caracteres.");
    }
  }

  // Throws with everything gathered so far; the move below is reached only by a valid body.
  errors.ThrowIfAny();
  c = std::move(next);
}

// One row of the default settings that CreateCustomer turns into a notification record. An event
// may appear more than once with different offsets, so the event alone does not identify a row.
struct TDefaultNotification {
  const char* Event;
  int Offset;
  bool EmailForProvider;
  bool PhoneCallForCustomer;
};

// A new customer's settings, in the order the service lists them.
constexpr TDefaultNotification kDefaultNotifications[] = {
    {"PAYMENT_RECEIVED", 0, true, false},          {"PAYMENT_OVERDUE", 0, true, true},
    {"PAYMENT_DUEDATE_WARNING", 10, false, false}, {"PAYMENT_DUEDATE_WARNING", 0, false, false},
    {"PAYMENT_CREATED", 0, false, false},          {"PAYMENT_UPDATED", 0, false, false},
    {"SEND_LINHA_DIGITAVEL", 0, false, false},     {"PAYMENT_OVERDUE", 7, false, true},
};

}  // namespace

TJson TSandboxService::CreateCustomer(const TJson& body) {
  TCustomer c;
  // Validation comes first, so a refused body uses up no sequence number or id.
  ApplyCustomerBody(c, body, true);
  c.Sequence = ++FSequence;
  // The counter is padded to twelve digits: 5 gives cus_000000000005.
  c.Id = "cus_" + ZeroPadded(FNextCustomer++, 12);
  c.DateCreated = Today();
  // The customer's id must be set before this loop, since each notification refers to it. Ids are
  // drawn in table order, so they rise in the order the settings are listed.
  for (const auto& d : kDefaultNotifications) {
    TNotification n;
    n.Id = "not_" + ZeroPadded(FNextNotification++, 12);
    n.Customer = c.Id;
    n.Event = d.Event;
    n.ScheduleOffset = d.Offset;
    n.EmailEnabledForProvider = d.EmailForProvider;
    n.PhoneCallEnabledForCustomer = d.PhoneCallForCustomer;
    FNotifications.Add(n);
  }
  // The local c is moved from here, so the reply is built from the stored record.
  auto& stored = FCustomers.Add(std::move(c));
  return ToJson(stored);
}

// Only existing, active customers can be updated; a removed one must be restored first. No event
// is emitted for the change.
TJson TSandboxService::UpdateCustomer(const std::string& id, const TJson& body) {
  TCustomer& c = FindCustomer(id, false);
  ApplyCustomerBody(c, body, false);
  return ToJson(c);
}

// A soft delete: records are flagged and stay in their tables, which is what makes RestoreCustomer
// and RestorePayment possible.
TJson TSandboxService::DeleteCustomer(const std::string& id) {
  TCustomer& c = FindCustomer(id, false);
  c.Deleted = true;
  // Removing a customer removes its subscriptions and the charges still awaiting payment.
  for (TSubscription* s : FSubscriptions.Where("customer = ? AND deleted = 0", {id})) {
    // The query leaves out subscriptions removed earlier, so their deletion is not announced
    // twice.
    s->Deleted = true;
    Emit("SUBSCRIPTION_DELETED", *s);
  }
  // Paid, refunded and authorised charges do not match this filter and stay as they are.
  for (TPayment* p : FPayments.Where(
           "customer = ? AND deleted = 0 AND status IN ('PENDING', 'OVERDUE')", {id})) {
    p->Deleted = true;
    Emit("PAYMENT_DELETED", *p);
  }
  return DeletedJson(id);
}

// Looks the customer up with removed ones allowed, since the usual lookup would answer 404. This
// must come before RestorePayment, which refuses a charge whose customer is still removed.
TJson TSandboxService::RestoreCustomer(const std::string& id) {
  TCustomer& c = FindCustomer(id, true);
  if (!c.Deleted) Fail(400, "invalid_action", "O cliente " + id + " não está removido.");
  // Only the customer comes back; its charges and subscriptions are restored one by one.
  c.Deleted = false;
  return ToJson(c);
}

// Builds one filter from the query values that are given. They are joined as further conditions on
// active customers, and the values travel as bound parameters, not as part of the SQL text.
TJson TSandboxService::ListCustomers(const TQuery& query) {
  const TPage page = ReadPage(query);
  const auto name = QueryValue(query, "name");
  const auto email = QueryValue(query, "email");
  const auto group = QueryValue(query, "groupName");
  const auto reference = QueryValue(query, "externalReference");
  std::optional<std::string> document = QueryValue(query, "cpfCnpj");
  if (document) {
    // The filter may be written with punctuation; stored numbers are digits.
    std::string digits;
    // Dots, hyphens and slashes are skipped, so 12.345/6-7 is looked up as 1234567. The comparison
    // below is exact, so part of a number finds nobody.
    for (char c : *document) {
      if (c >= '0' && c <= '9') {
        digits += c;
      } else if (c != '.' && c != '-' && c != '/') {
        Fail(400, "invalid_cpfCnpj", "O filtro cpfCnpj aceita apenas um CPF ou CNPJ.");
      }
    }
    document = digits;
  }
  // Names, e-mails and groups are compared without case, a name anywhere in the name.
  TSqlFilter filter("deleted = 0");
  // With instr, % and _ in the search text are ordinary characters, which they would not be with
  // LIKE.
  if (name) filter.Add("instr(name_lower, ?) > 0", LowerCase(*name));
  if (email) filter.Add("email_lower = ?", LowerCase(*email));
  if (document) filter.Add("cpf_cnpj = ?", *document);
  if (group) filter.Add("group_lower = ?", LowerCase(*group));
  if (reference) filter.Add("external_reference = ?", *reference);
  // The sequence number grows with each new customer, so descending order puts the newest first.
  const auto found =
      FCustomers.Page(filter.Where, filter.Params, "seq DESC", page.Limit, page.Offset);
  std::vector<TJson> data;
  for (const TCustomer& c : found.Rows) data.push_back(ToJson(c));
  return ListEnvelope(std::move(data), found.Total, page);
}

// Reports a problem through errors and returns null, where FindCustomer would throw, so the caller
// can go on checking the rest of its body. A missing, unknown or removed customer gives the same
// message, and the caller must handle null.
auto TSandboxService::ReadActiveCustomer(TBodyReader& r, TErrors& errors) -> const TCustomer* {
  const auto id = r.Text("customer");
  const TCustomer* c = id ? FCustomers.Find(*id) : nullptr;
  if (!c || c->Deleted) {
    errors.Add("invalid_customer", "Customer Inválido ou não informado");
    return nullptr;
  }
  return c;
}

}  // namespace QD::Sandbox
