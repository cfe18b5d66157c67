// Lists every customer of the account, following the pages.
//   ASAAS_API_KEY=... list_customers [name filter]
#include <QDAsaas.h>
#include <QDDateTime.h>

#include <iostream>

#include "Connect.h"

int main(int argc, char** argv) {
  try {
    QD::TQDAsaas asaas;
    Configure(asaas);
    const std::string filters = argc > 1 ? "name=" + std::string(argv[1]) : "";

    // Up to 100 records per request until the service says there are no more.
    const auto customers = QD::TQDAsaas::FetchAllPages<QD::TCustomer>(
        [&](int offset) {
          return asaas.GetPageCustomers(QD::TQDAsaas::PageFilters(filters, offset));
        },
        [](const std::vector<QD::TCustomer>& soFar, int total) {
          std::cerr << soFar.size() << " of " << total << "\n";
          return true;  // false would stop here
        });

    for (const QD::TCustomer& c : customers)
      std::cout << c.Id << '\t' << c.Name << '\t' << c.CpfCnpj << '\t'
                << QD::FormatIsoDate(c.DateCreated) << (c.Deleted ? "\tdeleted" : "") << '\n';
    std::cout << customers.size() << " customers\n";
    return 0;
  } catch (const QD::EAsaasException& e) {
    // Service refusals carry the service's code and description.
    std::cerr << e.what() << '\n';
    return e.Failure() == QD::TAsaasFailure::Service ? 1 : 3;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
