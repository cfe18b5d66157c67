// The charges a spreadsheet asks for, each checked before anything is sent,
// each with the external reference that keeps it from being created twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ImportSheet.h"
#include "QDAsaasTypes.h"

namespace QD::Billing {

// A calendar day.
struct TDay {
  int Year = 0, Month = 0, Day = 0;
  friend auto operator<=>(const TDay&, const TDay&) = default;
};

// Today on this machine's clock, local time.
TDay LocalToday();

// The service's longest external reference.
inline constexpr std::size_t kMaxExternalReference = 255;
inline constexpr std::size_t kMaxDescription = 500;

struct TChargeRow {
  int Line = 0;
  // What the cells held (trimmed), for the preview.
  std::array<std::string, kColumnCount> Cells;

  // Read from the cells; meaningful only when Problems is empty.
  std::string CpfCnpj;  // digits only
  std::int64_t Cents = 0;
  TDay DueDate;
  TBillingType BillingType = TBillingType::UNDEFINED;
  // The file's own, or one derived from the content (DerivedReference).
  std::string ExternalReference;
  bool DerivedReference = false;

  // Each problem in Portuguese ("CPF inválido"); empty when the row can be sent.
  std::vector<std::string> Problems;

  const std::string& Cell(TColumn c) const { return Cells[static_cast<std::size_t>(c)]; }
  bool Ok() const { return Problems.empty(); }
  // "CPF inválido; valor ausente"; empty when Ok().
  std::string Problem() const;
  // "linha 17: " + Problem(); empty when Ok().
  std::string ProblemText() const;
  double Value() const { return static_cast<double>(Cents) / 100.0; }
};

// Money as spreadsheets write it: "1.234,56", "1234,56", "1234.56", "1.234",
// "R$ 150"; at most two decimals. The amount in cents, nothing when unreadable.
std::optional<std::int64_t> ParseCents(std::string_view text);

// "dd/mm/aaaa" (day and month may have one digit) or ISO "aaaa-mm-dd".
std::optional<TDay> ParseDay(std::string_view text);

// BOLETO, PIX, UNDEFINED and their Portuguese names ("boleto", "pix",
// "a definir"), letter case and accents ignored.
std::optional<TBillingType> ParseBillingType(std::string_view text);

// The reference derived from what the charge is: who pays (CPF/CNPJ), how
// much, when, how, for what, plus its ordinal among identical rows (1 for
// the first). Never from the file's name or place; at most 40 characters.
std::string DerivedReference(const TChargeRow& row, int ordinal);

// Checks every row of the sheet against `today` and gives each an external
// reference; rows keep the sheet's order.
std::vector<TChargeRow> CheckRows(const TSheet& sheet, TDay today);

}  // namespace QD::Billing
