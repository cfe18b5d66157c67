/*
 * Ties the field names of a customer's notification settings to the members of
 * TNotificationCustomer, in one constant table that is built on first use and shared by its
 * callers.
 */
#include "QDAsaasFields.h"

namespace QD {

const TRecordFields<TNotificationCustomer>& NotificationFields() {
  using R = TNotificationCustomer;
  // No entry names a field kind, so the second value is directly followed by the flags. The name
  // "object" belongs to the member Object_; the two spellings differ on purpose of the table,
  // which matches them by pointer.
  static const TRecordFields<R> fields{
      {"object", &R::Object_, kFieldListed},
      {"id", &R::Id, kFieldShown},
      {"customer", &R::Customer, kFieldListed},
      {"enabled", &R::Enabled, kFieldShown},
      {"emailEnabledForProvider", &R::EmailEnabledForProvider, kFieldListed},
      {"smsEnabledForProvider", &R::SmsEnabledForProvider, kFieldListed},
      {"emailEnabledForCustomer", &R::EmailEnabledForCustomer, kFieldShown},
      {"smsEnabledForCustomer", &R::SmsEnabledForCustomer, kFieldShown},
      {"phoneCallEnabledForCustomer", &R::PhoneCallEnabledForCustomer, kFieldListed},
      {"whatsappEnabledForCustomer", &R::WhatsappEnabledForCustomer, kFieldListed},
      {"event", &R::Event, kFieldShown},
      {"scheduleOffset", &R::ScheduleOffset, kFieldShown},
      {"deleted", &R::Deleted, kFieldListed},
  };
  return fields;
}

}  // namespace QD
