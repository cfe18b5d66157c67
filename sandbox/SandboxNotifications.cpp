// A customer's notification settings: fixed at creation, only updated.
#include <algorithm>

#include "SandboxService.h"
#include "ServiceSupport.h"

namespace QD::Sandbox {

// Renders a customer's notification settings as JSON and changes them, one at a time or in a
// batch. Both update calls pass through ApplyNotificationBody, which edits a copy and gathers its
// complaints in a TErrors; the stored record is overwritten only once ThrowIfAny has let the
// request through, so a refused body leaves the settings as they were. The listing and both
// replies are built with the same ToJson.
TJson TSandboxService::ToJson(const TNotification& n) const {
  TJson j = TJson::object();
  j["object"] = "notification";
  j["id"] = n.Id;
  j["customer"] = n.Customer;
  j["enabled"] = n.Enabled;
  j["emailEnabledForProvider"] = n.EmailEnabledForProvider;
  j["smsEnabledForProvider"] = n.SmsEnabledForProvider;
  j["emailEnabledForCustomer"] = n.EmailEnabledForCustomer;
  j["smsEnabledForCustomer"] = n.SmsEnabledForCustomer;
  j["phoneCallEnabledForCustomer"] = n.PhoneCallEnabledForCustomer;
  j["whatsappEnabledForCustomer"] = n.WhatsappEnabledForCustomer;
  j["event"] = n.Event;
  j["scheduleOffset"] = n.ScheduleOffset;
  j["deleted"] = n.Deleted;
  return j;
}

TJson TSandboxService::ListNotifications(const std::string& customerId) {
  // Called for its check alone. The flag admits a removed customer, as the Deleted test in
  // UpdateNotification shows, so the settings of one can still be listed.
  FindCustomer(customerId, true);
  std::vector<TJson> all;
  // Ids are issued in order with a fixed width, so their order is creation order.
  for (const TNotification* n : FNotifications.Where("customer = ?", {customerId})) {
    all.push_back(ToJson(*n));
  }
  TPage page;
  // The whole list goes out as one page, so the limit grows with it: 3 settings give a limit of
  // 10, 12 give 12.
  page.Limit = std::max<std::int64_t>(10, static_cast<std::int64_t>(all.size()));
  return ListEnvelope(std::move(all), page);
}

namespace {

// Returns a reference, which is why the lists are static. An event without a list of its own
// accepts 0 alone.
const std::vector<int>& AllowedOffsets(const std::string& event) {
  static const std::vector<int> kWarning = {0, 5, 10, 15, 30};
  // 0 is the default of the "on the day it falls overdue" setting.
  static const std::vector<int> kOverdue = {0, 1, 7, 15, 30};
  static const std::vector<int> kOther = {0};
  if (event == "PAYMENT_DUEDATE_WARNING") return kWarning;
  if (event == "PAYMENT_OVERDUE") return kOverdue;
  return kOther;
}

// Validates a settings body against `n` and returns the changed copy.
TNotificationRecord ApplyNotificationBody(const TNotificationRecord& n, const TJson& body,
                                          TErrors& errors, const std::string& prefix) {
  TBodyReader r(body, errors, prefix);
  TNotificationRecord next = n;
  const std::pair<const char*, bool TNotificationRecord::*> switches[] = {
      {"enabled", &TNotificationRecord::Enabled},
      {"emailEnabledForProvider", &TNotificationRecord::EmailEnabledForProvider},
      {"smsEnabledForProvider", &TNotificationRecord::SmsEnabledForProvider},
      {"emailEnabledForCustomer", &TNotificationRecord::EmailEnabledForCustomer},
      {"smsEnabledForCustomer", &TNotificationRecord::SmsEnabledForCustomer},
      {"phoneCallEnabledForCustomer", &TNotificationRecord::PhoneCallEnabledForCustomer},
      {"whatsappEnabledForCustomer", &TNotificationRecord::WhatsappEnabledForCustomer},
  };
  for (const auto& [key, member] : switches) {
    // A switch the body leaves out keeps the value copied from `n`.
    if (auto flag = r.Bool(key)) next.*member = *flag;
  }
  if (auto offset = r.Integer("scheduleOffset")) {
    // The event comes from the stored record, not from the body: 7 passes for PAYMENT_OVERDUE,
    // while for PAYMENT_DUEDATE_WARNING it is refused and the message lists 0, 5, 10, 15, 30.
    const auto& allowed = AllowedOffsets(n.Event);
    if (std::find(allowed.begin(), allowed.end(), *offset) == allowed.end()) {
      std::string list;
      for (int v : allowed) list += (list.empty() ? "" : ", ") + std::to_string(v);
      errors.Add("invalid_scheduleOffset", "O scheduleOffset " + std::to_string(*offset) +
                                               " não é permitido para o evento " + n.Event +
                                               ". Valores aceitos: " + list + ".");
    } else {
      next.ScheduleOffset = static_cast<int>(*offset);
    }
  }
  return next;
}

}  // namespace

TJson TSandboxService::UpdateNotification(const std::string& id, const TJson& body) {
  TNotification* n = FNotifications.Find(id);
  // A setting of a removed customer answers exactly like an unknown one.
  if (!n || FindCustomer(n->Customer, true).Deleted) {
    Fail(404, "not_found", "Notificação não encontrada: " + id);
  }
  TErrors errors;
  TNotification next = ApplyNotificationBody(*n, body, errors, "");
  errors.ThrowIfAny();
  *n = next;
  return ToJson(*n);
}

TJson TSandboxService::UpdateNotificationBatch(const TJson& body) {
  TErrors errors;
  TBodyReader r(body, errors);
  const TCustomer* customer = ReadActiveCustomer(r, errors);
  if (!body.contains("notifications") || !body["notifications"].is_array() ||
      body["notifications"].empty()) {
    errors.Add("invalid_notifications", "Informe ao menos uma notificação em notifications.");
  }
  // The loop below dereferences `customer` and walks the array, so it must not start once either
  // has been reported.
  errors.ThrowIfAny();

  // Everything is checked before anything changes.
  std::vector<TNotification> changed;
  for (const auto& item : body["notifications"]) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) {
      errors.Add("invalid_notifications", "Cada item de notifications deve trazer o seu id.");
      continue;
    }
    const std::string id = item["id"].get<std::string>();
    const TNotification* n = FNotifications.Find(id);
    // A setting of another customer gets the same message as one that does not exist.
    if (!n || n->Customer != customer->Id) {
      errors.Add("invalid_notification",
                 "A notificação " + id + " não existe ou não pertence ao cliente informado.");
      continue;
    }
    changed.push_back(ApplyNotificationBody(*n, item, errors, "notifications[]."));
  }
  errors.ThrowIfAny();
  TJson list = TJson::array();
  for (const auto& n : changed) {
    // Reached only when every item was accepted, so a batch with one bad item changes nothing.
    FNotifications.At(n.Id) = n;
    list.push_back(ToJson(n));
  }
  TJson reply = TJson::object();
  reply["notifications"] = std::move(list);
  return reply;
}

}  // namespace QD::Sandbox
