/*
 * Runs the instalment plan commands in two stages. Parsing fills one shared option record, and the
 * chosen subcommand's callback stores a closure in the caller's `action`; that closure talks to
 * the service later, when it is handed a client. Records go to standard output through field
 * tables, while a booklet goes to a file. `action` and `status` are held by reference, so both
 * must outlive the parse and the run.
 */
#include "CmdInstallments.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "CliRecords.h"

namespace QD::Cli {

namespace {

// The table is built on the first call and then kept, so the returned reference stays valid.
// Refunds appear as their count: a plan with two refunds shows 2.
const std::vector<TField<TInstallment>>& InstallmentFields() {
  using R = TInstallment;
  static const std::vector<TField<R>> fields{
      {"id", true, [](const R& r) { return Text(r.Id); }},
      {"dateCreated", false, [](const R& r) { return Date(r.DateCreated); }},
      {"customer", true, [](const R& r) { return Text(r.Customer); }},
      {"billingType", true, [](const R& r) { return Text(r.BillingType.Identifier()); }},
      {"installmentCount", true, [](const R& r) { return Integer(r.InstallmentCount); }},
      {"paymentValue", true, [](const R& r) { return Money(r.PaymentValue); }},
      {"value", true, [](const R& r) { return Money(r.Value); }},
      {"netValue", false, [](const R& r) { return Money(r.NetValue); }},
      {"expirationDay", false, [](const R& r) { return Integer(r.ExpirationDay); }},
      {"paymentDate", false, [](const R& r) { return Date(r.PaymentDate); }},
      {"description", false, [](const R& r) { return Text(r.Description); }},
      {"creditCardNumber", false, [](const R& r) { return Text(r.CreditCardNumber); }},
      {"creditCardBrand", false, [](const R& r) { return Text(r.CreditCardBrand); }},
      {"refunds", false, [](const R& r) { return Integer(static_cast<int>(r.Refunds.size())); }},
      {"deleted", false, [](const R& r) { return Flag(r.Deleted); }},
  };
  return fields;
}

struct TOptions {
  std::string Id, Status, Out, Value;
};

// A refund's money as the other commands take it, above zero; nothing otherwise.
std::optional<double> RefundValueOf(const std::string& text) {
  const auto value = MoneyOf(text);
  // Unreadable text and amounts of zero or less end the same way, as nothing, so 0 and -5 are both
  // refused.
  return value && *value > 0 ? value : std::nullopt;
}

}  // namespace

void DefineInstallmentCommands(CLI::App& app, std::function<TListView()> view,
                               std::function<void(TQDAsaas&)>& action, int& status) {
  // The parser writes into these fields after this function has returned. The callbacks share
  // ownership of the record, which keeps it alive until then.
  auto o = std::make_shared<TOptions>();
  CLI::App* plans = Command(app, "installments", "Parcelamentos: o plano e suas cobranças");
  // Exactly one subcommand must be chosen, so the subcommands can share `Id` without overwriting
  // each other.
  plans->require_subcommand(1);
  const auto addId = [o](CLI::App* sub) {
    sub->add_option("id", o->Id, "Identificador do parcelamento")->required()->type_name("ID");
  };

  CLI::App* list = Command(*plans, "list", "Lista os parcelamentos");
  list->callback([o, view, &action] {
    action = [view](TQDAsaas& a) {
      // The view is asked for when the action runs, not when the command is defined, because the
      // output options are unknown until parsing ends.
      const TListView v = view();
      const auto records = ListRecords<TInstallment>(
          v, "", [&a](const std::string& q) { return a.GetPageInstallments(q); });
      WriteList(std::cout, InstallmentFields(), records, v.Output);
    };
  });

  CLI::App* get = Command(*plans, "get", "Mostra um parcelamento");
  addId(get);
  get->callback([o, view, &action] {
    action = [o, view](TQDAsaas& a) {
      WriteRecord(std::cout, InstallmentFields(), a.GetInstallment(o->Id), view().Output);
    };
  });

  CLI::App* payments = Command(*plans, "payments", "Lista as cobranças do parcelamento");
  addId(payments);
  payments
      ->add_option("--status", o->Status, "Só as cobranças nesta situação (PENDING, RECEIVED, …)")
      ->type_name("SITUACAO");
  payments->callback([o, view, &action] {
    action = [o, view](TQDAsaas& a) {
      const TListView v = view();
      // An empty status adds no filter; PENDING gives "status=PENDING".
      const std::string status = o->Status.empty() ? "" : "status=" + o->Status;
      const auto records = ListRecords<TPayment>(v, status, [&a, o](const std::string& q) {
        return a.GetPageInstallmentPayments(o->Id, q);
      });
      WriteList(std::cout, PaymentFields(), records, v.Output);
    };
  });

  CLI::App* del = Command(*plans, "delete", "Exclui o parcelamento e suas cobranças");
  addId(del);
  del->callback([o, &action] {
    action = [o](TQDAsaas& a) {
      a.DeleteInstallment(o->Id);
      std::cout << "excluído: " << o->Id << '\n';
    };
  });

  CLI::App* cancel = Command(*plans, "cancel-pending",
                             "Exclui as cobranças pendentes ou vencidas do parcelamento");
  addId(cancel);
  cancel->callback([o, &action] {
    action = [o](TQDAsaas& a) {
      // Prints a line for each charge the call returns, so an empty result prints nothing.
      for (const TInstallmentDeletedPayment& p : a.CancelInstallmentPendingPayments(o->Id))
        std::cout << "excluída: " << p.Id << " (parcela " << p.InstallmentNumber << ")\n";
    };
  });

  CLI::App* refund = Command(*plans, "refund", "Estorna um parcelamento por cartão");
  addId(refund);
  refund
      ->add_option("--value", o->Value,
                   "Total a estornar, repartido pelas parcelas (sem ele, tudo o que resta)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // CLI11 reads an empty string as acceptance and other text as the error to show, so a
            // bad amount stops the parse before a client is used.
            return RefundValueOf(text)
                       ? std::string()
                       : "espera um valor maior que zero como 150,50; recebeu \"" + text + "\"";
          },
          ""))
      ->type_name("VALOR");
  refund->callback([o, view, &action] {
    action = [o, view](TQDAsaas& a) {
      // Without --value this passes 0, which stands for all that remains. A typed zero cannot be
      // mistaken for it, since the validator has already refused it.
      WriteRecord(std::cout, InstallmentFields(),
                  a.RefundInstallment(o->Id, RefundValueOf(o->Value).value_or(0)), view().Output);
    };
  });

  CLI::App* booklet = Command(*plans, "booklet", "Grava o carnê (PDF) dos boletos do parcelamento");
  addId(booklet);
  booklet->add_option("--out", o->Out, "Arquivo PDF a gravar")->required()->type_name("ARQUIVO");
  booklet->callback([o, &action, &status] {
    action = [o, &status](TQDAsaas& a) {
      // The PDF is fetched before the file is opened, so a request that throws leaves an existing
      // file at that path untouched.
      const std::string pdf = a.GetInstallmentPaymentBook(o->Id);
      std::ofstream file(o->Out, std::ios::binary | std::ios::trunc);
      file.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
      // Closing flushes the last bytes, so the test below also catches a late failure such as a
      // full disk, besides a failed open or write.
      file.close();
      if (!file) {
        std::cerr << "asaas: não foi possível gravar " << o->Out << '\n';
        status = 4;
        return;
      }
      std::cout << "carnê gravado: " << o->Out << " (" << pdf.size() << " bytes)\n";
    };
  });
}

}  // namespace QD::Cli
