// Bodies and reply mappings of charges and subscriptions. Internal to the
// client library; the operations and the benchmarks use them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AsaasJson.h"
#include "QDAsaasTypes.h"
#include "QDAsaasWebhooks.h"

namespace QD::detail {

// Card data as the service takes it: all five values as JSON strings, the
// month with at least two digits ("03"), the code as typed. A code that is
// not 3 or 4 digits throws EAsaasException (Usage).
TJson CreditCardBody(const TCreditCard& card);
// True for 3 or 4 ASCII digits, what a card prints as its security code.
bool IsCardCode(std::string_view ccv);
// name, email and cpfCnpj always; the other four only when not empty.
TJson CreditCardHolderInfoBody(const TCreditCardHolderInfo& holder);

// An integer with at least two digits, as the number format "00" gives it.
std::string FormatTwoDigits(int value);

// The boleto preview address: the first "/i/" of the invoice address (letter
// case exact) becomes "/b/preview/"; without one, the address unchanged.
std::string PreviewUrlBoleto(std::string_view invoiceUrl);

// One charge object of a reply into a record, preview address included.
void ReadPayment(const TJsonReader& r, TPayment& payment);
// The charges under "data" of a list reply, in reply order, deleted ones too.
std::vector<TPayment> ReadPaymentList(const TJsonReader& reply);

void ReadSubscription(const TJsonReader& r, TSubscription& subscription);
void ReadSubscriptionPayment(const TJsonReader& r, TSubscriptionPayment& payment);

// One refund of a reply, of a charge or of a plan (whose refunds say more).
template <class R>
void ReadRefund(const TJsonReader& r, R& refund) {
  refund.DateCreated = r.Date("dateCreated");
  refund.Status = r.Text("status");
  refund.Value = r.Double("value");
  refund.Description = r.Text("description");
  refund.EffectiveDate = r.Date("effectiveDate");
  refund.TransactionReceiptUrl = r.Text("transactionReceiptUrl");
}

// One webhook configuration of a reply; unknown event names kept as text.
void ReadWebhook(const TJsonReader& r, TWebhook& webhook);

}  // namespace QD::detail
