// The statement as the operator reads it: transaction types in Portuguese
// words, signed amounts, and the CSV a spreadsheet opens as it is shown.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <vector>

namespace QD {

// One statement entry, as the window and the export show it.
struct TStatementLine {
  QString Id;
  QDate Date;
  QString Type;  // the service's identifier (PAYMENT_RECEIVED, ...)
  QString Description;
  double Value = 0;    // positive: credit; negative: debit
  double Balance = 0;  // the account's balance right after the entry
};

// "Cobrança recebida", "Taxa da cobrança", ...; a type without a Portuguese
// name keeps the service's identifier, so nothing is hidden.
QString TransactionTypeText(const QString& type);

// "+R$ 150,00" for a credit, "-R$ 1,99" for a debit, "R$ 0,00" for zero.
QString SignedMoneyText(double value, const QLocale& locale = QLocale());

// The CSV of the lines: UTF-8 with a byte-order mark, ";" between fields,
// CRLF line ends, a header row, dates as dd/MM/yyyy, amounts with a decimal
// comma and no grouping ("-1234,50"); a field holding ";", a quote or a line
// break is quoted, its quotes doubled.
QByteArray StatementCsv(const std::vector<TStatementLine>& lines);

// The header row's fields, in order.
QStringList StatementCsvHeader();

}  // namespace QD
