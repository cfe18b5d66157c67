// Creates a monthly boleto subscription for a customer and lists the charges
// it has generated so far.
//   ASAAS_API_KEY=... subscription_charges <customer id> <value>
#include <QDAsaas.h>
#include <QDDateTime.h>

#include <ctime>
#include <iostream>

#include "Connect.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: subscription_charges <customer id> <value>\n";
    return 2;
  }
  // The exit status tells the cases apart: 1 when the service refused the request, 3 for another
  // EAsaasException, 2 for bad usage or another standard exception.
  try {
    QD::TQDAsaas asaas;
    Configure(asaas);

    QD::TSubscription subscription;
    subscription.Customer = argv[1];
    subscription.BillingType = QD::TBillingType::BOLETO;
    subscription.Cycle = QD::TCicle::MONTHLY;
    // A text with no leading number throws here, so the program ends with 2 before anything is
    // created.
    subscription.Value = std::stod(argv[2]);
    subscription.Description = "Example subscription";
    const std::time_t now = std::time(nullptr);
    // The cast drops the time of day, leaving a whole day number: 45000.75 becomes 45000, and the
    // first charge falls on 45007.
    subscription.NextDueDate = static_cast<int>(QD::UnixMsToLocalDateTime(now * 1000LL)) + 7;
    asaas.CreateSubscription(subscription);  // fills Id and status
    std::cout << subscription.Id << ' ' << subscription.Status.Identifier() << '\n';

    // Needs the Id that CreateSubscription filled in above.
    for (const QD::TSubscriptionPayment& p : asaas.GetListSubscriptionsPayment(subscription.Id))
      std::cout << p.Id << '\t' << QD::FormatIsoDate(p.DueDate) << '\t' << p.Value << '\t'
                << p.Status.Identifier() << '\t' << p.BankSlipUrl << '\n';
    return 0;
  } catch (const QD::EAsaasException& e) {
    std::cerr << e.what() << '\n';
    return e.Failure() == QD::TAsaasFailure::Service ? 1 : 3;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
