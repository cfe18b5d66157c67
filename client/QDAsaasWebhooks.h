// Webhooks of the payment service: the account's configurations and the
// events they deliver.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "QDAsaasTypes.h"

namespace QD {

// How a webhook's queue sends: in order, an event that fails holding back
// every later one; or each event on its own.
enum class TWebhookSendType { SEQUENTIALLY, NON_SEQUENTIALLY };

// Every event a webhook can subscribe to. The service adds events over time:
// a name outside this list is kept as its text (TEnumValue), never an error.
enum class TWebhookEventType {
  // Each enumerator's position is its index into Names in TEnumIdentifiers<TWebhookEventType>, so
  // a new event must go at the same place in both lists. PAYMENT_CREATED is 0 in both. Names takes
  // its length from its own initializer, so a name left out there shifts every later one by one
  // place instead of failing on that line.
  PAYMENT_CREATED,
  PAYMENT_UPDATED,
  PAYMENT_CONFIRMED,
  PAYMENT_RECEIVED,
  PAYMENT_OVERDUE,
  PAYMENT_DELETED,
  PAYMENT_RESTORED,
  // Full and partial refunds are separate values, so code that reacts to refunded money has to
  // test for both this one and PAYMENT_PARTIALLY_REFUNDED.
  PAYMENT_REFUNDED,
  PAYMENT_PARTIALLY_REFUNDED,
  PAYMENT_REFUND_IN_PROGRESS,
  PAYMENT_REFUND_DENIED,
  // Only the undoing has a value here; the list holds no PAYMENT_RECEIVED_IN_CASH to pair it with.
  PAYMENT_RECEIVED_IN_CASH_UNDONE,
  PAYMENT_AUTHORIZED,
  PAYMENT_CREDIT_CARD_CAPTURE_REFUSED,
  PAYMENT_AWAITING_RISK_ANALYSIS,
  PAYMENT_APPROVED_BY_RISK_ANALYSIS,
  // REPROVED is the wire spelling. Rewording it in Names would stop the text from matching what
  // the service sends.
  PAYMENT_REPROVED_BY_RISK_ANALYSIS,
  PAYMENT_ANTICIPATED,
  PAYMENT_CHARGEBACK_REQUESTED,
  PAYMENT_CHARGEBACK_DISPUTE,
  PAYMENT_AWAITING_CHARGEBACK_REVERSAL,
  PAYMENT_DUNNING_REQUESTED,
  PAYMENT_DUNNING_RECEIVED,
  PAYMENT_BANK_SLIP_VIEWED,
  PAYMENT_CHECKOUT_VIEWED,
  PAYMENT_BANK_SLIP_CANCELLED,
  PAYMENT_SPLIT_CANCELLED,
  // This identifier is also the beginning of the next one, so the two can only be told apart by
  // comparing the whole text, not a prefix. The subscription pair further down has the same shape.
  PAYMENT_SPLIT_DIVERGENCE_BLOCK,
  PAYMENT_SPLIT_DIVERGENCE_BLOCK_FINISHED,
  PAYMENT_SPLIT_DONE,
  // The thirty payment events take ordinals 0 to 29, so this group starts at 30. Inserting a
  // payment event above moves every ordinal from here on, which matters to anything that stores
  // the number instead of the name.
  SUBSCRIPTION_CREATED,
  SUBSCRIPTION_UPDATED,
  SUBSCRIPTION_INACTIVATED,
  SUBSCRIPTION_DELETED,
  SUBSCRIPTION_SPLIT_DISABLED,
  SUBSCRIPTION_SPLIT_DIVERGENCE_BLOCK,
  SUBSCRIPTION_SPLIT_DIVERGENCE_BLOCK_FINISHED,
  INVOICE_CREATED,
  INVOICE_UPDATED,
  INVOICE_SYNCHRONIZED,
  INVOICE_AUTHORIZED,
  INVOICE_PROCESSING_CANCELLATION,
  // Spelled with one L, as is CHECKOUT_CANCELED, while the other cancelled events in this list use
  // two. The difference is part of the wire identifier and must stay the same in Names.
  INVOICE_CANCELED,
  INVOICE_CANCELLATION_DENIED,
  INVOICE_ERROR,
  TRANSFER_CREATED,
  TRANSFER_PENDING,
  TRANSFER_IN_BANK_PROCESSING,
  TRANSFER_BLOCKED,
  TRANSFER_DONE,
  TRANSFER_FAILED,
  TRANSFER_CANCELLED,
  // The bill events repeat the endings of the transfer events only in part: BILL_BANK_PROCESSING
  // has no IN, unlike TRANSFER_IN_BANK_PROCESSING, and the finished state is PAID, not DONE. Names
  // cannot be built by swapping the prefix.
  BILL_CREATED,
  BILL_PENDING,
  BILL_BANK_PROCESSING,
  BILL_PAID,
  BILL_CANCELLED,
  BILL_FAILED,
  BILL_REFUNDED,
  // The order inside a group is not the order in which things happen: here the cancelled state
  // (59) comes before the pending one (61). Ordinals must not be compared to find out which event
  // is further along.
  RECEIVABLE_ANTICIPATION_CANCELLED,
  RECEIVABLE_ANTICIPATION_SCHEDULED,
  RECEIVABLE_ANTICIPATION_PENDING,
  RECEIVABLE_ANTICIPATION_CREDITED,
  RECEIVABLE_ANTICIPATION_DEBITED,
  RECEIVABLE_ANTICIPATION_DENIED,
  RECEIVABLE_ANTICIPATION_OVERDUE,
  MOBILE_PHONE_RECHARGE_PENDING,
  MOBILE_PHONE_RECHARGE_CANCELLED,
  MOBILE_PHONE_RECHARGE_CONFIRMED,
  MOBILE_PHONE_RECHARGE_REFUNDED,
  // Account status events take ordinals 70 to 87, in four groups: bank account, commercial,
  // document and general approval. Each group has the same four outcomes, APPROVED,
  // AWAITING_APPROVAL, PENDING and REJECTED.
  ACCOUNT_STATUS_BANK_ACCOUNT_INFO_APPROVED,
  ACCOUNT_STATUS_BANK_ACCOUNT_INFO_AWAITING_APPROVAL,
  ACCOUNT_STATUS_BANK_ACCOUNT_INFO_PENDING,
  ACCOUNT_STATUS_BANK_ACCOUNT_INFO_REJECTED,
  ACCOUNT_STATUS_COMMERCIAL_INFO_APPROVED,
  ACCOUNT_STATUS_COMMERCIAL_INFO_AWAITING_APPROVAL,
  ACCOUNT_STATUS_COMMERCIAL_INFO_PENDING,
  ACCOUNT_STATUS_COMMERCIAL_INFO_REJECTED,
  // The commercial group alone has two further outcomes, this one (78) and EXPIRING_SOON (79), so
  // the groups are not evenly spaced and an outcome cannot be computed as a group start plus a
  // fixed step.
  ACCOUNT_STATUS_COMMERCIAL_INFO_EXPIRED,
  ACCOUNT_STATUS_COMMERCIAL_INFO_EXPIRING_SOON,
  ACCOUNT_STATUS_DOCUMENT_APPROVED,
  ACCOUNT_STATUS_DOCUMENT_AWAITING_APPROVAL,
  ACCOUNT_STATUS_DOCUMENT_PENDING,
  ACCOUNT_STATUS_DOCUMENT_REJECTED,
  // GENERAL_APPROVAL is the group's name and the outcome is what follows it, so a search for
  // APPROVAL inside the text also finds the pending and rejected events.
  ACCOUNT_STATUS_GENERAL_APPROVAL_APPROVED,
  ACCOUNT_STATUS_GENERAL_APPROVAL_AWAITING_APPROVAL,
  ACCOUNT_STATUS_GENERAL_APPROVAL_PENDING,
  ACCOUNT_STATUS_GENERAL_APPROVAL_REJECTED,
  CHECKOUT_CREATED,
  CHECKOUT_CANCELED,
  CHECKOUT_EXPIRED,
  CHECKOUT_PAID,
  BALANCE_VALUE_BLOCKED,
  BALANCE_VALUE_UNBLOCKED,
  // The two internal transfer events do not begin with TRANSFER_, so a test on that prefix misses
  // them.
  INTERNAL_TRANSFER_CREDIT,
  INTERNAL_TRANSFER_DEBIT,
  ACCESS_TOKEN_CREATED,
  ACCESS_TOKEN_DELETED,
  ACCESS_TOKEN_DISABLED,
  ACCESS_TOKEN_ENABLED,
  ACCESS_TOKEN_EXPIRED,
  ACCESS_TOKEN_EXPIRING_SOON,
  // Authorization events come first in this group (102 to 106), then payment instruction events
  // (107 to 110). Both have CREATED, CANCELLED and REFUSED, so the middle of the name is needed to
  // tell them apart.
  PIX_AUTOMATIC_RECURRING_AUTHORIZATION_CREATED,
  PIX_AUTOMATIC_RECURRING_AUTHORIZATION_ACTIVATED,
  PIX_AUTOMATIC_RECURRING_AUTHORIZATION_CANCELLED,
  PIX_AUTOMATIC_RECURRING_AUTHORIZATION_EXPIRED,
  PIX_AUTOMATIC_RECURRING_AUTHORIZATION_REFUSED,
  PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_CREATED,
  PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_SCHEDULED,
  PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_REFUSED,
  PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_CANCELLED,
  // The last value, ordinal 111 of 112 entries. Adding new events after it, here and at the end of
  // Names, leaves every existing ordinal unchanged.
  PIX_AUTOMATIC_RECURRING_ELIGIBILITY_UPDATED
};

// Wire identifiers of TWebhookSendType.
template <>
struct TEnumIdentifiers<TWebhookSendType> {
  // In ordinal order.
  static constexpr auto Names =
      std::to_array<std::string_view>({"SEQUENTIALLY", "NON_SEQUENTIALLY"});
};
// Wire identifiers of TWebhookEventType.
template <>
struct TEnumIdentifiers<TWebhookEventType> {
  // In ordinal order.
  static constexpr auto Names =
      std::to_array<std::string_view>({"PAYMENT_CREATED",
                                       "PAYMENT_UPDATED",
                                       "PAYMENT_CONFIRMED",
                                       "PAYMENT_RECEIVED",
                                       "PAYMENT_OVERDUE",
                                       "PAYMENT_DELETED",
                                       "PAYMENT_RESTORED",
                                       "PAYMENT_REFUNDED",
                                       "PAYMENT_PARTIALLY_REFUNDED",
                                       "PAYMENT_REFUND_IN_PROGRESS",
                                       "PAYMENT_REFUND_DENIED",
                                       "PAYMENT_RECEIVED_IN_CASH_UNDONE",
                                       "PAYMENT_AUTHORIZED",
                                       "PAYMENT_CREDIT_CARD_CAPTURE_REFUSED",
                                       "PAYMENT_AWAITING_RISK_ANALYSIS",
                                       "PAYMENT_APPROVED_BY_RISK_ANALYSIS",
                                       "PAYMENT_REPROVED_BY_RISK_ANALYSIS",
                                       "PAYMENT_ANTICIPATED",
                                       "PAYMENT_CHARGEBACK_REQUESTED",
                                       "PAYMENT_CHARGEBACK_DISPUTE",
                                       "PAYMENT_AWAITING_CHARGEBACK_REVERSAL",
                                       "PAYMENT_DUNNING_REQUESTED",
                                       "PAYMENT_DUNNING_RECEIVED",
                                       "PAYMENT_BANK_SLIP_VIEWED",
                                       "PAYMENT_CHECKOUT_VIEWED",
                                       "PAYMENT_BANK_SLIP_CANCELLED",
                                       "PAYMENT_SPLIT_CANCELLED",
                                       "PAYMENT_SPLIT_DIVERGENCE_BLOCK",
                                       "PAYMENT_SPLIT_DIVERGENCE_BLOCK_FINISHED",
                                       "PAYMENT_SPLIT_DONE",
                                       "SUBSCRIPTION_CREATED",
                                       "SUBSCRIPTION_UPDATED",
                                       "SUBSCRIPTION_INACTIVATED",
                                       "SUBSCRIPTION_DELETED",
                                       "SUBSCRIPTION_SPLIT_DISABLED",
                                       "SUBSCRIPTION_SPLIT_DIVERGENCE_BLOCK",
                                       "SUBSCRIPTION_SPLIT_DIVERGENCE_BLOCK_FINISHED",
                                       "INVOICE_CREATED",
                                       "INVOICE_UPDATED",
                                       "INVOICE_SYNCHRONIZED",
                                       "INVOICE_AUTHORIZED",
                                       "INVOICE_PROCESSING_CANCELLATION",
                                       "INVOICE_CANCELED",
                                       "INVOICE_CANCELLATION_DENIED",
                                       "INVOICE_ERROR",
                                       "TRANSFER_CREATED",
                                       "TRANSFER_PENDING",
                                       "TRANSFER_IN_BANK_PROCESSING",
                                       "TRANSFER_BLOCKED",
                                       "TRANSFER_DONE",
                                       "TRANSFER_FAILED",
                                       "TRANSFER_CANCELLED",
                                       "BILL_CREATED",
                                       "BILL_PENDING",
                                       "BILL_BANK_PROCESSING",
                                       "BILL_PAID",
                                       "BILL_CANCELLED",
                                       "BILL_FAILED",
                                       "BILL_REFUNDED",
                                       "RECEIVABLE_ANTICIPATION_CANCELLED",
                                       "RECEIVABLE_ANTICIPATION_SCHEDULED",
                                       "RECEIVABLE_ANTICIPATION_PENDING",
                                       "RECEIVABLE_ANTICIPATION_CREDITED",
                                       "RECEIVABLE_ANTICIPATION_DEBITED",
                                       "RECEIVABLE_ANTICIPATION_DENIED",
                                       "RECEIVABLE_ANTICIPATION_OVERDUE",
                                       "MOBILE_PHONE_RECHARGE_PENDING",
                                       "MOBILE_PHONE_RECHARGE_CANCELLED",
                                       "MOBILE_PHONE_RECHARGE_CONFIRMED",
                                       "MOBILE_PHONE_RECHARGE_REFUNDED",
                                       "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_APPROVED",
                                       "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_AWAITING_APPROVAL",
                                       "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_PENDING",
                                       "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_REJECTED",
                                       "ACCOUNT_STATUS_COMMERCIAL_INFO_APPROVED",
                                       "ACCOUNT_STATUS_COMMERCIAL_INFO_AWAITING_APPROVAL",
                                       "ACCOUNT_STATUS_COMMERCIAL_INFO_PENDING",
                                       "ACCOUNT_STATUS_COMMERCIAL_INFO_REJECTED",
                                       "ACCOUNT_STATUS_COMMERCIAL_INFO_EXPIRED",
                                       "ACCOUNT_STATUS_COMMERCIAL_INFO_EXPIRING_SOON",
                                       "ACCOUNT_STATUS_DOCUMENT_APPROVED",
                                       "ACCOUNT_STATUS_DOCUMENT_AWAITING_APPROVAL",
                                       "ACCOUNT_STATUS_DOCUMENT_PENDING",
                                       "ACCOUNT_STATUS_DOCUMENT_REJECTED",
                                       "ACCOUNT_STATUS_GENERAL_APPROVAL_APPROVED",
                                       "ACCOUNT_STATUS_GENERAL_APPROVAL_AWAITING_APPROVAL",
                                       "ACCOUNT_STATUS_GENERAL_APPROVAL_PENDING",
                                       "ACCOUNT_STATUS_GENERAL_APPROVAL_REJECTED",
                                       "CHECKOUT_CREATED",
                                       "CHECKOUT_CANCELED",
                                       "CHECKOUT_EXPIRED",
                                       "CHECKOUT_PAID",
                                       "BALANCE_VALUE_BLOCKED",
                                       "BALANCE_VALUE_UNBLOCKED",
                                       "INTERNAL_TRANSFER_CREDIT",
                                       "INTERNAL_TRANSFER_DEBIT",
                                       "ACCESS_TOKEN_CREATED",
                                       "ACCESS_TOKEN_DELETED",
                                       "ACCESS_TOKEN_DISABLED",
                                       "ACCESS_TOKEN_ENABLED",
                                       "ACCESS_TOKEN_EXPIRED",
                                       "ACCESS_TOKEN_EXPIRING_SOON",
                                       "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_CREATED",
                                       "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_ACTIVATED",
                                       "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_CANCELLED",
                                       "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_EXPIRED",
                                       "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_REFUSED",
                                       "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_CREATED",
                                       "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_SCHEDULED",
                                       "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_REFUSED",
                                       "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_CANCELLED",
                                       "PIX_AUTOMATIC_RECURRING_ELIGIBILITY_UPDATED"});
};

// One webhook configuration (/v3/webhooks).
struct TWebhook {
  // Empty in a newly constructed TWebhook, as are the other text fields.
  std::string Id;            // wire key `id` (a UUID)
  std::string Name;          // wire key `name`: a label
  std::string Url;           // https://, or http:// to this machine (local sandbox)
  // Because it is sent on creation only, changing it on an existing configuration and sending that
  // again does not change the address the service uses.
  std::string Email;         // receives the service's failure notices; sent on creation only
  // Separate from Interrupted: this is the switch for the whole webhook, the other tells that its
  // queue is paused. A webhook can be enabled and still deliver nothing because it is interrupted.
  bool Enabled = true;       // switched off, the webhook does not even store events
  // Starts as false, so a new configuration describes a running queue.
  bool Interrupted = false;  // the service paused the queue after 15 failures in a row
  int ApiVersion = 3;        // the API version of the events delivered
  // Sent as the asaas-access-token header of each delivery. Write-only: the
  // service never returns it; sent only when not empty.
  std::string AuthToken;
  // Since AuthToken never comes back, this is the field that tells whether a webhook read from the
  // service has a token. An empty AuthToken on such a webhook does not mean that none is set.
  bool HasAuthToken = false;                          // read from the service
  // Held as a TEnumValue, so a send type outside the two known ones keeps its text. With
  // SEQUENTIALLY one failing event holds up those behind it, which makes Interrupted and
  // PenalizedRequestsCount worth watching.
  TEnumValue<TWebhookSendType> SendType;              // wire key `sendType`
  int PenalizedRequestsCount = 0;                     // deliveries waiting on a retry penalty
  // Starts empty, so the caller has to fill in the subscriptions. An entry may hold a name that
  // TWebhookEventType lacks; code that walks the list must allow for that and not drop it when it
  // sends the list back.
  std::vector<TEnumValue<TWebhookEventType>> Events;  // the events it subscribes to
};

// One delivered event, read by TQDAsaas's receiving functions
// (QDWebhookReceiver.h).
struct TWebhookEvent {
  // A receiver can use it to recognise an event it has already handled. Empty values must be left
  // out of that check, or all the older deliveries would look like repeats of one another.
  std::string Id;  // "evt_…"; the same on every redelivery; empty in pre-2024 deliveries
  // May hold a name unknown to TWebhookEventType, so a switch over the known events needs a path
  // for the rest.
  TEnumValue<TWebhookEventType> Event;  // the event name (`event`)
  // The initial 0 is a real moment in this date type, 1899-12-30 00:00, and not a separate "no
  // date" mark. With no time zone in the text, the value alone does not fix a point in universal
  // time.
  TDateTime DateCreated = 0;            // when it happened (`dateCreated`, no time zone)
  std::string AccountId;                // the account it happened in
  std::string AccountOwnerId;           // empty for a root account
  // The key of the entity the event carries: "payment", "subscription",
  // "transfer", … Payment or Subscription is filled for those two.
  std::string EntityKey;
  // The member exists whatever the event is, so EntityKey has to be checked before it is read. For
  // a "transfer" event, for example, it holds no data from the delivery.
  TPayment Payment;            // the charge, for EntityKey "payment"
  // Filled under the same condition as Payment but for the other key, so an event fills at most
  // one of the two.
  TSubscription Subscription;  // the subscription, for EntityKey "subscription"
  // For entities other than payments and subscriptions this is the only member that holds the
  // entity's own data; a caller who needs a transfer's details has to parse them from here.
  std::string Body;            // the delivery's body as received
};

}  // namespace QD
