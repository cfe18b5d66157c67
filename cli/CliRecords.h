// The columns of each record the tool prints, named as the service names
// the fields of its replies.
#pragma once

#include <vector>

#include "CliOutput.h"
#include "QDAsaasTypes.h"

namespace QD::Cli {

const std::vector<TField<TCustomer>>& CustomerFields();
const std::vector<TField<TPayment>>& PaymentFields();
const std::vector<TField<TSubscription>>& SubscriptionFields();
const std::vector<TField<TSubscriptionPayment>>& SubscriptionPaymentFields();
const std::vector<TField<TNotificationCustomer>>& NotificationFields();

}  // namespace QD::Cli
