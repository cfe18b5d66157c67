// A customer's notification settings: list them, update one, update a batch.
#include "AsaasFrame.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

// The switches and, when set, the schedule offset; the batch form adds the id
// in front.
TJson SettingBody(const TNotificationCustomer& n, bool withId) {
  TJson body = TJson::object();
  if (withId) body["id"] = n.Id;
  body["enabled"] = n.Enabled;
  body["emailEnabledForProvider"] = n.EmailEnabledForProvider;
  body["smsEnabledForProvider"] = n.SmsEnabledForProvider;
  body["emailEnabledForCustomer"] = n.EmailEnabledForCustomer;
  body["smsEnabledForCustomer"] = n.SmsEnabledForCustomer;
  body["phoneCallEnabledForCustomer"] = n.PhoneCallEnabledForCustomer;
  body["whatsappEnabledForCustomer"] = n.WhatsappEnabledForCustomer;
  if (n.ScheduleOffset > 0) body["scheduleOffset"] = n.ScheduleOffset;
  return body;
}

void ReadSetting(const TJsonReader& r, TNotificationCustomer& n) {
  n.Object_ = r.Text("object");
  n.Id = r.Text("id");
  n.Customer = r.Text("customer");
  n.Enabled = r.Boolean("enabled");
  n.EmailEnabledForProvider = r.Boolean("emailEnabledForProvider");
  n.SmsEnabledForProvider = r.Boolean("smsEnabledForProvider");
  n.EmailEnabledForCustomer = r.Boolean("emailEnabledForCustomer");
  n.SmsEnabledForCustomer = r.Boolean("smsEnabledForCustomer");
  n.PhoneCallEnabledForCustomer = r.Boolean("phoneCallEnabledForCustomer");
  n.WhatsappEnabledForCustomer = r.Boolean("whatsappEnabledForCustomer");
  n.Event = r.Enum<TNotificationEvent>("event");
  n.ScheduleOffset = r.Integer("scheduleOffset");
  n.Deleted = r.Boolean("deleted");
}

}  // namespace

std::vector<TNotificationCustomer> TQDAsaas::GetListNotificationCustomer(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    std::vector<TNotificationCustomer> settings;
    if (auto reply = frame.Send("customers/" + detail::PathSegment(Id) + "/notifications")) {
      for (const TJsonReader& r : reply->Reader().Objects("data"))
        ReadSetting(r, settings.emplace_back());
    }
    return settings;
  });
}

// Neither update reads anything back besides the error envelope.
void TQDAsaas::UpdateNotification(const TNotificationCustomer& Notification) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  detail::RequireId(Notification.Id);
  detail::CatchAll([&] {
    frame.Send("notifications/" + detail::PathSegment(Notification.Id),
               SettingBody(Notification, false));
  });
}

void TQDAsaas::UpdateNotification(const std::vector<TNotificationCustomer>& ListNotification) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  // The body names its customer from the first record, so there must be one.
  if (ListNotification.empty()) detail::RefuseUsage("Argument out of range");
  for (const TNotificationCustomer& n : ListNotification) detail::RequireId(n.Id);
  detail::CatchAll([&] {
    TJson body = TJson::object();
    body["customer"] = ListNotification.front().Customer;
    TJson& items = body["notifications"] = TJson::array();
    for (const TNotificationCustomer& n : ListNotification) items.push_back(SettingBody(n, true));
    frame.Send("notifications/batch", body);
  });
}

}  // namespace QD
