/*
 * Defines three commands in two stages. While the command line is parsed, a command's callback
 * checks its options, builds a filter and stores a function in f.Action; later the caller runs
 * that function with a ready client, and it makes the request and prints to standard output. Bad
 * input is thus refused before any request is made. The callbacks and actions refer to f, so it
 * must outlive both stages, and f.View must be set before the action runs.
 */
#include "CmdFinance.h"

#include <cstdio>
#include <iostream>
#include <vector>

#include "QDDateTime.h"

namespace QD::Cli {

namespace {

// The table shows 6 of these 12 columns. Of the identifiers only paymentId is among them; the
// movement's own id and the links to transfers, splits, anticipations, bills and invoices are left
// to JSON and CSV.
const std::vector<TField<TFinancialTransaction>>& StatementFields() {
  using R = TFinancialTransaction;
  static const std::vector<TField<R>> fields{
      {"id", false, [](const R& r) { return Text(r.Id); }},
      {"date", true, [](const R& r) { return Date(r.Date); }},
      {"type", true, [](const R& r) { return Text(r.Type.Identifier()); }},
      {"description", true, [](const R& r) { return Text(r.Description); }},
      {"value", true, [](const R& r) { return Money(r.Value); }},
      {"balance", true, [](const R& r) { return Money(r.Balance); }},
      {"paymentId", true, [](const R& r) { return Text(r.PaymentId); }},
      {"transferId", false, [](const R& r) { return Text(r.TransferId); }},
      {"splitId", false, [](const R& r) { return Text(r.SplitId); }},
      {"anticipationId", false, [](const R& r) { return Text(r.AnticipationId); }},
      {"billId", false, [](const R& r) { return Text(r.BillId); }},
      {"invoiceId", false, [](const R& r) { return Text(r.InvoiceId); }},
  };
  return fields;
}

// Used with WriteRecord, since the totals are one record and not a list; that is why all three
// columns are marked for the table.
const std::vector<TField<TPaymentStatistics>>& StatisticsFields() {
  using R = TPaymentStatistics;
  static const std::vector<TField<R>> fields{
      {"quantity", true, [](const R& r) { return Integer(r.Quantity); }},
      {"value", true, [](const R& r) { return Money(r.Value); }},
      {"netValue", true, [](const R& r) { return Money(r.NetValue); }},
  };
  return fields;
}

// A day typed as YYYY-MM-DD or DD/MM/YYYY; empty = not given (0).
TDate ReadDay(const std::string& text, const char* option) {
  if (text.empty()) return 0;
  if (const auto day = DayOf(text)) return *day;
  // The option's name goes into the error so that the user can tell which of several dates was
  // refused.
  throw CLI::ValidationError(option,
                             "espera uma data AAAA-MM-DD ou DD/MM/AAAA; recebeu \"" + text + "\"");
}

}  // namespace

void DefineFinanceCommands(CLI::App& app, TFinanceCommands& f) {
  CLI::App* balance = Command(app, "balance", "Saldo disponível da conta");
  balance->callback([&f] {
    // The balance arrives as a bare number, not a record, so its single column and row are built
    // by hand. f.View is called here and not in the callback, so it reflects the fully parsed
    // command line.
    f.Action = [&f](TQDAsaas& a) {
      const double value = a.GetBalance();
      WriteRecord(std::cout, TColumns{{"balance"}, {true}}, TRow{{Money(value)}}, f.View().Output);
    };
  });

  CLI::App* stats =
      Command(app, "stats", "Quantidade e totais das cobranças que atendem aos filtros");
  stats->add_option("--customer", f.Customer, "Cliente (cus_…)")->type_name("ID");
  // The check accepts only these exact spellings, so "pix" is refused. The empty description keeps
  // the validator from adding its own list to the help, which already names the values.
  stats->add_option("--billing-type", f.BillingType, "BOLETO, CREDIT_CARD ou PIX")
      ->check(CLI::IsMember({"BOLETO", "CREDIT_CARD", "PIX"}).description(""))
      ->type_name("TIPO");
  stats->add_option("--status", f.Status, "PENDING, RECEIVED, CONFIRMED ou OVERDUE")
      ->check(CLI::IsMember({"PENDING", "RECEIVED", "CONFIRMED", "OVERDUE"}).description(""))
      ->type_name("SITUAÇÃO");
  stats->add_option("--anticipated", f.Anticipated, "true ou false: só antecipadas ou não")
      ->check(CLI::IsMember({"true", "false"}).description(""))
      ->type_name("SIM");
  stats->add_option("--created-from", f.CreatedFrom, "Criadas a partir de (AAAA-MM-DD)")
      ->type_name("DATA");
  stats->add_option("--created-to", f.CreatedTo, "Criadas até (AAAA-MM-DD)")->type_name("DATA");
  stats->add_option("--due-from", f.DueFrom, "Vencimento a partir de (AAAA-MM-DD)")
      ->type_name("DATA");
  stats->add_option("--due-to", f.DueTo, "Vencimento até (AAAA-MM-DD)")->type_name("DATA");
  stats->add_option("--credit-from", f.CreditFrom, "Crédito previsto a partir de (AAAA-MM-DD)")
      ->type_name("DATA");
  stats->add_option("--credit-to", f.CreditTo, "Crédito previsto até (AAAA-MM-DD)")
      ->type_name("DATA");
  stats->add_option("--reference", f.Reference, "Referência externa")->type_name("TEXTO");
  stats->callback([&f] {
    TPaymentStatisticsFilter filter;
    filter.Customer = f.Customer;
    // An empty string means the option was not given, and the filter keeps its default. Other text
    // has passed the check above, so FromIdentifier receives one of the listed names.
    if (!f.BillingType.empty())
      filter.BillingType = TEnumValue<TBillingType>::FromIdentifier(f.BillingType);
    if (!f.Status.empty()) filter.Status = TEnumValue<TStatusPayment>::FromIdentifier(f.Status);
    // "false" is a filter too: it assigns false, while a missing option assigns nothing.
    if (!f.Anticipated.empty()) filter.Anticipated = f.Anticipated == "true";
    filter.DateCreatedFrom = ReadDay(f.CreatedFrom, "--created-from");
    filter.DateCreatedTo = ReadDay(f.CreatedTo, "--created-to");
    filter.DueDateFrom = ReadDay(f.DueFrom, "--due-from");
    filter.DueDateTo = ReadDay(f.DueTo, "--due-to");
    filter.EstimatedCreditDateFrom = ReadDay(f.CreditFrom, "--credit-from");
    filter.EstimatedCreditDateTo = ReadDay(f.CreditTo, "--credit-to");
    filter.ExternalReference = f.Reference;
    // The filter is captured by value because the local one is gone by the time the action runs.
    f.Action = [&f, filter](TQDAsaas& a) {
      WriteRecord(std::cout, StatisticsFields(), a.GetPaymentStatistics(filter), f.View().Output);
    };
  });

  CLI::App* statement = Command(app, "statement", "Extrato: as movimentações da conta no período");
  statement->add_option("--from", f.From, "Primeiro dia (AAAA-MM-DD)")
      ->required()
      ->type_name("DATA");
  statement->add_option("--to", f.To, "Último dia (AAAA-MM-DD)")->required()->type_name("DATA");
  statement->add_option("--order", f.Order, "asc (mais antigas primeiro) ou desc")
      ->check(CLI::IsMember({"asc", "desc"}).description(""))
      ->type_name("ORDEM");
  statement->callback([&f] {
    TFinancialTransactionFilter filter;
    filter.StartDate = ReadDay(f.From, "--from");
    filter.FinishDate = ReadDay(f.To, "--to");
    // Equal days pass and select a single day; a last day one before the first is refused.
    if (filter.FinishDate < filter.StartDate)
      throw CLI::ValidationError("--to", "o último dia vem antes do primeiro");
    filter.Order = f.Order == "asc"    ? TSortOrder::Asc
                   : f.Order == "desc" ? TSortOrder::Desc
                                       : TSortOrder::Unset;
    f.Action = [&f, filter](TQDAsaas& a) {
      const TListView view = f.View();
      std::vector<TFinancialTransaction> records;
      // Progress goes to standard error, so redirected output holds only the records. Limit and
      // offset are not read in this branch.
      if (view.All) {
        records = a.GetListFinancialTransactions(
            filter, [](const std::vector<TFinancialTransaction>& soFar, int total) {
              std::cerr << "asaas: " << soFar.size() << " de " << total << '\n';
              return true;
            });
      } else {
        std::string query = TQDAsaas::FinancialTransactionFilters(filter);
        // Giving either option sends both: an offset of 20 alone goes with a limit of
        // kMaxPageSize, and a limit of 5 alone with offset 0. With neither, the query carries the
        // filter only.
        if (view.Limit || view.Offset)
          query = TQDAsaas::PageFilters(query, view.Offset.value_or(0),
                                        view.Limit.value_or(TQDAsaas::kMaxPageSize));
        records = a.GetPageFinancialTransactions(query).Records;
      }
      WriteList(std::cout, StatementFields(), records, view.Output);
    };
  });
}

}  // namespace QD::Cli
