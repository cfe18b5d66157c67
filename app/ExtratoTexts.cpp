/*
 * Turns statement entries into what the operator reads: a Portuguese name for each type, amounts
 * with sign and currency, and a CSV export for spreadsheets. StatementCsv drives the export: it
 * starts with the header, sends each line's type through TransactionTypeText and then CsvField,
 * formats amounts with CsvAmount, and converts the finished text to bytes at the end. Both amount
 * formatters round to whole cents before they look at the sign, so a value that rounds to zero
 * carries no minus. The only shared state is the name table, built once and then just read.
 */
#include "ExtratoTexts.h"

#include <QStringList>
#include <cmath>
#include <map>

namespace QD {

namespace {

// The types this product causes or an operator meets every month.
const std::map<QString, QString>& TypeNames() {
  // Built on the first call and kept for the life of the program, so the reference returned stays
  // valid. Keys compare case-sensitively and in full: "payment_fee" would not find PAYMENT_FEE.
  static const std::map<QString, QString> names = {
      {QStringLiteral("PAYMENT_RECEIVED"), QStringLiteral("Cobrança recebida")},
      {QStringLiteral("PAYMENT_FEE"), QStringLiteral("Taxa da cobrança")},
      {QStringLiteral("PAYMENT_FEE_REVERSAL"), QStringLiteral("Estorno da taxa da cobrança")},
      {QStringLiteral("PAYMENT_REVERSAL"), QStringLiteral("Estorno de cobrança")},
      {QStringLiteral("PAYMENT_REFUND_CANCELLED"), QStringLiteral("Estorno cancelado")},
      {QStringLiteral("PARTIAL_PAYMENT"), QStringLiteral("Pagamento parcial")},
      {QStringLiteral("PAYMENT_CUSTODY_BLOCK"), QStringLiteral("Bloqueio de custódia")},
      {QStringLiteral("PAYMENT_CUSTODY_BLOCK_REVERSAL"), QStringLiteral("Liberação de custódia")},
      {QStringLiteral("PAYMENT_MESSAGING_NOTIFICATION_FEE"),
       QStringLiteral("Taxa de notificação por mensagem")},
      {QStringLiteral("PAYMENT_SMS_NOTIFICATION_FEE"),
       QStringLiteral("Taxa de notificação por SMS")},
      {QStringLiteral("PHONE_CALL_NOTIFICATION_FEE"),
       QStringLiteral("Taxa de notificação por voz")},
      {QStringLiteral("POSTAL_SERVICE_FEE"), QStringLiteral("Taxa de envio pelos Correios")},
      {QStringLiteral("INSTANT_TEXT_MESSAGE_FEE"), QStringLiteral("Taxa de mensagem instantânea")},
      {QStringLiteral("REFUND_REQUEST_FEE"), QStringLiteral("Taxa de pedido de estorno")},
      {QStringLiteral("REFUND_REQUEST_CANCELLED"), QStringLiteral("Pedido de estorno cancelado")},
      {QStringLiteral("REFUND_REQUEST_FEE_REVERSAL"),
       QStringLiteral("Estorno da taxa de pedido de estorno")},
      {QStringLiteral("TRANSFER"), QStringLiteral("Transferência")},
      {QStringLiteral("TRANSFER_FEE"), QStringLiteral("Taxa de transferência")},
      {QStringLiteral("TRANSFER_REVERSAL"), QStringLiteral("Transferência devolvida")},
      {QStringLiteral("INTERNAL_TRANSFER_DEBIT"), QStringLiteral("Transferência interna enviada")},
      {QStringLiteral("INTERNAL_TRANSFER_CREDIT"),
       QStringLiteral("Transferência interna recebida")},
      {QStringLiteral("INTERNAL_TRANSFER_REVERSAL"),
       QStringLiteral("Transferência interna devolvida")},
      {QStringLiteral("PIX_TRANSACTION_DEBIT"), QStringLiteral("PIX enviado")},
      {QStringLiteral("PIX_TRANSACTION_DEBIT_FEE"), QStringLiteral("Taxa de PIX enviado")},
      {QStringLiteral("PIX_TRANSACTION_DEBIT_REFUND"), QStringLiteral("Devolução de PIX enviado")},
      {QStringLiteral("PIX_TRANSACTION_CREDIT"), QStringLiteral("PIX recebido")},
      {QStringLiteral("PIX_TRANSACTION_CREDIT_FEE"), QStringLiteral("Taxa de PIX recebido")},
      {QStringLiteral("PIX_TRANSACTION_CREDIT_REFUND"),
       QStringLiteral("Devolução de PIX recebido")},
      {QStringLiteral("PIX_TRANSACTION_CREDIT_REFUND_CANCELLATION"),
       QStringLiteral("Devolução de PIX cancelada")},
      {QStringLiteral("CHARGEBACK"), QStringLiteral("Chargeback")},
      {QStringLiteral("CHARGEBACK_REVERSAL"), QStringLiteral("Chargeback revertido")},
      {QStringLiteral("RECEIVABLE_ANTICIPATION_GROSS_CREDIT"),
       QStringLiteral("Antecipação (crédito bruto)")},
      {QStringLiteral("RECEIVABLE_ANTICIPATION_FEE"), QStringLiteral("Taxa de antecipação")},
      {QStringLiteral("RECEIVABLE_ANTICIPATION_DEBIT"), QStringLiteral("Débito de antecipação")},
      {QStringLiteral("RECEIVABLE_ANTICIPATION_CREDIT"), QStringLiteral("Crédito de antecipação")},
      {QStringLiteral("PAYMENT_DUNNING_REQUEST_FEE"), QStringLiteral("Taxa de negativação")},
      {QStringLiteral("PAYMENT_DUNNING_RECEIVED_FEE"),
       QStringLiteral("Taxa de recuperação de negativação")},
      {QStringLiteral("PAYMENT_DUNNING_RECEIVED_IN_CASH_FEE"),
       QStringLiteral("Taxa de negativação recebida em dinheiro")},
      {QStringLiteral("PAYMENT_DUNNING_CANCELLATION_FEE"),
       QStringLiteral("Taxa de cancelamento de negativação")},
      {QStringLiteral("CREDIT_BUREAU_REPORT"), QStringLiteral("Consulta Serasa")},
      {QStringLiteral("BILL_PAYMENT"), QStringLiteral("Pagamento de conta")},
      {QStringLiteral("BILL_PAYMENT_FEE"), QStringLiteral("Taxa de pagamento de conta")},
      {QStringLiteral("BILL_PAYMENT_CANCELLED"), QStringLiteral("Pagamento de conta cancelado")},
      {QStringLiteral("BILL_PAYMENT_FEE_CANCELLED"),
       QStringLiteral("Taxa de pagamento de conta cancelada")},
      {QStringLiteral("BILL_PAYMENT_REFUNDED"), QStringLiteral("Pagamento de conta devolvido")},
      {QStringLiteral("INVOICE_FEE"), QStringLiteral("Taxa de nota fiscal")},
      {QStringLiteral("PAYMENT_SPLIT_FEE"), QStringLiteral("Taxa de split")},
      {QStringLiteral("CREDIT"), QStringLiteral("Crédito")},
      {QStringLiteral("DEBIT"), QStringLiteral("Débito")},
      {QStringLiteral("DEBIT_REVERSAL"), QStringLiteral("Estorno de débito")},
      {QStringLiteral("PROMOTIONAL_CODE_CREDIT"), QStringLiteral("Crédito promocional")},
      {QStringLiteral("PROMOTIONAL_CODE_DEBIT"), QStringLiteral("Débito promocional")},
      {QStringLiteral("CHARGED_FEE_REFUND"), QStringLiteral("Devolução de taxa cobrada")},
  };
  return names;
}

// Returns the text as it is unless it holds a character that would break the row apart: the
// separator, a quote or a line break. A comma needs no quoting here because ";" separates the
// fields, so "Taxa, maio" stays bare while "Taxa; maio" comes back in quotes.
QString CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
    return text;
  QString quoted = text;
  // Inner quotes are doubled before the outer pair is added; the other way round, the enclosing
  // quotes would be doubled too. Example: a;"b" first becomes a;""b"" and then "a;""b""".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Spreadsheets read "-1234,50" as a number in a Brazilian locale; grouping
// dots would turn it into text.
QString CsvAmount(double value) {
  // Rounding comes first so that the zero test on the next line sees the amount as it will be
  // printed. For -0.004 the product is -0.4, which rounds to negative zero.
  const double rounded = std::round(value * 100.0) / 100.0;
  // Negative zero compares equal to 0 and is replaced by plain 0.0, so -0.004 prints "0,00" and
  // not "-0,00". QString::number ignores the user's locale: it writes a dot and no grouping, which
  // leaves exactly one dot for the next step to turn into a comma.
  QString text = QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

}  // namespace

QString TransactionTypeText(const QString& type) {
  const auto found = TypeNames().find(type);
  // An unknown type comes back unchanged, so a type the service adds later still shows up in the
  // window and in the export.
  return found == TypeNames().end() ? type : found->second;
}

// The sign is chosen from the rounded cents, not from the raw value, and is put before the
// currency symbol. Example: -1.99 gives -199 cents, the amount part becomes "R$ 1,99" and the
// result "-R$ 1,99"; -0.004 gives zero cents and plain "R$ 0,00". Unlike CsvAmount, the digits
// follow the given locale, so 1234.5 in a Brazilian locale reads "+R$ 1.234,50".
QString SignedMoneyText(double value, const QLocale& locale) {
  const double cents = std::round(value * 100.0);
  const QString amount = QStringLiteral("R$ ") + locale.toString(std::fabs(cents) / 100.0, 'f', 2);
  if (cents > 0) return QLatin1Char('+') + amount;
  if (cents < 0) return QLatin1Char('-') + amount;
  return amount;
}

// The order here must match the field list in StatementCsv; a column added, moved or removed in
// one has to change in the other, or values land under the wrong title.
QStringList StatementCsvHeader() {
  return {QStringLiteral("Data"),  QStringLiteral("Tipo"),  QStringLiteral("Descrição"),
          QStringLiteral("Valor"), QStringLiteral("Saldo"), QStringLiteral("Id")};
}

// With no lines the result is still a valid file: the byte-order mark and the header row.
QByteArray StatementCsv(const std::vector<TStatementLine>& lines) {
  QString text = StatementCsvHeader().join(QLatin1Char(';')) + QStringLiteral("\r\n");
  for (const TStatementLine& line : lines) {
    // Dates and amounts skip CsvField because their formats cannot produce a separator, quote or
    // line break. An invalid date becomes an empty field, and the row keeps its six columns.
    const QStringList fields = {line.Date.toString(QStringLiteral("dd/MM/yyyy")),
                                CsvField(TransactionTypeText(line.Type)),
                                CsvField(line.Description),
                                CsvAmount(line.Value),
                                CsvAmount(line.Balance),
                                CsvField(line.Id)};
    text += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  }
  // The mark is three raw bytes put in front after the conversion to UTF-8. Spreadsheets such as
  // Excel rely on it to recognise the encoding; without it, accented words like "Descrição" may
  // come out garbled.
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace QD
