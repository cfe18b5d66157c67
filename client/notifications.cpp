// A customer's notification settings: list them, update one, update a batch.
#include "AsaasFieldJson.h"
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
  if (withId) detail::PutFields(body, NotificationFields(), n, {"id"});
  detail::PutFields(
      body, NotificationFields(), n,
      {"enabled", "emailEnabledForProvider", "smsEnabledForProvider", "emailEnabledForCustomer",
       "smsEnabledForCustomer", "phoneCallEnabledForCustomer", "whatsappEnabledForCustomer"});
  if (n.ScheduleOffset > 0) detail::PutFields(body, NotificationFields(), n, {"scheduleOffset"});
  return body;
}

}  // namespace

std::vector<TNotificationCustomer> TQDAsaas::GetListNotificationCustomer(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    std::vector<TNotificationCustomer> settings;
    if (auto reply = frame.Send("customers/" + detail::PathSegment(Id) + "/notifications")) {
      for (const TJsonReader& r : reply->Reader().Objects("data"))
        detail::ReadFields(r, NotificationFields(), settings.emplace_back());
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
