/*
 * Ties the field names of a customer to the members of TCustomer, with the flags that say how each
 * one is used. The single table is built on first use and handed out by constant reference, so
 * callers share it and cannot alter it.
 */
#include "QDAsaasFields.h"

namespace QD {

const TRecordFields<TCustomer>& CustomerFields() {
  using R = TCustomer;
  using enum TFieldKind;
  // Only dateCreated names its kind. Unlike in the charge and notification tables, "deleted" is
  // marked kFieldShown here, so flags cannot be copied blindly from one table to another.
  static const TRecordFields<R> fields{
      {"id", &R::Id, kFieldShown},
      {"dateCreated", &R::DateCreated, Date, kFieldListed},
      {"name", &R::Name, kFieldShown},
      {"email", &R::Email, kFieldShown},
      {"phone", &R::Phone, kFieldListed},
      {"mobilePhone", &R::MobilePhone, kFieldListed},
      {"address", &R::Address, kFieldListed},
      {"addressNumber", &R::AddressNumber, kFieldListed},
      {"complement", &R::Complement, kFieldListed},
      {"province", &R::Province, kFieldListed},
      {"postalCode", &R::PostalCode, kFieldListed},
      {"cpfCnpj", &R::CpfCnpj, kFieldShown},
      {"personType", &R::PersonType, kFieldListed},
      {"deleted", &R::Deleted, kFieldShown},
      {"additionalEmails", &R::AdditionalEmails, kFieldListed},
      {"externalReference", &R::ExternalReference, kFieldListed},
      {"observations", &R::Observations, kFieldListed},
      {"municipalInscription", &R::MunicipalInscription, kFieldListed},
      {"stateInscription", &R::StateInscription, kFieldListed},
      {"city", &R::City, kFieldListed},
      {"state", &R::State, kFieldListed},
      {"country", &R::Country, kFieldListed},
      // Sent, never read back: a reply's value would undo the operator's choice.
      {"notificationDisabled", &R::NotificationDisabled, 0},
  };
  return fields;
}

}  // namespace QD
