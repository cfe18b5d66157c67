// Creates a PIX charge for a customer (registered first when new) and saves
// its QR Code as a PNG image.
//   ASAAS_API_KEY=... pix_charge <cpf> <name> <value> <out.png>
#include <QDAsaas.h>
#include <QDAsaasAux.h>
#include <QDDateTime.h>

#include <ctime>
#include <iostream>

#include "Connect.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: pix_charge <cpf> <name> <value> <out.png>\n";
    return 2;
  }
  try {
    QD::TQDAsaas asaas;
    Configure(asaas);

    QD::TCustomer customer = asaas.GetCustomerCpf(argv[1]);  // empty Id when unknown
    if (customer.Id.empty()) {
      customer.CpfCnpj = argv[1];
      customer.Name = argv[2];
      asaas.CreateCustomer(customer);  // fills Id
    }

    QD::TPayment charge;
    charge.Customer = customer.Id;
    charge.BillingType = QD::TBillingType::PIX;
    charge.Value = std::stod(argv[3]);
    charge.Description = "Example charge";
    const std::time_t now = std::time(nullptr);
    charge.DueDate = static_cast<int>(QD::UnixMsToLocalDateTime(now * 1000LL)) + 3;  // in 3 days
    asaas.CreatePayment(charge);  // fills Id, status, invoice address, ...

    const std::string payload = asaas.GetPixPayload(charge.Id);
    const auto image = QD::TQDAsaasAux::GetPixPayloaodImage(payload);
    if (!image->SymbolDisped() || !image->save(QString::fromLocal8Bit(argv[4]), "PNG")) {
      std::cerr << "cannot write " << argv[4] << '\n';
      return 4;
    }
    std::cout << charge.Id << '\n' << charge.InvoiceUrl << '\n' << payload << '\n';
    return 0;
  } catch (const QD::EAsaasException& e) {
    std::cerr << e.what() << '\n';
    return e.Failure() == QD::TAsaasFailure::Service ? 1 : 3;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
