// The boleto booklet (carnê) of an instalment plan as a PDF document.
#pragma once

#include <string>
#include <vector>

namespace QD::Sandbox {

// One slip of the booklet: all texts UTF-8, already formatted.
struct TBookletSlip {
  std::string Instalment;  // "Parcela 2 de 12"
  std::string DueDate;     // "15/01/2027"
  std::string Value;       // "R$ 100,00"
  std::string NossoNumero;
  std::string IdentificationField;  // the digitable line
};

struct TBooklet {
  std::string Beneficiary;
  std::string Payer;
  std::string Description;
  std::vector<TBookletSlip> Slips;
};

// The PDF bytes: three slips to an A4 page, each in its own framed section
// with the payer, the value, the due date and the digitable line. Throws
// std::runtime_error when the PDF library fails.
std::string PaymentBookPdf(const TBooklet& booklet);

}  // namespace QD::Sandbox
