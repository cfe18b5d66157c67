// What the "Painel" asks the service, and how it names months: every figure
// is one statistics (or balance) request with the filter built here, and the
// charge list a figure or bar opens is filtered the same way, so the list
// always holds what the figure counts.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "QDAsaas.h"

namespace QD {

// A calendar month: its first and last day.
struct TMonthRange {
  QDate First;
  QDate Last;
};

// The `count` months that end with the month of `today`, oldest first.
std::vector<TMonthRange> LastMonths(const QDate& today, int count = 12);

// Short Brazilian name of a month and two-digit year: "mar/26".
QString MonthLabel(const QDate& day);

// The statistics filters of the figures, bars and slices. The charge list
// takes the same query (ListFilter), so a list opened from a figure holds
// exactly the charges the figure adds up.
TPaymentStatisticsFilter StatusFilter(TStatusPayment status);
// Charges credited in the month (RECEIVED, estimated credit date inside it).
TPaymentStatisticsFilter ReceivedInMonthFilter(const TMonthRange& month);
// Every charge due in the month, whatever its state: what was expected.
TPaymentStatisticsFilter DueInMonthFilter(const TMonthRange& month);
// PENDING charges of one billing type.
TPaymentStatisticsFilter PendingByTypeFilter(TBillingType type);

// The query text of a filter, as the statistics and the charge list take it.
QString ListFilter(const TPaymentStatisticsFilter& filter);

// The billing types the open amount is split by, and their Portuguese names.
const std::vector<TBillingType>& OpenAmountTypes();
QString BillingTypeName(TBillingType type);

}  // namespace QD
