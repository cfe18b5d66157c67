/*
 * Turns calendar months, statuses and billing types into statistics filters, and those filters
 * into query text. The month filters take their bounds from a TMonthRange such as LastMonths
 * produces, and ListFilter serialises whichever filter it is given. The functions keep no state
 * between calls apart from one constant list.
 */
#include "PainelQueries.h"

#include "ScreenKit.h"

namespace QD {

namespace {
QString Identifier(TBillingType type) {
  const std::string_view id = EnumToIdentifier(type);
  return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
}

const char* const kMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                               "jul", "ago", "set", "out", "nov", "dez"};
}  // namespace

// With today 15/03/2026 and count 12, back runs from 11 to 0 and gives April 2025 to March 2026. A
// count of zero or less gives an empty list.
std::vector<TMonthRange> LastMonths(const QDate& today, int count) {
  std::vector<TMonthRange> months;
  // Counting from day 1 avoids addMonths shortening a date such as the 31st.
  const QDate current(today.year(), today.month(), 1);
  for (int back = count - 1; back >= 0; --back) {
    const QDate first = current.addMonths(-back);
    // The day before the next month's first is the last day, whether the month has 28 or 31.
    months.push_back({first, first.addMonths(1).addDays(-1)});
  }
  return months;
}

// The day must be a valid date, because its month indexes the table. The padding keeps two digits:
// 2005 gives "05".
QString MonthLabel(const QDate& day) {
  return QString::fromLatin1(kMonths[day.month() - 1]) + QLatin1Char('/') +
         QString::number(day.year() % 100).rightJustified(2, QLatin1Char('0'));
}

TPaymentStatisticsFilter StatusFilter(TStatusPayment status) {
  TPaymentStatisticsFilter filter;
  filter.Status = status;
  return filter;
}

TPaymentStatisticsFilter ReceivedInMonthFilter(const TMonthRange& month) {
  TPaymentStatisticsFilter filter = StatusFilter(TStatusPayment::RECEIVED);
  filter.EstimatedCreditDateFrom = FromQDate(month.First);
  filter.EstimatedCreditDateTo = FromQDate(month.Last);
  return filter;
}

TPaymentStatisticsFilter DueInMonthFilter(const TMonthRange& month) {
  TPaymentStatisticsFilter filter;
  filter.DueDateFrom = FromQDate(month.First);
  filter.DueDateTo = FromQDate(month.Last);
  return filter;
}

TPaymentStatisticsFilter PendingByTypeFilter(TBillingType type) {
  TPaymentStatisticsFilter filter = StatusFilter(TStatusPayment::PENDING);
  filter.BillingType = type;
  return filter;
}

QString ListFilter(const TPaymentStatisticsFilter& filter) {
  return ToQ(TQDAsaas::PaymentStatisticsFilters(filter));
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<TBillingType>& OpenAmountTypes() {
  static const std::vector<TBillingType> types = {TBillingType::BOLETO, TBillingType::PIX,
                                                  TBillingType::CREDIT_CARD};
  return types;
}

QString BillingTypeName(TBillingType type) {
  switch (type) {
    case TBillingType::BOLETO:
      return QStringLiteral("Boleto");
    case TBillingType::PIX:
      return QStringLiteral("PIX");
    case TBillingType::CREDIT_CARD:
      return QStringLiteral("Cartão de crédito");
    default:
      return Identifier(type);
  }
}

}  // namespace QD
